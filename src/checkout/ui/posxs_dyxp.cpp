// The reprint dialog: searches stored POS documents by date, shows the lines of one, and prints its receipt again.
#include "checkout/ui/posxs_dyxp.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/tillapplication.h"
#include "widgets/displayformat.h"
#include "widgets/receipt.h"
#include "widgets/ui/listgrid.h"
#include "widgets/ui/printreceipt.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// How each number column shows its values: amounts in the decimals of the footer's sums, prices and
// quantities in their columns' formats, the discount rate as stored.
constexpr int kAmount = 1;
// Kinds 1 to 3 each pick a formatter in fill. Kind 0, used by the text columns, and kRate both
// fall to fill's default branch, which shows the value as numText of the value rounded to 8
// places.
constexpr int kPrice = 2;
constexpr int kQty = 3;
constexpr int kRate = 4;

// Each column gives a header, a row field and a kind. The footers read their sums by field name,
// so pos_yfje here, and pos_sl and pos_zje in the detail columns, must match the keys asked for
// below; an unknown key reads as 0.
const ListColumn kListColumns[] = {{"销售单号", "gl_djh", 0},         {"销售时间", "pos_xsrq", 0},
                                   {"会员编号", "hy_bh", 0},          {"会员姓名", "hy_name", 0},
                                   {"应付金额", "pos_yfje", kAmount}, {"操作员", "a_name", 0}};
const ListColumn kDetailColumns[] = {
    {"商品编号", "g_sn", 0},      {"商品名称", "g_name", 0}, {"单价", "pos_dj", kPrice},  {"折扣", "pos_dzl", kRate},
    {"折后单价", "dhdj", kPrice}, {"数量", "pos_sl", kQty},  {"金额", "pos_zje", kAmount}};

// The value goes through roundTo(v, 8) before formatting. A format that is not valid falls back to
// numText.
QString shown(const NumberFormat& f, double v)
{
    return f.valid ? f.text(roundTo(v, 8)) : numText(roundTo(v, 8));
}

// Footer sums in the configured decimals.
QString amountText(double v)
{
    // Amounts in the footer use the footer's amount format, not the column format that fill uses
    // for prices.
    return shown(amountFooterFormat(), v);
}
QString qtyText(double v)
{
    return shown(qtyFooterFormat(), v);
}

// The three formats are read once per fill and captured by reference. fillListGrid calls the
// lambda with each column's kind and value, and its returned map carries the sums the footers
// show.
QMap<QString, double> fill(QTableWidget* g, const TextRows& rows, std::span<const ListColumn> columns)
{
    const NumberFormat amount = amountFooterFormat();
    const NumberFormat price = moneyColumnFormat();
    const NumberFormat qty = qtyColumnFormat();
    return fillListGrid(g, rows, columns, [&](int kind, double v) {
        switch (kind) {
        case kAmount:
            return shown(amount, v);
        case kPrice:
            return shown(price, v);
        case kQty:
            return shown(qty, v);
        default:
            return numText(roundTo(v, 8));
        }
    });
}

} // namespace

