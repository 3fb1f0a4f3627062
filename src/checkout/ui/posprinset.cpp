// The printer settings dialog: shows the jxc_posprint row and saves it back whole.
#include "checkout/ui/posprinset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "core/ui/tillapplication.h"
#include "widgets/ui/columnfit.h"

namespace till {

namespace {

const char* const kMsgSaved = "保存成功！";

// A plain line edit capped at maxLength characters; it is used for fields kept narrow by their
// validators: copies (1), pp_khs (2) and the port (5).
QLineEdit* textEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

// A box that fills its own jxc_posprint column.
QLineEdit* columnEdit(QWidget* parent, const char* name, const char* column)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    fitColumn(e, "jxc_posprint", column);
    return e;
}

QCheckBox* check(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

} // namespace

// Only the controls are built here; stored values are loaded in FormActivate on the first show,
// and origin_ decides there whether pp_zjdy can be edited.
TF_PosPrinSet::TF_PosPrinSet(QWidget* parent, PrinSetOrigin origin)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      origin_(origin)
{
    setWindowTitle(QStringLiteral("打印设置"));
    setObjectName(QStringLiteral("TF_PosPrinSet"));

    pp_zjdy = check(this, "pp_zjdy", QStringLiteral("结账后打印销售单"));
    pp_fs = textEdit(this, "pp_fs", 1);
    // Only a single digit is accepted; an empty box is still allowed while editing and becomes 1
    // at save.
    pp_fs->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d")), pp_fs));
    pp_fs->setFixedWidth(40);
    pp_bt1 = columnEdit(this, "pp_bt1", "pp_bt1");
    pp_bt2 = columnEdit(this, "pp_bt2", "pp_bt2");
    pp_jz1 = columnEdit(this, "pp_jz1", "pp_jz1");
    pp_jz2 = columnEdit(this, "pp_jz2", "pp_jz2");
    comKd = new QComboBox(this);
    comKd->setObjectName(QStringLiteral("comKd"));
    // The index, not the text, is saved as pp_kd, so 0 stands for 58mm and 1 for 80mm.
    comKd->addItems({QStringLiteral("58mm"), QStringLiteral("80mm")});
    pp_bzxx = check(this, "pp_bzxx", QStringLiteral("小票打印之前先预览"));

    pp_dkqx = check(this, "pp_dkqx", QStringLiteral("自动打开钱箱"));
    pp_zdqz = check(this, "pp_zdqz", QStringLiteral("POS小票打印完毕后自动切纸"));
    pp_xfjf = check(this, "pp_xfjf", QStringLiteral("打印会员消费、积分信息"));
    pp_fkfs = check(this, "pp_fkfs", QStringLiteral("打印付款方式信息"));
    pp_jedx = check(this, "pp_jedx", QStringLiteral("打印消费金额大写"));
    comDyfs = new QComboBox(this);
    comDyfs->setObjectName(QStringLiteral("comDyfs"));
    comDyfs->addItems({QStringLiteral("普通打印机"), QStringLiteral("POS打印机")});
    comDyj = new QComboBox(this);
    comDyj->setObjectName(QStringLiteral("comDyj"));
    pp_khs = textEdit(this, "pp_khs", 2);
    pp_khs->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,2}")), pp_khs));
    // These controls are never shown, but they are still loaded and saved, so their stored values
    // are written back unchanged on every save.
    auto* hidden = new QGroupBox(QStringLiteral("POS小票打印内容设置"), this);
    auto* hiddenBox = new QVBoxLayout(hidden);
    for (QWidget* w :
         std::initializer_list<QWidget*>{pp_dkqx, pp_zdqz, pp_xfjf, pp_fkfs, pp_jedx, comDyfs, comDyj, pp_khs})
        hiddenBox->addWidget(w);
    hidden->setVisible(false);

