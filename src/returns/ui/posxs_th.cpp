// The return window: loads a posted sale by number or from the search, edits the lines, refunds and posts the return.
#include "returns/ui/posxs_th.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "core/ui/tillapplication.h"
#include "returns/returnposting.h"
#include "returns/ui/posxs_thimport.h"
#include "returns/ui/posxs_thje.h"
#include "shell/ui/posxs_login.h"
#include "widgets/displayformat.h"
#include "widgets/ui/columnfit.h"
#include "widgets/ui/linesmodel.h"
#include "widgets/ui/listgrid.h"
#include "widgets/ui/printreceipt.h"

namespace till {

namespace {

// Column kinds that match the formatters openGridViewData installs: money for th_dj and th_zje,
// quantity for th_zhje and th_sl. Columns tagged 0 are shown as text.
constexpr int kMoney = 1;
constexpr int kQty = 2;

// The column headed 销售数量 reads th_zhje and the one headed 退货数量 reads th_sl. The footer sums both
// fields as well as th_zje.
const ListColumn kColumns[] = {{"商品编号", "g_sn", 0},     {"商品名称", "g_name", 0},    {"单位", "dw_name", 0},
                               {"规格型号", "gg_name", 0},  {"单价", "th_dj", kMoney},    {"销售数量", "th_zhje", kQty},
                               {"退货数量", "th_sl", kQty}, {"总金额", "th_zje", kMoney}, {"注册证号", "color_name", 0},
                               {"生产批号", "t_ph", 0},     {"生产日期", "t_scrq", 0},    {"有效期至", "t_yxq", 0},
                               {"灭菌批号", "t_mjph", 0}};

// When the configured format is not valid, the value is rounded to 8 decimals before it becomes
// text. Floating noise past that point, as in 0.1 + 0.2, therefore never reaches the grid or
// footer.
QString shown(const NumberFormat& f, double v)
{
    return f.valid ? f.text(v) : numText(roundTo(v, 8));
}

// The bold, 18px variant is used only for the return number gldjh. The member number and sale date
// get plain red.
QLabel* redLabel(QWidget* parent, const char* name, bool bold)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setStyleSheet(bold ? QStringLiteral("QLabel { color: red; font-weight: bold; font-size: 18px; }")
                          : QStringLiteral("QLabel { color: red; }"));
    return l;
}

QPushButton* button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Builds the widgets, the floating quantity panel (hidden) and the key handling. No data is read
// here: the return number and rows come from FormActivate on the first show.
TF_Posxs_Th::TF_Posxs_Th(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("退货"));
    setObjectName(QStringLiteral("TF_Posxs_Th"));

    gldjh = redLabel(this, "gldjh", true);
    hy_bh = redLabel(this, "hy_bh", false);
    pos_xsrq = redLabel(this, "pos_xsrq", false);
    txsdh = new QLineEdit(this);
    txsdh->setObjectName(QStringLiteral("txsdh"));
    txsdh->setPlaceholderText(QStringLiteral("回车键确认"));
    txsdh->setToolTip(QStringLiteral("回车键确认"));
    txsdh->setValidator(new RefusedCharsValidator(txsdh));
    searchBox(txsdh);
    tspbh = new QLineEdit(this);
    tspbh->setObjectName(QStringLiteral("tspbh"));
    fitColumn(tspbh, "jxc_goods", "g_name"); // filters the lines by name, code or initials

    Q_Posth = new LinesModel(kColumns, this);
    // The rows stand under the return number of the moment (loading a sale may give a new one).
    Q_Posth->setReader([this](qint64 id) { return returnGridRows(number_, session().curUserName, id); });
    cxGridView = linesGrid(this, "cxGridView", Q_Posth);
    cxGridView->verticalHeader()->setVisible(true);
    cxGridFooter = new QLabel(this);
    cxGridFooter->setObjectName(QStringLiteral("cxGridFooter"));