TF_Posxs_Dyxp::TF_Posxs_Dyxp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("补打当天小票"));
    setObjectName(QStringLiteral("TF_Posxs_Dyxp"));
    tdate1 = listDateEdit(this, "tdate1");
    tdate2 = listDateEdit(this, "tdate2");
    btnSearch2 = new QPushButton(QStringLiteral("查询(F2)"), this);
    btnSearch2->setObjectName(QStringLiteral("btnSearch2"));
    btn_Prin = new QPushButton(QStringLiteral("打印F5"), this);
    btn_Prin->setObjectName(QStringLiteral("btn_Prin"));
    btnExit = new QPushButton(QStringLiteral("退出Esc"), this);
    btnExit->setObjectName(QStringLiteral("btnExit"));
    // Both grids are built from the column tables, so their headers and field order follow
    // kListColumns and kDetailColumns.
    clickOnlyButtons({btnSearch2, btn_Prin, btnExit});

    cxGrid = listGrid(this, "cxGrid", kListColumns);
    cxGridFooter = new QLabel(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cxGrid2 = listGrid(this, "cxGrid2", kDetailColumns);
    cxGrid2Footer = new QLabel(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("销售日期："), this));
    top->addWidget(tdate1);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(tdate2);
    top->addWidget(btnSearch2);
    top->addStretch();
    top->addWidget(btn_Prin);
    top->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(cxGrid, 3);
    all->addWidget(cxGridFooter);
    all->addWidget(Label1);
    all->addWidget(cxGrid2, 2);
    all->addWidget(cxGrid2Footer);
    resize(860, 600);

    connect(btnSearch2, &QPushButton::clicked, this, &TF_Posxs_Dyxp::btnSearch2Click);
    connect(btn_Prin, &QPushButton::clicked, this, &TF_Posxs_Dyxp::btn_PrinClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_Dyxp::btnExitClick);
    // cxGridViewCellClick and cxGridViewCellDblClick
    connect(cxGrid, &QTableWidget::currentCellChanged, this, [this] { setDjList(); });
    // A double click prints the document, as F5 and 打印F5 do.
    connect(cxGrid, &QTableWidget::cellDoubleClicked, this, [this] { btn_PrinClick(); });
    // FormKeyDown answers true only for F5 and Esc; any other key answers false.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Posxs_Dyxp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show. The flag lets FormActivate run only on the first, so a reshow
    // keeps the chosen dates and rows.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TF_Posxs_Dyxp::FormActivate()
{
    applyFontSize(this);
    const QDate today = Clock::now().date();
    tdate1->setDate(today);
    tdate2->setDate(today);
    centreOnOwner(this);
    // Both dates are set to today first, so the dialog opens on today's documents.
    btnSearch2Click();
}

void TF_Posxs_Dyxp::btnSearch2Click()
{
    try {
        // On an exception the error is reported and the method returns without choosing a row or
        // refreshing the lines.
        const auto sums = fill(cxGrid, reprintList(tdate1->date(), tdate2->date()), kListColumns);
        cxGridFooter->setText(listFooter(
            cxGrid->rowCount(), {{QStringLiteral("应付金额："), amountText(sums.value(QStringLiteral("pos_yfje")))}}));
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // Selecting row 0 may already fire currentCellChanged and so setDjList. The call below still
    // runs, so an empty list or an unchanged current cell also refreshes the lines.
    if (cxGrid->rowCount() > 0)
        cxGrid->setCurrentCell(0, 0);
    setDjList();
}

QString TF_Posxs_Dyxp::currentDocument() const
{
    return currentKey(cxGrid);
}

void TF_Posxs_Dyxp::setDjList()
{
    const QString doc = currentDocument();
    // The old lines go first, so an empty selection never leaves another document's lines on
    // screen.
    cxGrid2->setRowCount(0);
    if (doc.isEmpty()) {
        Label1->clear();
        cxGrid2Footer->clear();
        return;
    }
    Label1->setText(QStringLiteral("单据 ") + doc + QStringLiteral(" 的详细信息"));
    try {
        // The footer shows the sums of pos_sl and pos_zje over this document's lines.
        const auto sums = fill(cxGrid2, reprintLines(doc), kDetailColumns);
        cxGrid2Footer->setText(listFooter(
            cxGrid2->rowCount(), {{QStringLiteral("数量："), qtyText(sums.value(QStringLiteral("pos_sl")))},
                                  {QStringLiteral("金额："), amountText(sums.value(QStringLiteral("pos_zje")))}}));
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
}

void TF_Posxs_Dyxp::btn_PrinClick()
{
    const QString doc = currentDocument();
    // With no current row the document number is empty, and F5 or a double click does nothing.
    if (!doc.isEmpty())
        reprintReceipt(this, doc);
}

void TF_Posxs_Dyxp::btnExitClick()
{
    reject();
}

bool TF_Posxs_Dyxp::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_F5:
        btn_PrinClick();
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    default:
        return false;
    }
}

void openReprint(QWidget* parent)
{
    // The dialog lives on the stack: exec blocks until it closes, and it is destroyed on return.
    TF_Posxs_Dyxp dialog(parent);
    dialog.exec();
}

} // namespace till
