// The registration dialog: the form, the level check of the points, the photo menu, the charge window, then one save.
#include "members/ui/hygl_add.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "core/ui/tillapplication.h"
#include "members/memberphoto.h"
#include "members/sms.h"
#include "members/ui/hygl_sf.h"
#include "members/ui/spxxgl_pic.h"
#include "shell/ui/posxs_login.h"
#include "widgets/ui/columnfit.h"
#include "widgets/ui/moneyedit.h"

namespace till {

namespace {

// Name handed to the camera window and to capturePath; the capture file is this name plus ".jpg",
// the same text kept in captured_.
const char* const kCaptureName = "jxc";

// A function-local static, so one chooser is shared by every registration dialog; it starts empty,
// and while empty btnRLlClick falls back to the file dialog.
std::function<QString()>& pictureChooser()
{
    static std::function<QString()> chooser;
    return chooser;
}

} // namespace

// Replaces the shared chooser for all dialogs at once; passing an empty function brings back the
// file dialog.
void TF_Hygl_Add::setPictureChooser(std::function<QString()> chooser)
{
    pictureChooser() = std::move(chooser);
}

// Builds every widget, layout and connection once; the fields get their starting values in
// FormActivate on each show, not here. KeyPreview sends every key to FormKeyDown before the
// focused widget sees it.
TF_Hygl_Add::TF_Hygl_Add(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("增加会员信息"));
    setObjectName(QStringLiteral("TF_Hygl_Add"));
    // Each box takes what its jxc_hyxx column holds.
    auto text = [this](const char* name, const char* column) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        fitColumn(e, "jxc_hyxx", column);
        return e;
    };
    auto date = [this](const char* name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        return d;
    };
    // One validator serves both phone boxes; the pattern also matches the empty string, so a phone
    // number may be left blank.
    auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    hy_bh = text("hy_bh", "hy_bh");
    hy_name = text("hy_name", "hy_name");
    hy_jf = new QSpinBox(this);
    hy_jf->setObjectName(QStringLiteral("hy_jf"));
    // Points can be typed from 0 to 99999999; a negative opening balance of points is impossible.
    hy_jf->setRange(0, 99999999);
    chkQx = new QCheckBox(QStringLiteral("该会员有失效日期"), this);
    hy_dqrq = date("hy_dqrq");
    hy_mm = text("hy_mm", "hy_mm");
    hy_mm->setEchoMode(QLineEdit::Password);
    // The confirmation box is sized to the same hy_mm column, because it must hold the same
    // password.
    hy_mm1 = text("hy_mm1", "hy_mm");
    hy_mm1->setEchoMode(QLineEdit::Password);
    chkStatus = new QCheckBox(QStringLiteral("启用该会员卡"), this);
    chkSj = new QCheckBox(QStringLiteral("该会员卡按积分自动升级"), this);
    comHyyh = new QComboBox(this);
    comHyyh->setObjectName(QStringLiteral("comHyyh"));
    comHyfl = new QComboBox(this);
    comHyfl->setObjectName(QStringLiteral("comHyfl"));
    hy_zhje = new MoneyEdit(QStringLiteral("￥,0.00;￥-,0.00"), 2, 10, this);
    hy_zhje->setObjectName(QStringLiteral("hy_zhje"));
    comSex = new QComboBox(this);
    comSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    hy_sr = date("hy_sr");
    hy_mobile = text("hy_mobile", "hy_mobile");
    hy_mobile->setValidator(digits);
    hy_tele = text("hy_tele", "hy_tele");
    hy_tele->setValidator(digits);
    hy_zjlx = text("hy_zjlx", "hy_zjlx");
    hy_zjhm = text("hy_zjhm", "hy_zjhm");
    hy_email = text("hy_email", "hy_email");
    hy_address = text("hy_address", "hy_address");
    hy_dwzy = text("hy_dwzy", "hy_dwzy");
    hy_qtxx = text("hy_qtxx", "hy_qtxx");
    hy_note = text("hy_note", "hy_note");
    hy_jrrq = date("hy_jrrq");
    tpic = new QLineEdit(this);
    tpic->setObjectName(QStringLiteral("tpic"));
    tpic->setMaxLength(100);
    tpic->setReadOnly(true);
    Image_Pic = new QLabel(this);
    Image_Pic->setObjectName(QStringLiteral("Image_Pic"));
    Image_Pic->setFixedSize(120, 150);
    Image_Pic->setFrameShape(QFrame::Box);
    Image_Pic->setAlignment(Qt::AlignCenter);
    btnUpload = new QToolButton(this);
    btnUpload->setText(QStringLiteral("操作"));
    btnUpload->setPopupMode(QToolButton::InstantPopup);
    auto* photoMenu = new QMenu(btnUpload);
    connect(photoMenu->addAction(QStringLiteral("拍照(&X)")), &QAction::triggered, this, &TF_Hygl_Add::btnRPzClick);
    connect(photoMenu->addAction(QStringLiteral("浏览(&Y)")), &QAction::triggered, this, &TF_Hygl_Add::btnRLlClick);
    connect(photoMenu->addAction(QStringLiteral("清除(&Z)")), &QAction::triggered, this, &TF_Hygl_Add::btnRQcClick);
    btnUpload->setMenu(photoMenu);
    btnSave = new QPushButton(QStringLiteral("保存(F5)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出(Esc)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnSave, btnExit});

    auto* main = new QGroupBox(QStringLiteral("会员信息"), this);
    auto* mf = new QFormLayout(main);
    mf->addRow(QStringLiteral("会员卡号："), hy_bh);
    mf->addRow(QStringLiteral("会员姓名："), hy_name);
    mf->addRow(QStringLiteral("会员积分："), hy_jf);
    mf->addRow(QString(), chkQx);
    mf->addRow(QStringLiteral("失效日期："), hy_dqrq);
    mf->addRow(QStringLiteral("会员密码："), hy_mm);
    mf->addRow(QStringLiteral("确认密码："), hy_mm1);
    mf->addRow(QString(), chkStatus);
    mf->addRow(QString(), chkSj);
    mf->addRow(QStringLiteral("优惠方式："), comHyyh);
    mf->addRow(QStringLiteral("会员等级："), comHyfl);
    mf->addRow(QStringLiteral("储值金额："), hy_zhje);
    auto* extra = new QGroupBox(QStringLiteral("会员附加信息(可选)"), this);
    auto* ef = new QFormLayout(extra);
    ef->addRow(QStringLiteral("会员性别："), comSex);
    ef->addRow(QStringLiteral("会员生日："), hy_sr);
    ef->addRow(QStringLiteral("移动电话："), hy_mobile);
    ef->addRow(QStringLiteral("固定电话："), hy_tele);
    ef->addRow(QStringLiteral("证件类型："), hy_zjlx);
    ef->addRow(QStringLiteral("证件号码："), hy_zjhm);
    ef->addRow(QStringLiteral("电子邮件："), hy_email);
    ef->addRow(QStringLiteral("联系地址："), hy_address);
    ef->addRow(QStringLiteral("单位职业："), hy_dwzy);
    ef->addRow(QStringLiteral("其他信息："), hy_qtxx);
    ef->addRow(QStringLiteral("备注信息："), hy_note);
    ef->addRow(QStringLiteral("加入日期："), hy_jrrq);
    auto* pic = new QHBoxLayout;
    pic->addWidget(tpic);
    pic->addWidget(btnUpload);
    ef->addRow(QStringLiteral("会员照片："), pic);
    ef->addRow(QString(), Image_Pic);
    auto* groups = new QHBoxLayout;
    groups->addWidget(main);
    groups->addWidget(extra);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(groups);
    all->addLayout(buttons);

    connect(chkQx, &QCheckBox::clicked, this, &TF_Hygl_Add::chkQxClick);
    connect(chkSj, &QCheckBox::clicked, this, &TF_Hygl_Add::chkSjClick);
    // Every change of the points reruns the level check; guard_ stops it while FormActivate resets
    // the value to 0.
    connect(hy_jf, &QSpinBox::valueChanged, this, &TF_Hygl_Add::hy_jfPropertiesEditValueChanged);
    connect(btnSave, &QPushButton::clicked, this, &TF_Hygl_Add::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Hygl_Add::btnExitClick);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

// Runs FormActivate on every show, so a dialog shown again starts from an empty form.
void TF_Hygl_Add::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

// Resets the whole form to its defaults. guard_ is raised first so that setting the points to 0
// does not pop up the level notice.
void TF_Hygl_Add::FormActivate()
{
    applyFontSize(this);
    adjustSize();
    centreOnOwner(this);
    guard_ = true;
    hy_bh->clear();
    hy_name->clear();
    try {
        modes_ = fillList(QStringLiteral("jxc_hyyh"), QStringLiteral("hh_name"), QString(), QStringLiteral("id"),
                          QStringLiteral("hh_sn"));
        levels_ = fillList(QStringLiteral("jxc_hyfl"), QStringLiteral("hl_name"), QString(), QStringLiteral("id"),
                           QStringLiteral("hl_sn"));
    } catch (const std::exception& e) {
        // If a lookup throws, the error is reported and the combos are filled from whatever modes_
        // and levels_ held before, which may be empty.
        reportUncaught(e);
    }
    comHyyh->clear();
    for (const ListEntry& m : modes_)
        comHyyh->addItem(m.text);
    comHyfl->clear();
    for (const ListEntry& l : levels_)
        comHyfl->addItem(l.text);
    hy_mm->clear();
    hy_mm1->clear();
    hy_jf->setValue(0);
    hy_zhje->setValue(0);
    chkStatus->setChecked(true);
    chkSj->setChecked(true);
    const QDate today = Clock::today();
    // The expiry date defaults to twelve months ahead but stays disabled until chkQx is ticked.
    hy_dqrq->setDate(today.addMonths(12));
    chkQx->setChecked(false);
    hy_dqrq->setEnabled(false);
    // -360 months puts the default birthday thirty years before today.
    hy_sr->setDate(today.addMonths(-360));
    for (QLineEdit* e : {hy_mobile, hy_tele, hy_zjlx, hy_zjhm, hy_email, hy_address, hy_dwzy, hy_qtxx, hy_note})
        e->clear();
    hy_jrrq->setDate(today);
    guard_ = false;
    tpic->clear();
    Image_Pic->clear();
    hy_bh->setFocus();
}

void TF_Hygl_Add::chkQxClick()
{
    hy_dqrq->setEnabled(chkQx->isChecked());
}

// Ticking automatic levelling checks the points as they stand; unticking checks nothing.
void TF_Hygl_Add::chkSjClick()
{
    if (chkSj->isChecked())
        hy_jfPropertiesEditValueChanged();
}

// Only warns: when automatic levelling is on and levelBandHolds rejects the points, a notice is
// shown and focus returns to the points, but the value is left unchanged.
void TF_Hygl_Add::hy_jfPropertiesEditValueChanged()
{
    if (guard_ || !chkSj->isChecked())
        return;
    if (!levelBandHolds(hy_jf->value())) {
        showNotice(this, QString::fromUtf8(kMsgLevelBandMissing));
        hy_jf->setFocus();
    }
}

// Copies the form as it stands. The codes come from listItemCode with the combo index, which lines
// up because FormActivate fills each combo in the order of its list.
RegistrationForm TF_Hygl_Add::form() const
{
    RegistrationForm f;
    f.cardNumber = hy_bh->text();
    f.name = hy_name->text();
    f.points = hy_jf->value();
    f.hasExpiry = chkQx->isChecked();
    f.expiry = hy_dqrq->date();
    f.password = hy_mm->text();
    f.passwordAgain = hy_mm1->text();
    f.enabled = chkStatus->isChecked();
    f.autoLevel = chkSj->isChecked();
    f.modeSn = listItemCode(modes_, comHyyh->currentIndex());
    f.levelSn = listItemCode(levels_, comHyfl->currentIndex());
    f.openingValue = hy_zhje->value();
    f.sex = comSex->currentText();
    f.birthday = hy_sr->date();
    f.mobile = hy_mobile->text();
    f.tele = hy_tele->text();
    f.idKind = hy_zjlx->text();
    f.idNumber = hy_zjhm->text();
    f.email = hy_email->text();
    f.address = hy_address->text();
    f.employer = hy_dwzy->text();
    f.otherInfo = hy_qtxx->text();
    f.note = hy_note->text();
    f.joined = hy_jrrq->date();
    return f;
}

// The steps run in a fixed order: validate, supervisor approval of opening points, the charge
// window, the store, and only then photo, SMS and receipt. A return before registerMember leaves
// nothing stored and the dialog open.
void TF_Hygl_Add::btnSaveClick()
{
    RegistrationForm f = form();
    try {
        // An empty answer means the form is accepted; any other text is the reason shown to the
        // cashier.
        const QString refusal = checkRegistration(f);
        if (!refusal.isEmpty()) {
            showNotice(this, refusal);
            return;
        }
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // Opening points are value: a supervisor allows them before any money is taken.
    if (openingPointsNeedAuthorization(f.points)) {
        f.pointsAuthorizedBy = TF_Posxs_Login::authorize(this, QString::fromUtf8(kPointsAuthCaption));
        // An empty name means no supervisor approved, so nothing is stored and focus returns to
        // the points.
        if (f.pointsAuthorizedBy.isEmpty()) {
            hy_jf->setFocus();
            return;
        }
    }
    TF_Hygl_Sf::Result charge;
    // Only a positive opening value opens the charge window; with zero, charge keeps its default
    // values and registerMember gets its tenders from it unchanged.
    if (f.openingValue > 0) {
        TF_Hygl_Sf window(f.openingValue, true, this);
        // Leaving the charge window stores nothing; the dialog keeps what was typed.
        if (window.exec() != QDialog::Accepted)
            return;
        charge = window.charge();
    }
    try {
        // result_ supplies the member number, the balance, the points and the charge document used
        // below. A TillError shows its message and the dialog stays open so the cashier can
        // correct the form.
        result_ = registerMember(f, charge.tenders, session().curUserName);
    } catch (const TillError& e) {
        showNotice(this, e.message());
        return;
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }

    // The member is stored: photo, SMS and receipt follow and never undo it.
    const QString target = QStringLiteral("HY") + result_.memberSn + QStringLiteral(".jpg");
    if (!tpic->text().trimmed().isEmpty())
        savePic(tpic->text().trimmed(), target);
    // A camera capture is copied after any browsed file onto the same target, so when both are set
    // the capture is what remains; the capture file is then deleted.
    if (!captured_.isEmpty()) {
        const QString capture = capturePath(QLatin1String(kCaptureName));
        savePic(capture, target);
        QFile::remove(capture);
    }
    RegistrationSms sms;
    sms.memberSn = result_.memberSn;
    sms.name = f.name;
    sms.cardNumber = f.cardNumber;
    sms.birthday = f.birthday;
    sms.mobile = f.mobile;
    sms.openingValue = f.openingValue;
    sms.openingPoints = f.points;
    sms.balance = result_.balance;
    sms.points = result_.points;
    sms.operatorName = session().curUserName;
    sendRegistrationSms(sms);
    // A receipt is printed only when the charge window asked for one and registration returned a
    // charge document number.
    if (charge.print && !result_.chargeDocNumber.isEmpty())
        prinXf(this, result_.chargeDocNumber, charge.copies);
    accept();
}

void TF_Hygl_Add::btnExitClick()
{
    reject();
}

// A file that does not load as a picture clears the frame. Otherwise the picture is scaled to 2
// pixels less than the 120×150 box, i.e. 118×148, keeping its proportions.
void TF_Hygl_Add::showPhoto(const QString& path)
{
    const QPixmap pic(path);
    if (pic.isNull())
        Image_Pic->clear();
    else
        Image_Pic->setPixmap(
            pic.scaled(Image_Pic->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// With no camera the notice is shown and the current photo is kept. The camera window lives in its
// own block, so it is destroyed before its picture is shown.
void TF_Hygl_Add::btnRPzClick()
{
    if (!TF_Spxxgl_Pic::cameraPresent()) {
        // Without a camera there is nothing to show but a black view: say so, keep the photo.
        showNotice(this, QString::fromUtf8(kMsgNoCamera));
        return;
    }
    QString path;
    {
        TF_Spxxgl_Pic camera(QLatin1String(kCaptureName), this);
        camera.exec();
        path = camera.picturePath();
    }
    // A capture that returned no picture clears the frame but leaves tpic and captured_ as they
    // were.
    if (path.isEmpty()) {
        Image_Pic->clear();
        return;
    }
    showPhoto(path);
    // Marks that a capture exists; this file tests only whether captured_ is empty and rebuilds
    // the path from kCaptureName.
    captured_ = QLatin1String(kCaptureName) + QStringLiteral(".jpg");
}

void TF_Hygl_Add::btnRLlClick()
{
    // Uses the shared chooser when one is set, otherwise a file dialog limited to bmp, jpg and png
    // files.
    const QString path = pictureChooser()
                             ? pictureChooser()()
                             : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                            QStringLiteral("(*.bmp;*.jpg;*.png) (*.bmp *.jpg *.png)"));
    // Cancelling the choice keeps the current photo.
    if (path.isEmpty())
        return;
    tpic->setText(path);
    showPhoto(path);
    // A browsed file replaces any capture: with captured_ empty, saving neither copies nor removes
    // the capture file.
    captured_.clear();
}

// With a capture, the cashier is asked first, and a missing capture file leaves everything as it
// is. Without a capture, the browsed path and the picture are cleared without asking, and the
// chosen file itself is left alone.
void TF_Hygl_Add::btnRQcClick()
{
    if (!captured_.isEmpty()) {
        const QString path = capturePath(QLatin1String(kCaptureName));
        if (!QFileInfo::exists(path) || !askYesNo(this, QStringLiteral("您确定要删除当前会员的照片吗？")))
            return;
        Image_Pic->clear();
        tpic->clear();
        QFile::remove(path);
        captured_.clear();
        return;
    }
    Image_Pic->clear();
    tpic->clear();
}

// Enter moves to the next field instead of pressing a default button; F5 saves and Esc leaves.
// Returning false lets every other key reach the focused widget.
bool TF_Hygl_Add::FormKeyDown(QKeyEvent* event)
{
    if (isEnterKey(event)) {
        focusNextChild();
        return true;
    }
    switch (event->key()) {
    case Qt::Key_F5:
        btnSaveClick();
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    default:
        return false;
    }
}

} // namespace till