    btnDel = button(this, QStringLiteral("删除(F3)"), "btnDel");
    btnSl = button(this, QStringLiteral("数量(F4)"), "btnSl");
    btnOk = button(this, QStringLiteral("确定(F5)"), "btnOk");
    btnImport = button(this, QStringLiteral("查找(F8)"), "btnImport");
    btnExit = button(this, QStringLiteral("退出(Esc)"), "btnExit");
    clickOnlyButtons({btnDel, btnSl, btnOk, btnImport, btnExit});

    // The quantity panel floats over the grid.
    RzPanel_Sl = new QFrame(this);
    RzPanel_Sl->setObjectName(QStringLiteral("RzPanel_Sl"));
    RzPanel_Sl->setFrameShape(QFrame::Box);
    RzPanel_Sl->setAutoFillBackground(true);
    g_name = new QLabel(RzPanel_Sl);
    g_name->setObjectName(QStringLiteral("g_name"));
    pos_sl = new QLabel(RzPanel_Sl);
    pos_sl->setObjectName(QStringLiteral("pos_sl"));
    txsl = new QLineEdit(RzPanel_Sl);
    txsl->setObjectName(QStringLiteral("txsl"));
    // Accepts only whole numbers of up to nine digits, with no sign or decimal point. An empty
    // text still passes, goes through toNum, and it is up to setLineQuantity to accept or refuse
    // it.
    txsl->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), txsl));
    btnOk2 = button(RzPanel_Sl, QStringLiteral("确定(F7)"), "btnOk2");
    btnExit2 = button(RzPanel_Sl, QStringLiteral("退出(Esc)"), "btnExit2");
    clickOnlyButtons({btnOk2, btnExit2});
    {
        auto* form = new QVBoxLayout(RzPanel_Sl);
        form->addWidget(g_name);
        auto* was = new QHBoxLayout;
        was->addWidget(new QLabel(QStringLiteral("原  数  量："), RzPanel_Sl));
        was->addWidget(pos_sl, 1);
        form->addLayout(was);
        auto* now = new QHBoxLayout;
        now->addWidget(new QLabel(QStringLiteral("新  数  量："), RzPanel_Sl));
        now->addWidget(txsl, 1);
        form->addLayout(now);
        auto* b = new QHBoxLayout;
        b->addStretch();
        b->addWidget(btnOk2);
        b->addWidget(btnExit2);
        form->addLayout(b);
    }
    // The panel belongs to no layout, so it keeps this fixed size. btnSlClick centres it over the
    // window each time it opens.
    RzPanel_Sl->resize(320, 150);
    RzPanel_Sl->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("退货单号："), this));
    top->addWidget(gldjh);
    top->addSpacing(16);
    top->addWidget(new QLabel(QStringLiteral("销售单号(F6)："), this));
    top->addWidget(txsdh);
    top->addWidget(new QLabel(QStringLiteral("会员卡号："), this));
    top->addWidget(hy_bh);
    top->addWidget(new QLabel(QStringLiteral("销售日期："), this));
    top->addWidget(pos_xsrq);
    top->addStretch();
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("商品编号/名称/简码(F2)："), this));
    filter->addWidget(tspbh, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnDel, btnSl, btnOk, btnImport, btnExit})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(filter);
    all->addWidget(cxGridView, 1);
    all->addWidget(cxGridFooter);
    all->addLayout(buttons);
    resize(980, 600);

    connect(txsdh, &QLineEdit::returnPressed, this, &TF_Posxs_Th::setPosxsd);
    connect(tspbh, &QLineEdit::textChanged, this, &TF_Posxs_Th::tspbhChange);
    connect(btnDel, &QPushButton::clicked, this, &TF_Posxs_Th::btnDelClick);
    connect(btnSl, &QPushButton::clicked, this, &TF_Posxs_Th::btnSlClick);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnImport, &QPushButton::clicked, this, &TF_Posxs_Th::btnImportClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_Th::btnExitClick);
    connect(btnOk2, &QPushButton::clicked, this, &TF_Posxs_Th::btnOk2Click);
    connect(btnExit2, &QPushButton::clicked, this, &TF_Posxs_Th::btnExit2Click);
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

TF_Posxs_Th::~TF_Posxs_Th() = default;

// The activated_ guard makes FormActivate run on the first show only. After a posted return,
// btnOkClick calls FormActivate directly to start the next one.
void TF_Posxs_Th::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