    comRawKind = new QComboBox(this);
    comRawKind->setObjectName(QStringLiteral("comRawKind"));
    // The item order must follow ReceiptPrinterKind, because the current index is cast straight to
    // that enum when loading, saving and enabling fields.
    comRawKind->addItems({QStringLiteral("系统打印机"), QStringLiteral("ESC/POS 设备（USB/串口）"),
                          QStringLiteral("ESC/POS 打印队列"), QStringLiteral("ESC/POS 网络打印机")});
    rawAddress = columnEdit(this, "rawAddress", "pp_rawaddr");
    rawPort = textEdit(this, "rawPort", 5);
    rawPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,5}")), rawPort));
    rawPort->setFixedWidth(70);
    rawDrawer = check(this, "rawDrawer", QStringLiteral("钱箱接在小票打印机上"));
    rawStatus = check(this, "rawStatus", QStringLiteral("打印前查询打印机状态（缺纸、离线时不打印）"));
    comRawCode = new QComboBox(this);
    comRawCode->setObjectName(QStringLiteral("comRawCode"));
    // As with comRawKind, the index is cast to ReceiptFootCode, so the item order must follow that
    // enum.
    comRawCode->addItems({QStringLiteral("不打印"), QStringLiteral("单号条码"), QStringLiteral("单号条码和二维码")});
    auto* raw = new QGroupBox(QStringLiteral("小票打印机"), this);
    auto* rawForm = new QFormLayout(raw);
    auto* address = new QHBoxLayout;
    address->addWidget(rawAddress, 1);
    address->addWidget(new QLabel(QStringLiteral("端口："), raw));
    address->addWidget(rawPort);
    rawForm->addRow(QStringLiteral("打印方式："), comRawKind);
    rawForm->addRow(QStringLiteral("设备/队列/地址："), address);
    rawForm->addRow(QStringLiteral("小票底部："), comRawCode);
    rawForm->addRow(rawDrawer);
    rawForm->addRow(rawStatus);
    // This only fires on a real index change; FormActivate therefore also calls rawKindChanged
    // directly, because a stored kind of 0 would never emit the signal.
    connect(comRawKind, &QComboBox::currentIndexChanged, this, &TF_PosPrinSet::rawKindChanged);

    btnSave = new QPushButton(QStringLiteral("保存(F5)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnExit = new QPushButton(QStringLiteral("退出(Esc)"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnSave, btnExit});

    auto* copies = new QHBoxLayout;
    copies->addWidget(pp_fs);
    copies->addStretch();
    auto* form = new QFormLayout;
    form->addRow(pp_zjdy);
    form->addRow(QStringLiteral("默认打印小票份数："), copies);
    form->addRow(QStringLiteral("销售单标题1："), pp_bt1);
    form->addRow(QStringLiteral("销售单标题2："), pp_bt2);
    form->addRow(QStringLiteral("销售单脚注1："), pp_jz1);
    form->addRow(QStringLiteral("销售单脚注2："), pp_jz2);
    form->addRow(QStringLiteral("纸张宽度："), comKd);
    form->addRow(pp_bzxx);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(20, 16, 20, 14);
    all->addLayout(form);
    all->addWidget(raw);
    all->addWidget(hidden);
    all->addSpacing(8);
    all->addLayout(buttons);
    pp_bt1->setMinimumWidth(320);

    connect(btnSave, &QPushButton::clicked, this, &TF_PosPrinSet::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_PosPrinSet::btnExitClick);
    // Key presses are routed to FormKeyDown; a true result means the key was handled.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_PosPrinSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // activated_ makes the load run only on the first show, so hiding and showing the dialog again
    // does not throw away edits.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TF_PosPrinSet::FormActivate()
{
    applyFontSize(this);
    comKd->setCurrentIndex(0);
    comDyfs->setCurrentIndex(0);
    // The printer list is rebuilt from the printers present now, so the stored pp_dyj is a
    // position in this list and may point elsewhere after printers change.
    comDyj->clear();
    comDyj->addItems(QPrinterInfo::availablePrinterNames());
    // Opened from anywhere other than the selling window, the box cannot be changed, and the save
    // writes back the loaded value.
    pp_zjdy->setEnabled(origin_ == PrinSetOrigin::SellingWindow);
    try {
        loaded_ = loadPosPrint();
    } catch (const std::exception& e) {
        // When the load fails, the dialog stays open with its default values and no raw-printer
        // fields set.
        reportUncaught(e);
        return;
    }
    // When no row exists, the boxes and texts keep their blank defaults, while the printer fields
    // below still come from loaded_.printer.
    if (loaded_.exists) {
        pp_zjdy->setChecked(loaded_.pp_zjdy);
        pp_dkqx->setChecked(loaded_.pp_dkqx);
        pp_zdqz->setChecked(loaded_.pp_zdqz);
        pp_xfjf->setChecked(loaded_.pp_xfjf);
        pp_fkfs->setChecked(loaded_.pp_fkfs);
        pp_jedx->setChecked(loaded_.pp_jedx);
        pp_bzxx->setChecked(loaded_.pp_bzxx);
        pp_bt1->setText(loaded_.pp_bt1);
        pp_bt2->setText(loaded_.pp_bt2);
        pp_jz1->setText(loaded_.pp_jz1);
        pp_jz2->setText(loaded_.pp_jz2);
        pp_khs->setText(loaded_.pp_khs);
        // Only the first character is shown, to fit the one-digit box; for example, a stored 12
        // appears as "1" and is saved back as 1.
        pp_fs->setText(QString::number(loaded_.pp_fs).left(1));
        comDyfs->setCurrentIndex(loaded_.pp_dyfs);
        // A stored index past the end of the current list leaves no selection (-1), and the save
        // then keeps the stored index.
        comDyj->setCurrentIndex(loaded_.pp_dyj < comDyj->count() ? loaded_.pp_dyj : -1);
        comKd->setCurrentIndex(loaded_.pp_kd);
    }
    comRawKind->setCurrentIndex(int(loaded_.printer.kind));
    rawAddress->setText(loaded_.printer.address);
    rawPort->setText(QString::number(loaded_.printer.port));
    rawDrawer->setChecked(loaded_.printer.drawer);
    rawStatus->setChecked(loaded_.printer.askStatus);
    // Without a stored row, the receipt foot defaults to the order-number barcode.
    comRawCode->setCurrentIndex(loaded_.exists ? int(loaded_.printer.foot) : int(ReceiptFootCode::Barcode));
    rawKindChanged();
    adjustSize();
    centreOnOwner(this);
    pp_bt1->setFocus(Qt::OtherFocusReason);
}

void TF_PosPrinSet::btnSaveClick()
{
    PosPrintSettings s;
    s.pp_zjdy = pp_zjdy->isChecked();
    s.pp_dkqx = pp_dkqx->isChecked();
    s.pp_zdqz = pp_zdqz->isChecked();
    s.pp_xfjf = pp_xfjf->isChecked();
    s.pp_fkfs = pp_fkfs->isChecked();
    s.pp_jedx = pp_jedx->isChecked();
    s.pp_bzxx = pp_bzxx->isChecked();
    s.pp_bt1 = pp_bt1->text();
    s.pp_bt2 = pp_bt2->text();
    s.pp_jz1 = pp_jz1->text();
    s.pp_jz2 = pp_jz2->text();
    s.pp_khs = pp_khs->text();
    // An empty copies field means the one receipt the payment dialog also assumes.
    s.pp_fs = toIntOr(pp_fs->text().trimmed(), 1);
    // A list that could not show the stored entry keeps the stored index.
    s.pp_dyfs = comDyfs->currentIndex() >= 0 ? comDyfs->currentIndex() : loaded_.pp_dyfs;
    s.pp_dyj = comDyj->currentIndex() >= 0 ? comDyj->currentIndex() : loaded_.pp_dyj;
    s.pp_kd = comKd->currentIndex() >= 0 ? comKd->currentIndex() : loaded_.pp_kd;
    // max(0, …) turns "no selection" (-1) into the first kind rather than an out-of-range enum.
    s.printer.kind = ReceiptPrinterKind(std::max(0, comRawKind->currentIndex()));
    s.printer.address = rawAddress->text().trimmed();
    const int port = toIntOr(rawPort->text().trimmed(), 0);
    // An empty, zero or out-of-range port falls back to 9100; for example, "0" or "70000" is both
    // saved as 9100.
    s.printer.port = port > 0 && port < 65536 ? port : 9100;
    s.printer.drawer = rawDrawer->isChecked();
    s.printer.askStatus = rawStatus->isChecked();
    s.printer.foot = ReceiptFootCode(std::max(0, comRawCode->currentIndex()));
    // A network printer may be typed as "host:port".
    static const QRegularExpression hostAndPort(QStringLiteral("^([^:\\s/]+):(\\d{1,5})$"));
    if (const QRegularExpressionMatch m = hostAndPort.match(s.printer.address);
        m.hasMatch() && s.printer.kind == ReceiptPrinterKind::Network) {
        s.printer.address = m.captured(1);
        s.printer.port = m.captured(2).toInt();
    }
    // A printer without an address could never print, and a file, a folder or the till's own
    // files must never receive a receipt or a drawer pulse.
    if (const QString refusal = receiptPrinterRefusal(s.printer); !refusal.isEmpty()) {
        // Nothing is written; focus goes back to the address so the cashier can correct it.
        showNotice(this, refusal);
        rawAddress->setFocus(Qt::OtherFocusReason);
        return;
    }
    try {
        savePosPrint(s);
    } catch (const std::exception& e) {
        // After a failed save the dialog stays open, so the same values can be saved again.
        reportUncaught(e);
        return;
    }
    showNotice(this, QString::fromUtf8(kMsgSaved));
    accept();
}

// The connection fields that the chosen kind uses.
void TF_PosPrinSet::rawKindChanged()
{
    // The system printer uses neither an address, a drawer nor a foot code, and only a network
    // printer uses the port.
    const auto kind = ReceiptPrinterKind(std::max(0, comRawKind->currentIndex()));
    rawAddress->setEnabled(kind != ReceiptPrinterKind::System);
    rawPort->setEnabled(kind == ReceiptPrinterKind::Network);
    rawDrawer->setEnabled(kind != ReceiptPrinterKind::System);
    comRawCode->setEnabled(kind != ReceiptPrinterKind::System);
    // A print queue takes the job without the printer's answer.
    rawStatus->setEnabled(kind == ReceiptPrinterKind::Device || kind == ReceiptPrinterKind::Network);
    // The placeholder shows the address format each kind expects.
    switch (kind) {
    case ReceiptPrinterKind::Device:
        rawAddress->setPlaceholderText(QStringLiteral("/dev/usb/lp0 或 COM1"));
        break;
    case ReceiptPrinterKind::Queue:
        rawAddress->setPlaceholderText(QStringLiteral("打印队列名，空为默认打印机"));
        break;
    case ReceiptPrinterKind::Network:
        rawAddress->setPlaceholderText(QStringLiteral("192.168.1.100"));
        break;
    case ReceiptPrinterKind::System:
        rawAddress->setPlaceholderText(QString());
        break;
    }
}

void TF_PosPrinSet::btnExitClick()
{
    // Closes without writing anything.
    reject();
}

bool TF_PosPrinSet::FormKeyDown(QKeyEvent* event)
{
    // Enter moves to the next control instead of pressing a button.
    if (isEnterKey(event)) {
        focusNextChild();
        return true;
    }
    switch (event->key()) {
    // F5 and Esc do the same as the two buttons; returning false lets every other key through.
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

void openPrinterSettings(QWidget* parent)
{
    // This always opens with the selling-window origin, so pp_zjdy can be edited here; load and
    // save errors are handled inside the dialog.
    TF_PosPrinSet dialog(parent, PrinSetOrigin::SellingWindow);
    dialog.exec();
}

} // namespace till
