// The recall dialog: searches held orders, shows the lines of one, recalls, deletes and prints them.
#include "pos/ui/posxs_jg.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "core/ui/tillapplication.h"
#include "report/ui/reportprint.h"
#include "widgets/displayformat.h"
#include "widgets/ui/listgrid.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// How a column shows its value; plain text columns are kind 0 of the list grids.
enum Shown { Plain = 0, Qty, Money, Rate };

// Each entry gives a caption, the field name, and the kind shownText uses to format the value.
const ListColumn kListColumns[] = {{"单据编号", "gl_djh", Plain}, {"挂单日期", "pos_xsrq", Plain},
                                   {"会员编号", "hybh", Plain},   {"会员姓名", "hyname", Plain},
                                   {"应付金额", "pos_yfje", Qty}, {"操作员", "a_name", Plain}};
// The field names pos_sl and pos_zje are also the keys setDjList reads the footer totals by.
const ListColumn kDetailColumns[] = {
    {"商品编号", "g_sn", Plain}, {"商品名称", "g_name", Plain}, {"单价", "pos_dj", Qty},   {"折扣", "pos_dzl", Rate},
    {"折后单价", "dhdj", Qty},   {"数量", "pos_sl", Qty},       {"金额", "pos_zje", Money}};

// The rate kind uses a fixed two-decimal pattern, and the Qty and Money kinds use the configured
// column formats. Any value without a valid format is rounded to 8 decimals and shown as a plain
// number.
QString shownText(int shown, double v)
{
    NumberFormat f;
    if (shown == Qty)
        f = qtyColumnFormat();
    else if (shown == Money)
        f = moneyColumnFormat();
    else if (shown == Rate)
        return formatNumber(QStringLiteral("0.00;0.00"), v);
    return f.valid ? f.text(v) : numText(roundTo(v, 8));
}

// Footer totals use the same fallback to 8 decimals when the footer format is not valid.
QString footerText(const NumberFormat& f, double v)
{
    return f.valid ? f.text(v) : numText(roundTo(v, 8));
}

// fillListGrid answers the column sums keyed by field name; the footers read their totals from
// these.
QMap<QString, double> fill(QTableWidget* g, const TextRows& rows, std::span<const ListColumn> columns)
{
    return fillListGrid(g, rows, columns, shownText);
}

} // namespace

