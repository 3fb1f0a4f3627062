// The photo dialog: the camera's live view through Qt Multimedia when the build has it, the still, and its capture
// file.
#include "members/ui/spxxgl_pic.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#ifdef TILL_HAVE_CAMERA
#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoWidget>
#endif

#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "members/memberphoto.h"

namespace till {

// Shown for every capture failure: no ready camera, a capture error, or a failed save.
const char* const kMsgNoCamera = "不能拍照，请检查摄像头！";

// Holds the Qt Multimedia objects only when TILL_HAVE_CAMERA is defined. Without it the struct is
// empty and a plain widget stands in for the live view.
struct TF_Spxxgl_Pic::Camera {
#ifdef TILL_HAVE_CAMERA
    QMediaCaptureSession session;
    // camera and capture start empty and are created on the first show that finds a video input.
    std::unique_ptr<QCamera> camera;
    std::unique_ptr<QImageCapture> capture;
#endif
};

// camera_ is an owning raw pointer released in the destructor. The live view is bound to the
// session here, before any camera exists.
TF_Spxxgl_Pic::TF_Spxxgl_Pic(const QString& captureName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      captureName_(captureName), camera_(new Camera)
{
    setWindowTitle(QStringLiteral("采集照片"));
    setObjectName(QStringLiteral("TF_Spxxgl_Pic"));
#ifdef TILL_HAVE_CAMERA
    auto* view = new QVideoWidget(this);
    camera_->session.setVideoOutput(view);
    dxCamera = view;
#else
    dxCamera = new QWidget(this);
#endif
    dxCamera->setObjectName(QStringLiteral("dxCamera"));
    dxCamera->setFixedSize(320, 240);
    Image_Pic = new QLabel(this);
    Image_Pic->setObjectName(QStringLiteral("Image_Pic"));
    Image_Pic->setFixedSize(320, 240);
    Image_Pic->setFrameShape(QFrame::Box);
    Image_Pic->setAlignment(Qt::AlignCenter);
    btnGet = new QPushButton(QStringLiteral("拍照"), this);
    btnGet->setObjectName(QStringLiteral("btnGet"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnGet, btnSave, btnExit});

    auto* pictures = new QHBoxLayout;
    pictures->addWidget(dxCamera);
    pictures->addWidget(Image_Pic);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnGet);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(pictures);
    all->addLayout(buttons);

    connect(btnGet, &QPushButton::clicked, this, &TF_Spxxgl_Pic::btnGetClick);
    connect(btnSave, &QPushButton::clicked, this, &TF_Spxxgl_Pic::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Spxxgl_Pic::btnExitClick);
}

TF_Spxxgl_Pic::~TF_Spxxgl_Pic()
{
    // Members are destroyed in reverse declaration order, so capture and camera go before session.
    delete camera_;
}

void TF_Spxxgl_Pic::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

bool TF_Spxxgl_Pic::cameraReady() const
{
#ifdef TILL_HAVE_CAMERA
    // Capture is possible only when both objects exist, the camera is running and the capture
    // object reports that it is ready.
    return camera_->camera && camera_->camera->isActive() && camera_->capture && camera_->capture->isReadyForCapture();
#else
    return false;
#endif
}

bool TF_Spxxgl_Pic::cameraPresent()
{
#ifdef TILL_HAVE_CAMERA
    // Checks only that some video input is listed, not that it can start.
    return !QMediaDevices::videoInputs().isEmpty();
#else
    return false;
#endif
}

// Each show clears the preview and any pending still, then shows an earlier capture file for
// captureName_ if one exists. path_ is set to that file, so a save without a new still accepts it.
void TF_Spxxgl_Pic::FormActivate()
{
    applyFontSize(this);
    Image_Pic->clear();
    captured_ = QImage();
    const QString earlier = capturePath(captureName_);
    if (QFileInfo::exists(earlier)) {
        path_ = earlier;
        showPicture(QImage(earlier));
    }
    // btnGet stays disabled until the capture object signals readiness through
    // readyForCaptureChanged.
    btnGet->setEnabled(false);
#ifdef TILL_HAVE_CAMERA
    // The camera is built once, on the first show that finds an input; later shows reuse it.
    if (!camera_->camera && !QMediaDevices::videoInputs().isEmpty()) {
        camera_->camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
        camera_->capture = std::make_unique<QImageCapture>();
        camera_->session.setCamera(camera_->camera.get());
        camera_->session.setImageCapture(camera_->capture.get());
        // A finished still replaces captured_ and the preview; nothing is written to disk until
        // Save.
        connect(camera_->capture.get(), &QImageCapture::imageCaptured, this, [this](int, const QImage& image) {
            captured_ = image;
            showPicture(image);
        });
        connect(camera_->capture.get(), &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString&) { captureFailed(); });
        // Any camera error other than NoError disables the capture button.
        connect(camera_->camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
            if (error != QCamera::NoError)
                btnGet->setEnabled(false);
        });
        connect(camera_->capture.get(), &QImageCapture::readyForCaptureChanged, btnGet, &QPushButton::setEnabled);
        camera_->camera->start();
    }
#endif
}

void TF_Spxxgl_Pic::showPicture(const QImage& image)
{
    // The still is scaled to the label size less 2 pixels each way, to clear the box frame,
    // keeping its aspect ratio. For example, a 640x480 still becomes 317x238 inside 318x238.
    Image_Pic->setPixmap(QPixmap::fromImage(image).scaled(Image_Pic->size() - QSize(2, 2), Qt::KeepAspectRatio,
                                                          Qt::SmoothTransformation));
}

void TF_Spxxgl_Pic::captureFailed()
{
    showNotice(this, QString::fromUtf8(kMsgNoCamera));
}

void TF_Spxxgl_Pic::btnGetClick()
{
#ifdef TILL_HAVE_CAMERA
    // capture() returns -1 when the request is refused; any other id means the image will arrive
    // later.
    if (cameraReady() && camera_->capture->capture() != -1)
        return; // the still arrives through imageCaptured
#endif
    captureFailed();
}

void TF_Spxxgl_Pic::btnSaveClick()
{
    // Only a new still is saved. Without one, path_ keeps what FormActivate found, or stays empty,
    // and the dialog still accepts.
    if (!captured_.isNull()) {
        const QString saved = saveCapture(captured_, captureName_);
        // An empty path from saveCapture means the write failed. The dialog stays open and path_
        // is unchanged.
        if (saved.isEmpty()) {
            captureFailed();
            return;
        }
        path_ = saved;
    }
    accept();
}

void TF_Spxxgl_Pic::btnExitClick()
{
    reject();
}

} // namespace till