// Starts a fresh return: the loaded sale is cleared, startReturn hands out a return number for the
// current user, and the grid is read under that number. If startReturn fails, the error is
// reported and number_ keeps its previous value, which is still shown and read.
void TF_Posxs_Th::FormActivate()
{
    applyFontSize(this);
    // With sale_ empty, memberSn is empty, so no stored-value refund is offered until a member's
    // sale is loaded.
    sale_ = LoadedSale();
    try {
        number_ = startReturn(session().curUserName);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    gldjh->setText(number_);
    txsdh->clear();
    tspbh->clear();
    hy_bh->clear();
    pos_xsrq->clear();
    RzPanel_Sl->hide();
    openGridViewData();
    centreOnOwner(this);
    txsdh->setFocus();
}

// Reinstalls the formatters on every call, so the current money and quantity formats take effect
// on each reload. A failed read leaves an empty grid rather than stale rows. The filter is then
// reapplied, because rows read afresh carry no hidden state.
void TF_Posxs_Th::openGridViewData()
{
    const NumberFormat money = moneyColumnFormat();
    const NumberFormat qty = qtyColumnFormat();
    for (const char* field : {"th_dj", "th_zje"})
        Q_Posth->setFormatter(QLatin1String(field), [money](double v) { return shown(money, v); });
    for (const char* field : {"th_zhje", "th_sl"})
        Q_Posth->setFormatter(QLatin1String(field), [qty](double v) { return shown(qty, v); });
    try {
        Q_Posth->readAll();
    } catch (const std::exception& e) {
        Q_Posth->clear();
        reportUncaught(e);
    }
    updateFooter();
    if (Q_Posth->rowCount() > 0)
        cxGridView->setCurrentIndex(Q_Posth->index(0, 0));
    tspbhChange();
}

// Rereads one line after it was edited or deleted. A negative row, or a failed read, skips the
// filter and selection steps. The footer is recomputed either way, so its totals follow the
// change.
void TF_Posxs_Th::lineChanged(qint64 id)
{
    int row = -1;
    try {
        row = Q_Posth->readLine(id);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    if (row >= 0) {
        filterRow(row);
        cxGridView->setCurrentIndex(Q_Posth->index(row, 0));
    }
    updateFooter();
}

void TF_Posxs_Th::updateFooter()
{
    const NumberFormat qtyFooter = qtyFooterFormat();
    const auto sum = [this](const char* field) { return roundTo(Q_Posth->sum(QLatin1String(field)), 8); };
    cxGridFooter->setText(
        listFooter(Q_Posth->rowCount(), {{QStringLiteral("销售数量："), shown(qtyFooter, sum("th_zhje"))},
                                         {QStringLiteral("退货数量："), shown(qtyFooter, sum("th_sl"))},
                                         {QStringLiteral("总金额："), shown(amountFooterFormat(), sum("th_zje"))}}));
}

// Loads the sale typed into txsdh into the current return. On a refusal, the sale fields are
// cleared only when loadSale asks for it; otherwise the typed number stays so it can be corrected.
// On success, number_ must be updated before openGridViewData, because the grid's reader fetches
// rows under number_ and loading may hand out a different return number.
void TF_Posxs_Th::setPosxsd()
{
    SaleLoad load;
    try {
        load = loadSale(number_, txsdh->text(), session().curUserName);
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    if (!load.refusal.isEmpty()) {
        showNotice(this, load.refusal);
        if (load.clearSaleFields) {
            txsdh->clear();
            pos_xsrq->clear();
            hy_bh->clear();
            txsdh->setFocus();
        }
        return;
    }
    sale_ = load.sale;
    number_ = load.returnNumber;
    gldjh->setText(number_);
    hy_bh->setText(sale_.memberNumber);
    pos_xsrq->setText(sale_.saleTime);
    openGridViewData();
    cxGridView->setFocus();
}

void TF_Posxs_Th::tspbhChange()
{
    for (int row = 0; row < Q_Posth->rowCount(); ++row)
        filterRow(row);
}

// An empty key shows every row. Otherwise the row stays visible when any of g_jm, g_name, g_sn or
// gg_name contains the key, ignoring case; for example, key "ab" keeps a row whose g_jm is "ABC".
// g_jm is read from the model even though it is not a grid column.
void TF_Posxs_Th::filterRow(int row)
{
    const QString key = tspbh->text().trimmed();
    bool match = key.isEmpty();
    for (const char* field : {"g_jm", "g_name", "g_sn", "gg_name"})
        match = match || valueText(Q_Posth->value(row, QLatin1String(field))).contains(key, Qt::CaseInsensitive);
    cxGridView->setRowHidden(row, !match);
}

// A current row that the filter hides counts as no row. Delete and quantity then never act on a
// line the cashier cannot see.
int TF_Posxs_Th::focusedRow() const
{
    const int row = cxGridView->currentIndex().row();
    if (row >= 0 && row < Q_Posth->rowCount() && !cxGridView->isRowHidden(row))
        return row;
    return -1;
}

// 0 stands for "no line", so callers treat a zero id as nothing to act on.
qint64 TF_Posxs_Th::focusedLineId() const
{
    const int row = focusedRow();
    return row < 0 ? 0 : Q_Posth->idOf(row);
}

// Opens the quantity panel for the visible current line, showing its return quantity th_sl as both
// the old and the new value. The new value is selected, so typing replaces it.
void TF_Posxs_Th::btnSlClick()
{
    const int row = focusedRow();
    if (row < 0)
        return;
    const QString quantity = numText(roundTo(numOf(Q_Posth->value(row, QStringLiteral("th_sl"))), 8));
    g_name->setText(valueText(Q_Posth->value(row, QStringLiteral("g_name"))));
    pos_sl->setText(quantity);
    txsl->setText(quantity);
    RzPanel_Sl->move((width() - RzPanel_Sl->width()) / 2, (height() - RzPanel_Sl->height()) / 2);
    RzPanel_Sl->show();
    RzPanel_Sl->raise();
    txsl->setFocus();
    txsl->selectAll();
}

// Applies the quantity to the line that is current when OK is pressed. On a TillError its message
// is shown and the panel stays open with the text selected for retyping. On any other error the
// panel also stays open. On success only that line is reread.
void TF_Posxs_Th::btnOk2Click()
{
    const qint64 id = focusedLineId();
    if (id == 0)
        return;
    try {
        setLineQuantity(number_, session().curUserName, id, toNum(txsl->text()));
    } catch (const TillError& e) {
        showNotice(this, e.message());
        txsl->setFocus();
        txsl->selectAll();
        return;
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    lineChanged(id);
    RzPanel_Sl->hide();
    cxGridView->setFocus();
}

void TF_Posxs_Th::btnExit2Click()
{
    RzPanel_Sl->hide();
    cxGridView->setFocus();
}

// After a Yes answer, the stored line is deleted. The line is reread even when deletion failed, so
// the grid shows what is actually stored.
void TF_Posxs_Th::btnDelClick()
{
    const qint64 id = focusedLineId();
    if (id == 0)
        return;
    if (!askYesNo(this, QString::fromUtf8(kMsgDeleteLine)))
        return;
    try {
        deleteReturnLine(number_, session().curUserName, id);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    lineChanged(id);
}

// Confirms the return. planRefund gives the refund amount and the sale's number, refundRoom gives
// what each tender of that sale can still give back, and the refund dialog presets from both. The
// stored value is offered only when the loaded sale has a member. Cancelling changes nothing. A
// failed confirmReturn reloads the grid from what is stored. Success records the number, prints if
// asked, and starts a new return through FormActivate.
bool TF_Posxs_Th::btnOkClick()
{
    if (Q_Posth->rowCount() == 0)
        return false;
    const QString op = session().curUserName;
    RefundPlan plan;
    RefundRoom room;
    try {
        plan = planRefund(number_, op);
        room = refundRoom(plan.saleNumber);
    } catch (const std::exception& e) {
        reportUncaught(e);
        return false;
    }
    // The dialog is created once per return and reused across cancelled confirmations. prepare
    // refills it with the current plan each time.
    if (!thje_)
        thje_ = std::make_unique<TF_Posxs_Thje>(this);
    thje_->prepare(plan.refund, !sale_.memberSn.isEmpty(), room.left);
    if (thje_->exec() != QDialog::Accepted)
        return false; // the rows and the dialog stay for the next confirmation

    ReturnConfirmation c;
    c.returnNumber = number_;
    c.operatorName = op;
    c.sale = sale_;
    c.tenders = thje_->form().tenders;
    c.note = thje_->note();
    c.printReceipt = thje_->printReceipt();
    // supervisor_ is the name set through setAuthorizedBy by openCustomerReturn. returnTime is
    // left empty, which confirmReturn treats as now.
    c.supervisor = supervisor_;
    c.cashAboveSaleAccepted = thje_->cashAboveSaleAccepted();
    PostedReturn posted;
    try {
        posted = confirmReturn(c);
    } catch (const std::exception& e) {
        // Nothing was stored: the rows wait to be confirmed again.
        reportUncaught(e);
        openGridViewData();
        return false;
    }
    // The return may be stored under a different number than number_ when another till took the
    // old one. The posted number is therefore the one recorded and printed.
    posted_ << posted.returnNumber;
    // After the commit: a receipt that fails is shown, the return stays posted.
    if (posted.printReceipt)
        printReceipt(this, posted.returnNumber, 1);
    thje_.reset();
    FormActivate();
    return true;
}

void TF_Posxs_Th::btnImportClick()
{
    // A chosen sale number is put into txsdh and loaded exactly as if it had been typed and
    // confirmed with Enter.
    TF_Posxs_ThImport search(this);
    if (search.exec() != QDialog::Accepted || search.selection().isEmpty())
        return;
    txsdh->setText(search.selection());
    setPosxsd();
}

void TF_Posxs_Th::btnExitClick()
{
    reject();
}

// Every way of closing the window passes through here, including Esc handled by QDialog and the
// Exit button. With rows present, Yes runs the confirmation, No discards the stored rows of this
// return, and Cancel keeps the window open. Without rows it simply closes.
void TF_Posxs_Th::reject()
{
    if (Q_Posth->rowCount() > 0) {
        switch (askYesNoCancel(this, QString::fromUtf8(kMsgCloseWithLines))) {
        case Answer::Yes:
            btnOkClick();
            break;
        case Answer::No:
            try {
                discardReturn(number_, session().curUserName);
            } catch (const std::exception& e) {
                reportUncaught(e);
            }
            break;
        default:
            return;
        }
    }
    thje_.reset();
    QDialog::reject();
}

// Returning true marks the key as handled; false lets it go on to the focused widget.
bool TF_Posxs_Th::FormKeyDown(QKeyEvent* event)
{
    const int k = event->key();
    if (RzPanel_Sl->isVisible()) {
        // While the quantity panel is open only its two keys act; typing goes to the quantity.
        if (k == Qt::Key_F7) {
            btnOk2Click();
            return true;
        }
        if (k == Qt::Key_Escape) {
            btnExit2Click();
            return true;
        }
        // While the panel is open, other function keys and Enter are swallowed so they cannot
        // trigger window actions. Every other key returns false and reaches the quantity box.
        return (k >= Qt::Key_F1 && k <= Qt::Key_F35) || isEnterKey(event);
    }
    switch (k) {
    case Qt::Key_F2:
        tspbh->setFocus();
        tspbh->selectAll();
        return true;
    case Qt::Key_F3:
        btnDelClick();
        return true;
    case Qt::Key_F4:
        btnSlClick();
        return true;
    case Qt::Key_F5:
        btnOkClick();
        return true;
    case Qt::Key_F8:
        btnImportClick();
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    default:
        return false;
    }
}

// A supervisor must authorize before the window opens; an empty name means no authorization was
// given and nothing opens. The name becomes the return head's checker through the confirmation.
void openCustomerReturn(QWidget* parent)
{
    const QString supervisor = TF_Posxs_Login::authorize(parent, QStringLiteral("退货-柜长授权"));
    if (supervisor.isEmpty())
        return;
    TF_Posxs_Th window(parent);
    window.setAuthorizedBy(supervisor);
    window.exec();
}

} // namespace till
