// The photo dialog TF_Spxxgl_Pic: a still from the camera, saved as the capture file the caller names.
#pragma once
#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace till {

class TF_Spxxgl_Pic : public QDialog {
    Q_OBJECT
  public:
    // `captureName`: the capture file's name without extension ("jxc" from registration).
    TF_Spxxgl_Pic(const QString& captureName, QWidget* parent = nullptr);
    ~TF_Spxxgl_Pic() override;

    QWidget* dxCamera; // the live view (an empty frame without a camera)
    QLabel* Image_Pic;
    QPushButton* btnGet;
    QPushButton* btnSave;
    QPushButton* btnExit;

    // The saved capture's path, or the earlier capture found at activation; empty when none.
    const QString& picturePath() const { return path_; }
    // Whether a camera is there to take pictures with.
    bool cameraReady() const;
    // Whether the machine has a camera at all.
    static bool cameraPresent();

    void FormActivate();
    void btnGetClick();
    void btnSaveClick();
    void btnExitClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void showPicture(const QImage& image);
    void captureFailed();

    QString captureName_;
    QString path_;
    QImage captured_;
    struct Camera;
    Camera* camera_ = nullptr;
};

extern const char* const kMsgNoCamera; // "不能拍照，请检查摄像头！"

} // namespace till