TF_Posxs_Jg::TF_Posxs_Jg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("解挂"));
    setObjectName(QStringLiteral("TF_Posxs_Jg"));
    // Both date edits accept dates from 2000-01-01 onwards.
    auto dateEdit = [this](const char* name) {
        QDateEdit* d = listDateEdit(this, name);
        d->setDateRange(QDate(2000, 1, 1), QDate(9999, 12, 31));
        return d;
    };
    tdate1 = dateEdit("tdate1");
    tdate2 = dateEdit("tdate2");

    PopupMenu_Date = new QMenu(this);
    // A date shortcut sets both ends of the range and searches at once, through setRange.
    addDateShortcuts(PopupMenu_Date, [this](const DateRange& r) { setRange(r); });
    btnMenu = new QToolButton(this);
    btnMenu->setObjectName(QStringLiteral("btnMenu"));
    btnMenu->setArrowType(Qt::DownArrow);
    btnMenu->setMenu(PopupMenu_Date);
    btnMenu->setPopupMode(QToolButton::InstantPopup);
    // NoFocus keeps the date-menu button out of the tab chain.
    btnMenu->setFocusPolicy(Qt::NoFocus);

    tkey = new QLineEdit(this);
    tkey->setObjectName(QStringLiteral("tkey"));
    tkey->setToolTip(QStringLiteral("回车键开始查询"));
    tkey->setPlaceholderText(QStringLiteral("回车键开始查询"));
    tkey->setValidator(new RefusedCharsValidator(tkey));
    searchBox(tkey);
    btnSearch2 = new QPushButton(QStringLiteral("查询(F2)"), this);
    btnSearch2->setObjectName(QStringLiteral("btnSearch2"));

    btnSave = new QPushButton(QStringLiteral("解挂F5"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btn_Modi = new QToolButton(this);
    btn_Modi->setObjectName(QStringLiteral("btn_Modi"));
    btn_Modi->setText(QStringLiteral("打印"));
    auto* printMenu = new QMenu(btn_Modi);
    connect(printMenu->addAction(QStringLiteral("汇总表(&Y)")), &QAction::triggered, this,
            &TF_Posxs_Jg::btnPrinHzClick);
    connect(printMenu->addAction(QStringLiteral("明细表(&Z)")), &QAction::triggered, this,
            &TF_Posxs_Jg::btnPrinMxClick);
    btn_Modi->setMenu(printMenu);
    btn_Modi->setPopupMode(QToolButton::InstantPopup);
    btnDel = new QPushButton(QStringLiteral("删除F3"), this);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    btnExit = new QPushButton(QStringLiteral("退出Esc"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    clickOnlyButtons({btnSearch2, btnSave, btnDel, btnExit});

    cxGrid = listGrid(this, "cxGrid", kListColumns);
    cxGridFooter = new QLabel(this);
    Label1 = new QLabel(QStringLiteral("单据的详细信息"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cxGrid1 = listGrid(this, "cxGrid1", kDetailColumns);
    cxGrid1Footer = new QLabel(this);

    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("查询时间："), this));
    filter->addWidget(tdate1);
    filter->addWidget(new QLabel(QStringLiteral("至"), this));
    filter->addWidget(tdate2);
    filter->addWidget(btnMenu);
    filter->addSpacing(12);
    filter->addWidget(new QLabel(QStringLiteral("按会员编号或姓名查询："), this));
    filter->addWidget(tkey, 1);
    filter->addWidget(btnSearch2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addWidget(btn_Modi);
    buttons->addWidget(btnDel);
    buttons->addWidget(btnExit);
    buttons->addStretch();
    auto* all = new QVBoxLayout(this);
    all->addLayout(filter);
    all->addLayout(buttons);
    // The stretch factors 3 and 2 give the held list more height than the detail lines.
    all->addWidget(cxGrid, 3);
    all->addWidget(cxGridFooter);
    all->addWidget(Label1);
    all->addWidget(cxGrid1, 2);
    all->addWidget(cxGrid1Footer);
    resize(900, 620);

    connect(btnSearch2, &QPushButton::clicked, this, &TF_Posxs_Jg::btnSearch2Click);
    // tkeyKeyPress: Enter in the key box searches.
    connect(tkey, &QLineEdit::returnPressed, this, &TF_Posxs_Jg::btnSearch2Click);
    connect(btnSave, &QPushButton::clicked, this, &TF_Posxs_Jg::btnSaveClick);
    connect(btnDel, &QPushButton::clicked, this, &TF_Posxs_Jg::btnDelClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_Jg::btnExitClick);
    // cxGridViewCellClick: the lines follow the focused row.
    connect(cxGrid, &QTableWidget::currentCellChanged, this, [this] { setDjList(); });
    // The key preview sees keys before the child widgets, so F2, F3, F5 and Esc work from any
    // field.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Posxs_Jg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormActivate runs only on the first show; later shows keep the dates, the key and the lists.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TF_Posxs_Jg::FormActivate()
{
    applyFontSize(this);
    const QDate today = Clock::today();
    // Setting both dates to today makes the first search list today's held orders.
    tdate1->setDate(today);
    tdate2->setDate(today);
    centreOnOwner(this);
    btnSearch2Click();
}

void TF_Posxs_Jg::btnSearch2Click()
{
    try {
        // On failure the error is reported and the detail grid is left as it was.
        const auto sums = fill(cxGrid, heldList(tdate1->date(), tdate2->date(), tkey->text()), kListColumns);
        cxGridFooter->setText(listFooter(cxGrid->rowCount(),
                                         {{QStringLiteral("应付金额："),
                                           footerText(amountFooterFormat(), sums.value(QStringLiteral("pos_yfje")))}}));
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // setDjList is called directly so the details follow even when the current cell did not
    // change, and are cleared when the list is empty.
    if (cxGrid->rowCount() > 0)
        cxGrid->setCurrentCell(0, 0);
    setDjList();
}

QString TF_Posxs_Jg::currentDocument() const
{
    return currentKey(cxGrid);
}

void TF_Posxs_Jg::setDjList()
{
    const QString doc = currentDocument();
    // The old lines are cleared first, so a failed load leaves an empty detail grid rather than
    // the previous order's lines.
    cxGrid1->setRowCount(0);
    if (doc.isEmpty()) {
        Label1->setText(QStringLiteral("单据的详细信息"));
        cxGrid1Footer->clear();
        return;
    }
    Label1->setText(QStringLiteral("单据 ") + doc + QStringLiteral(" 的详细信息"));
    try {
        const auto sums = fill(cxGrid1, heldLines(doc), kDetailColumns);
        cxGrid1Footer->setText(listFooter(
            cxGrid1->rowCount(),
            {{QStringLiteral("数量："), footerText(qtyFooterFormat(), sums.value(QStringLiteral("pos_sl")))},
             {QStringLiteral("金额："), footerText(amountFooterFormat(), sums.value(QStringLiteral("pos_zje")))}}));
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
}

void TF_Posxs_Jg::btnSaveClick()
{
    const QString doc = currentDocument();
    if (doc.isEmpty())
        return;
    try {
        // The recall is made in the current user's name. On success the result stays in recalled_
        // and the dialog is accepted.
        recalled_ = recallHeldSale(doc, session().curUserName);
    } catch (const std::exception& e) {
        // Recalled or deleted at another till meanwhile: the list shows what is left.
        if (reportUncaught(e)) {
            reject();
            return;
        }
        btnSearch2Click();
        return;
    }
    accept();
}

void TF_Posxs_Jg::btnDelClick()
{
    const QString doc = currentDocument();
    if (doc.isEmpty())
        return;
    // Deleting needs a yes; any other answer leaves the order and the lists as they were.
    if (!askYesNo(this, QString::fromUtf8(kAskDeleteHeld)))
        return;
    try {
        deleteHeldSale(doc);
    } catch (const std::exception& e) {
        // A failure handled like a recall either closes the dialog or falls through to the refresh
        // that also follows a successful delete.
        if (reportUncaught(e)) {
            reject();
            return;
        }
    }
    btnSearch2Click();
}

void TF_Posxs_Jg::print(HeldReport kind)
{
    try {
        // Both reports use the list's dates and key plus the focused order, which is empty when no
        // row is current.
        previewReport(this, heldReport(kind, tdate1->date(), tdate2->date(), tkey->text(), currentDocument()));
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
}

void TF_Posxs_Jg::btnPrinHzClick()
{
    print(HeldReport::Summary);
}

void TF_Posxs_Jg::btnPrinMxClick()
{
    print(HeldReport::Detail);
}

void TF_Posxs_Jg::btnExitClick()
{
    reject();
}

void TF_Posxs_Jg::setRange(const DateRange& r)
{
    tdate1->setDate(r.from);
    tdate2->setDate(r.to);
    btnSearch2Click();
}

bool TF_Posxs_Jg::FormKeyDown(QKeyEvent* event)
{
    // Only these four keys are consumed; any other key, such as Enter in tkey, goes on to the
    // focused widget.
    switch (event->key()) {
    case Qt::Key_F5:
        btnSaveClick();
        return true;
    case Qt::Key_F3:
        btnDelClick();
        return true;
    case Qt::Key_F2:
        btnSearch2Click();
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    default:
        return false;
    }
}

} // namespace till
