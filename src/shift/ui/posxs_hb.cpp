// The shift handover dialog: recomputes the shift's figures, stores the handover, prints its receipt, lists the
// history.
#include "shift/ui/posxs_hb.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "core/ui/tillapplication.h"
#include "report/ui/reportprint.h"
#include "widgets/receipt.h"
#include "widgets/ui/columnfit.h"
#include "widgets/ui/listgrid.h"
#include "widgets/ui/moneyedit.h"
#include "widgets/ui/printreceipt.h"

namespace till {

// Shown by runShiftHandover, which refuses the handover while the basket still holds lines.
const char* const kMsgSellingNoHandover = "系统处于销售状态，不能换班！";

namespace {

// Each figure label starts at "0", the same text ShiftFigures uses for nothing counted, so a
// figure that is never computed still reads as zero.
QLabel* figure(QWidget* parent, const char* name)
{
    auto* l = new QLabel(QStringLiteral("0"), parent);
    l->setObjectName(QLatin1String(name));
    l->setMinimumWidth(90);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    return l;
}

// Shows seconds so that periodStart and periodEnd carry the full "HH:mm:ss" that
// computeShiftFigures and storeHandover expect.
QTimeEdit* timeEdit(QWidget* parent, const char* name)
{
    auto* t = new QTimeEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return t;
}

QPushButton* button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The history's columns as list-grid columns: amounts are numbers, the rest text.
std::span<const ListColumn> historyColumns()
{
    // Built once, on the first call. The returned span views this static vector, so it stays valid
    // for every later caller. The amount flag becomes 1 (a number column) or 0 (a text column).
    static const std::vector<ListColumn> columns = [] {
        std::vector<ListColumn> out;
        for (int c = 0; c < kHistoryColumnCount; ++c)
            out.push_back({kHistoryColumns[c].caption, kHistoryColumns[c].field, kHistoryColumns[c].amount ? 1 : 0});
        return out;
    }();
    return columns;
}

// Ignores the column index. It rounds to 8 places before numText, so summed doubles do not show
// float noise. It formats both the grid cells and the footer totals.
QString amountText(int, double v)
{
    return numText(roundTo(v, 8));
}

} // namespace

// Only builds the two pages and wires them. No data is read until the first show, when
// FormActivate fills the pickers, the operator list and the figures.
TF_Posxs_Hb::TF_Posxs_Hb(const QString& shiftStart, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), shiftStart_(shiftStart)
{
    setWindowTitle(QStringLiteral("交班小票"));
    setObjectName(QStringLiteral("TF_Posxs_Hb"));
    cxPage = new QTabWidget(this);
    cxPage->setObjectName(QStringLiteral("cxPage"));
    cxTab1 = new QWidget;
    cxTab2 = new QWidget;
    cxPage->addTab(cxTab1, QStringLiteral("当前交班信息"));
    cxPage->addTab(cxTab2, QStringLiteral("历次交班记录"));

    // Page 1: the current shift.
    QWidget* p = cxTab1;
    aname = new QLabel(p);
    aname->setObjectName(QStringLiteral("aname"));
    tsdate = listDateEdit(p, "tsdate");
    tstime = timeEdit(p, "tstime");
    tedate = listDateEdit(p, "tedate");
    tetime = timeEdit(p, "tetime");
    // The object names match the ShiftFigures fields each label shows.
    xj = figure(p, "xj"), czk = figure(p, "czk"), yhk = figure(p, "yhk"), djq = figure(p, "djq");
    wx = figure(p, "wx"), zfb = figure(p, "zfb"), xsje = figure(p, "xsje"), thje = figure(p, "thje");
    rkje = figure(p, "rkje"), ckje = figure(p, "ckje"), mlje = figure(p, "mlje"), zlje = figure(p, "zlje");
    xj2 = figure(p, "xj2"), yhk2 = figure(p, "yhk2"), wx2 = figure(p, "wx2"), zfb2 = figure(p, "zfb2");
    xsje2 = figure(p, "xsje2"), zlje2 = figure(p, "zlje2");
    yjje = figure(p, "yjje");
    // Replaces the blue that figure() set, so the amount due stands out from the other figures.
    yjje->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    // The amount actually handed in. btnJbtjClick resets it to 0, then prefills it with the
    // computed amount due.
    tsjje = new MoneyEdit(QStringLiteral("￥,0.00;-￥,0.00"), 2, 10, p);
    tsjje->setObjectName(QStringLiteral("tsjje"));
    tnote = new QLineEdit(p);
    tnote->setObjectName(QStringLiteral("tnote"));
    // Ties the note box to the jb_note column of jxc_poshb. storeHandover trims the note and cuts
    // it to 64 characters in any case.
    fitColumn(tnote, "jxc_poshb", "jb_note");
    chkPrin = new QCheckBox(QStringLiteral("打印交班小票(F4)"), p);
    chkPrin->setObjectName(QStringLiteral("chkPrin"));
    btnJbtj = button(p, QStringLiteral("重新统计(F3)"), "btnJbtj");
    btnOK = button(p, QStringLiteral("确定交班(F5)"), "btnOK");
    btnExit = button(p, QStringLiteral("取消交班(Esc)"), "btnExit");

    auto* period = new QHBoxLayout;
    period->addWidget(new QLabel(QStringLiteral("收  银  员："), p));
    period->addWidget(aname);
    period->addSpacing(20);
    period->addWidget(new QLabel(QStringLiteral("当班时间："), p));
    period->addWidget(tsdate);
    period->addWidget(tstime);
    period->addWidget(new QLabel(QStringLiteral("至"), p));
    period->addWidget(tedate);
    period->addWidget(tetime);
    period->addStretch();

    auto* sales = new QGridLayout;
    const std::pair<const char*, QLabel*> salesFigures[] = {
        {"现金金额：", xj},   {"储值卡额：", czk},  {"信用卡额：", yhk},  {"医保卡额：", djq},
        {"微信金额：", wx},   {"支付宝：", zfb},    {"销售金额：", xsje}, {"退货金额：", thje},
        {"入款金额：", rkje}, {"已出款额：", ckje}, {"抹零金额：", mlje}, {"找零金额：", zlje}};
    int i = 0;
    // Three caption/label pairs per row: row i/3, caption in column (i%3)*2, label just right of
    // it. For example, i=4 (微信金额) lands in row 1, with the caption in column 2 and the label in
    // column 3.
    for (const auto& [caption, label] : salesFigures) {
        sales->addWidget(new QLabel(QString::fromUtf8(caption), p), i / 3, (i % 3) * 2);
        sales->addWidget(label, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto* recharge = new QGridLayout;
    recharge->addWidget(new QLabel(QStringLiteral("会员充值："), p), 0, 0);
    const std::pair<const char*, QLabel*> rechargeFigures[] = {{"现金金额：", xj2},   {"信用卡额：", yhk2},
                                                               {"微信金额：", wx2},   {"支付宝：", zfb2},
                                                               {"充值金额：", xsje2}, {"找零金额：", zlje2}};
    i = 0;
    for (const auto& [caption, label] : rechargeFigures) {
        // Rows start at 1 because row 0 holds the "会员充值" heading. For example, i=5 (找零金额) lands in
        // row 2, columns 4 and 5.
        recharge->addWidget(new QLabel(QString::fromUtf8(caption), p), 1 + i / 3, (i % 3) * 2);
        recharge->addWidget(label, 1 + i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto* handIn = new QGridLayout;
    handIn->addWidget(new QLabel(QStringLiteral("应交款额："), p), 0, 0);
    handIn->addWidget(yjje, 0, 1);
    handIn->addWidget(new QLabel(QStringLiteral("实交款额："), p), 0, 2);
    handIn->addWidget(tsjje, 0, 3);
    handIn->addWidget(new QLabel(QStringLiteral("单位：（元）"), p), 0, 4);
    handIn->addWidget(new QLabel(QStringLiteral("备注："), p), 1, 0);
    // The note spans columns 1 to 4, under the amount due, the handed-in amount and the unit
    // label.
    handIn->addWidget(tnote, 1, 1, 1, 4);
    auto* buttons1 = new QHBoxLayout;
    buttons1->addWidget(chkPrin);
    buttons1->addStretch();
    buttons1->addWidget(btnJbtj);
    buttons1->addWidget(btnOK);
    buttons1->addWidget(btnExit);
    auto* page1 = new QVBoxLayout(p);
    page1->addLayout(period);
    page1->addLayout(sales);
    page1->addLayout(recharge);
    page1->addLayout(handIn);
    page1->addStretch();
    page1->addLayout(buttons1);

    // Page 2: earlier handovers.
    QWidget* h = cxTab2;
    tdate1 = listDateEdit(h, "tdate1");
    tdate2 = listDateEdit(h, "tdate2");
    comAdmin = new QComboBox(h);
    comAdmin->setObjectName(QStringLiteral("comAdmin"));
    btnSearch1 = button(h, QStringLiteral("查询(F2)"), "btnSearch1");
    btn_ChaKan = button(h, QStringLiteral("查看单据"), "btn_ChaKan");
    btn_Export = button(h, QStringLiteral("导出"), "btn_Export");
    btn_Exit = button(h, QStringLiteral("退出"), "btn_Exit");
    QStringList captions;
    // Each header has two lines, the band over the column caption. btn_ExportClick rebuilds the
    // same bands for the sheet.
    for (int c = 0; c < kHistoryColumnCount; ++c)
        captions << QString::fromUtf8(kHistoryColumns[c].band) + QLatin1Char('\n') +
                        QString::fromUtf8(kHistoryColumns[c].caption);
    cxGrid = listGrid(h, "cxGrid", captions);
    cxGridFooter = new QLabel(h);
    cxGridFooter->setObjectName(QStringLiteral("cxGridFooter"));
    cxGridFooter->setWordWrap(true);
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("交班时间："), h));
    filter->addWidget(tdate1);
    filter->addWidget(new QLabel(QStringLiteral("至"), h));
    filter->addWidget(tdate2);
    filter->addWidget(new QLabel(QStringLiteral("操作员："), h));
    filter->addWidget(comAdmin);
    filter->addWidget(btnSearch1);
    filter->addStretch();
    filter->addWidget(btn_ChaKan);
    filter->addWidget(btn_Export);
    filter->addWidget(btn_Exit);
    auto* page2 = new QVBoxLayout(h);
    page2->addLayout(filter);
    page2->addWidget(cxGrid, 1);
    page2->addWidget(cxGridFooter);

    auto* all = new QVBoxLayout(this);
    all->addWidget(cxPage);
    resize(820, 520);

    clickOnlyButtons({btnJbtj, btnOK, btnExit, btnSearch1, btn_ChaKan, btn_Export, btn_Exit});
    connect(btnJbtj, &QPushButton::clicked, this, &TF_Posxs_Hb::btnJbtjClick);
    connect(btnOK, &QPushButton::clicked, this, &TF_Posxs_Hb::btnOKClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_Hb::btnExitClick);
    connect(btnSearch1, &QPushButton::clicked, this, &TF_Posxs_Hb::btnSearch1Click);
    connect(btn_ChaKan, &QPushButton::clicked, this, &TF_Posxs_Hb::btn_ChaKanClick);
    connect(btn_Export, &QPushButton::clicked, this, &TF_Posxs_Hb::btn_ExportClick);
    // Both exit buttons, the one on each page, reject the dialog.
    connect(btn_Exit, &QPushButton::clicked, this, &TF_Posxs_Hb::btnExitClick);
    // Every switch to the history page reruns the search with the current filter.
    connect(cxPage, &QTabWidget::currentChanged, this, [this] { cxPageChange(); });
    // Keys reach FormKeyDown before the focused widget sees them; a true answer consumes the key.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Posxs_Hb::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // activated_ keeps FormActivate to the first show, so showing the dialog again does not reset
    // the pickers or recompute the figures.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TF_Posxs_Hb::FormActivate()
{
    applyFontSize(this);
    centreOnOwner(this);
    {
        // Blocks currentChanged so that selecting the first page does not trigger cxPageChange and
        // its search.
        const QSignalBlocker quiet(cxPage);
        cxPage->setCurrentWidget(cxTab1);
    }
    const Session& s = session();
    aname->setText(s.curUserName);
    // An empty or malformed shiftStart_ gives an invalid time. The start then falls back to today
    // at 00:00.
    const QDateTime start = QDateTime::fromString(shiftStart_, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDateTime now = Clock::now();
    tsdate->setDate(start.isValid() ? start.date() : now.date());
    tstime->setTime(start.isValid() ? start.time() : QTime(0, 0));
    tedate->setDate(now.date());
    tetime->setTime(now.time());
    // The history defaults to the current month up to today. For example, on the 15th it runs from
    // the 1st to the 15th.
    tdate1->setDate(QDate(now.date().year(), now.date().month(), 1));
    tdate2->setDate(now.date());
    // If the operators cannot be read, the failure is shown and operators_ keeps its earlier value
    // (empty on the first show), so the combo box may stay empty.
    try {
        operators_ = handoverOperators(s.curRoleSn, s.curUserName);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    comAdmin->clear();
    for (const ListEntry& e : operators_)
        comAdmin->addItem(e.text);
    // findText answers -1 when the user is not listed; max turns that into index 0. For the
    // administrator that index is "所有操作员", the first entry handoverOperators gives.
    comAdmin->setCurrentIndex(std::max(0, int(comAdmin->findText(s.curUserName))));
    // The dialog opens with the figures already computed for the default period.
    btnJbtjClick();
}

// Joins the two pickers into "yyyy-MM-dd HH:mm:ss", the form computeShiftFigures and HandoverInput
// use.
QString TF_Posxs_Hb::periodStart() const
{
    return tsdate->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           tstime->time().toString(QStringLiteral("HH:mm:ss"));
}

QString TF_Posxs_Hb::periodEnd() const
{
    return tedate->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           tetime->time().toString(QStringLiteral("HH:mm:ss"));
}

void TF_Posxs_Hb::btnJbtjClick()
{
    // Until the figures are computed (or when that fails) every figure is "0".
    const QString zero = QStringLiteral("0");
    // Resetting first means that a failed computation leaves zeros, both on screen and in
    // figures_, rather than the figures of an earlier period.
    figures_ = ShiftFigures{};
    for (QString* text :
         {&figures_.xj, &figures_.czk, &figures_.yhk, &figures_.djq, &figures_.wx, &figures_.zfb, &figures_.xsje,
          &figures_.thje, &figures_.rkje, &figures_.ckje, &figures_.mlje, &figures_.zlje, &figures_.xj2, &figures_.yhk2,
          &figures_.wx2, &figures_.zfb2, &figures_.xsje2, &figures_.zlje2, &figures_.yjje})
        *text = zero;
    for (QLabel* l :
         {xj, czk, yhk, djq, wx, zfb, xsje, thje, rkje, ckje, mlje, zlje, xj2, yhk2, wx2, zfb2, xsje2, zlje2, yjje})
        l->setText(zero);
    tsjje->setValue(0);
    try {
        // Uses the pickers as they stand, so an edited period followed by F3 gives that period's
        // figures. The operator is the session user, the one aname shows.
        figures_ = computeShiftFigures(session().curUserName, periodStart(), periodEnd());
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    const ShiftFigures& f = figures_;
    const std::pair<QLabel*, QString> shown[] = {{xj, f.xj},       {czk, f.czk},     {yhk, f.yhk},   {djq, f.djq},
                                                 {wx, f.wx},       {zfb, f.zfb},     {xsje, f.xsje}, {thje, f.thje},
                                                 {rkje, f.rkje},   {ckje, f.ckje},   {mlje, f.mlje}, {zlje, f.zlje},
                                                 {xj2, f.xj2},     {yhk2, f.yhk2},   {wx2, f.wx2},   {zfb2, f.zfb2},
                                                 {xsje2, f.xsje2}, {zlje2, f.zlje2}, {yjje, f.yjje}};
    for (const auto& [label, text] : shown)
        label->setText(text);
    // The amount due prefills the handed-in amount. focusAndSelect lets the cashier type over it
    // directly.
    tsjje->setValue(f.due);
    tsjje->focusAndSelect();
}

void TF_Posxs_Hb::btnOKClick()
{
    // Once a handover is stored, later F5 presses or clicks do nothing, so a shift is never stored
    // twice from one dialog.
    if (storedId_ != 0)
        return;
    if (!askYesNo(this, QStringLiteral("您确认要换班吗？")))
        return;
    HandoverInput in;
    in.begin = periodStart();
    in.end = periodEnd();
    in.operatorName = session().curUserName;
    // The figures last computed, which the labels show.
    in.figures = figures_;
    in.handedIn = tsjje->value();
    in.note = tnote->text();
    try {
        // If storing fails, storedId_ stays 0, so the dialog stays open and the cashier can retry.
        storedId_ = storeHandover(in);
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // The handover is stored: a receipt that cannot be printed does not keep the shift open.
    if (chkPrin->isChecked())
        prinJbxp(storedId_);
    // Accepting closes the dialog; runShiftHandover then reads storedId to learn that the shift
    // ended.
    accept();
}

// Serves both the new handover and a history row. The receipt settings decide between the 58 mm
// and wide templates, and one copy is printed.
void TF_Posxs_Hb::prinJbxp(qint64 id)
{
    try {
        const ReceiptSettings settings = readReceiptSettings();
        const FilledReport report = handoverReport(id, settings.narrow);
        printRoll(this, report, settings, 1);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
}

void TF_Posxs_Hb::btnSearch1Click()
{
    const QString chosen = comAdmin->currentText();
    // The "所有操作员" entry becomes an empty name, which handoverHistory takes to mean all operators.
    const QString name = chosen == QString::fromUtf8(kAllOperators) ? QString() : chosen;
    // Cleared before reading, so a failed read shows an empty grid and currentHistoryId answers 0,
    // not an id from an earlier search.
    history_.clear();
    try {
        history_ = readHandoverHistory(tdate1->date(), tdate2->date(), name);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    // fillListGrid answers the column totals keyed by field name. The footer shows the row count,
    // then each amount column's caption with its total in red, separated by ideographic spaces.
    const auto sums = fillListGrid(cxGrid, history_, historyColumns(), amountText);
    QString footer = QStringLiteral("记录数：%1").arg(cxGrid->rowCount());
    for (int c = 0; c < kHistoryColumnCount; ++c)
        if (kHistoryColumns[c].amount)
            footer += QStringLiteral("　%1 <span style=\"color:red\">%2</span>")
                          .arg(QString::fromUtf8(kHistoryColumns[c].caption),
                               amountText(0, sums.value(QString::fromLatin1(kHistoryColumns[c].field))));
    cxGridFooter->setText(footer);
    // Focusing the first row lets 查看单据 work without a click.
    if (cxGrid->rowCount() > 0)
        cxGrid->setCurrentCell(0, 0);
}

void TF_Posxs_Hb::cxPageChange()
{
    if (cxPage->currentWidget() == cxTab2)
        btnSearch1Click();
}

qint64 TF_Posxs_Hb::currentHistoryId() const
{
    // Maps the grid's current row to the same index in history_, which the grid was filled from. A
    // row below 0 or past the end answers 0.
    const int row = currentListRow(cxGrid);
    return row < 0 || row >= history_.size() ? 0 : history_[row].value(QStringLiteral("id")).toLongLong();
}

void TF_Posxs_Hb::btn_ChaKanClick()
{
    // Id 0 (no focused row) prints nothing.
    if (const qint64 id = currentHistoryId())
        prinJbxp(id);
}

void TF_Posxs_Hb::btn_ExportClick()
{
    // With no rows there is nothing to export.
    if (history_.isEmpty())
        return;
    Sheet sheet = listSheet(history_, historyColumns(), allColumns(historyColumns()),
                            QStringLiteral("记录数：%1").arg(history_.size()));
    // Merges adjacent columns that share a band into one band with a column count. For example,
    // bands A, A, B give (A, 2), (B, 1). Equal bands that are not adjacent stay separate.
    for (int c = 0; c < kHistoryColumnCount; ++c) {
        const QString band = QString::fromUtf8(kHistoryColumns[c].band);
        if (!sheet.bands.isEmpty() && sheet.bands.last().first == band)
            ++sheet.bands.last().second;
        else
            sheet.bands.append({band, 1});
    }
    exportSheet(this, sheet, SheetFormats::XlsOnly);
}

void TF_Posxs_Hb::btnExitClick()
{
    reject();
}

// Enter moves the focus to the next field instead of triggering a default button. F4 toggles
// printing. Other keys answer false and reach the widgets.
bool TF_Posxs_Hb::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        focusNextChild();
        return true;
    case Qt::Key_F5:
        btnOKClick();
        return true;
    case Qt::Key_F3:
        btnJbtjClick();
        return true;
    case Qt::Key_F2:
        btnSearch1Click();
        return true;
    case Qt::Key_F4:
        chkPrin->setChecked(!chkPrin->isChecked());
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    default:
        return false;
    }
}

bool runShiftHandover(QWidget* parent, bool basketEmpty, QString& shiftStart)
{
    // A basket with lines means a sale is in progress, so the handover is refused before the
    // dialog opens.
    if (!basketEmpty) {
        showNotice(parent, QString::fromUtf8(kMsgSellingNoHandover));
        return false;
    }
    bool stored = false;
    {
        // The dialog lives in its own scope, so it is destroyed before the caller's shift start
        // changes.
        TF_Posxs_Hb dialog(shiftStart, parent);
        dialog.exec();
        // The outcome comes from storedId, not from exec's result. Storing is what counts,
        // whatever printing did.
        stored = dialog.storedId() != 0;
    }
    if (!stored)
        return false;
    // The next shift starts at the moment of the handover.
    shiftStart = nowText();
    return true;
}

} // namespace till
