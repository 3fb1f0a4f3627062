// The cashier detail dialog: the list per goods with count and sums, a preview of its print, and the export.
#include "shift/ui/posxs_syymx.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/tillapplication.h"
#include "report/ui/reportprint.h"
#include "widgets/displayformat.h"
#include "widgets/receipt.h"
#include "widgets/ui/listgrid.h"

namespace till {

namespace {

// Quantities and amounts show in the till's column patterns.
enum Shown { Plain = 0, Qty, Money };

// The third value in each entry is the kind that btnSearchClick's formatting callback receives:
// Qty picks the quantity column format, any other kind the money column format.
const ListColumn kColumns[] = {
    {"商品编号", "g_sn", Plain}, {"商品名称", "gname", Plain}, {"商品数量", "sl", Qty}, {"商品金额", "zje", Money}};

// A format is invalid when its decimal count was outside 0..8, so the value falls back to
// numText's plain form instead of an empty or wrong pattern.
QString shown(const NumberFormat& f, double v)
{
    return f.valid ? f.text(v) : numText(v);
}

} // namespace

TF_Posxs_Syymx::TF_Posxs_Syymx(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The object names match the member names, so the widgets can be found by name.
    setObjectName(QStringLiteral("TF_Posxs_Syymx"));
    setWindowTitle(QStringLiteral("打印当前收银员“") + session().curUserName + QStringLiteral("”明细"));
    sdate = listDateEdit(this, "sdate");
    eDate = listDateEdit(this, "eDate");
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btnSearch = button(QStringLiteral("查询(F2)"), "btnSearch");
    btnPrinmx = button(QStringLiteral("打印明细(F3)"), "btnPrinmx");
    btn_Export = button(QStringLiteral("导出Excel(F4)"), "btn_Export");
    btnExit = button(QStringLiteral("退出(Esc)"), "btnExit");
    clickOnlyButtons({btnSearch, btnPrinmx, btn_Export, btnExit});
    cxGrid = listGrid(this, "cxGrid", kColumns);
    cxGridFooter = new QLabel(this);
    cxGridFooter->setObjectName(QStringLiteral("cxGridFooter"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("开始时间："), this));
    top->addWidget(sdate);
    top->addWidget(new QLabel(QStringLiteral("截止时间："), this));
    top->addWidget(eDate);
    top->addWidget(btnSearch);
    top->addStretch();
    top->addWidget(btnPrinmx);
    top->addWidget(btn_Export);
    top->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(cxGrid, 1);
    all->addWidget(cxGridFooter);
    all->addWidget(new QLabel(QStringLiteral("说明：查询的商品总金额不包括抹零金额"), this));
    resize(700, 500);

    connect(btnSearch, &QPushButton::clicked, this, &TF_Posxs_Syymx::btnSearchClick);
    connect(btnPrinmx, &QPushButton::clicked, this, &TF_Posxs_Syymx::btnPrinmxClick);
    connect(btn_Export, &QPushButton::clicked, this, &TF_Posxs_Syymx::btn_ExportClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_Syymx::btnExitClick);
    // KeyPreview sees keys before the focused widget does; FormKeyDown returning true keeps Esc,
    // F2, F3 and F4 from reaching the date edits or the grid.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

// activated_ makes FormActivate run on the first show only, so hiding and showing the dialog again
// keeps the user's dates and rows.
void TF_Posxs_Syymx::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

// Both dates start at today and a search runs at once, so the dialog opens already listing today's
// sales for the current cashier.
void TF_Posxs_Syymx::FormActivate()
{
    applyFontSize(this);
    centreOnOwner(this);
    sdate->setDate(Clock::today());
    eDate->setDate(Clock::today());
    btnSearchClick();
}

void TF_Posxs_Syymx::btnSearchClick()
{
    // Clearing first means a failed read leaves an empty list, not the previous result, and print
    // and export then see the same empty rows the grid shows.
    rows_.clear();
    try {
        rows_ = readCashierDetail(session().curUserName, sdate->date(), eDate->date());
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    const NumberFormat qty = qtyColumnFormat(), money = moneyColumnFormat();
    // fillListGrid fills the grid and returns sums keyed by field name; only "sl" and "zje" are
    // read from them.
    const auto sums =
        fillListGrid(cxGrid, rows_, kColumns, [&](int kind, double v) { return shown(kind == Qty ? qty : money, v); });
    // Rounding to 8 places strips floating-point noise from the summed values before the footer
    // formats them.
    const double sl = sums.value(QStringLiteral("sl")), zje = sums.value(QStringLiteral("zje"));
    cxGridFooter->setText(
        QStringLiteral("品种：%1　<span style=\"color:red\">%2　%3</span>")
            .arg(rows_.size())
            .arg(shown(qtyFooterFormat(), roundTo(sl, 8)), shown(amountFooterFormat(), roundTo(zje, 8))));
}

// The print is built from rows_ as the last search left them; it does not read the database again.
void TF_Posxs_Syymx::btnPrinmxClick()
{
    try {
        const FilledReport report = cashierDetailReport(rows_, session().curUserName, sdate->date(), eDate->date(),
                                                        readReceiptSettings().narrow);
        previewReport(this, report);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
}

void TF_Posxs_Syymx::btn_ExportClick()
{
    // With no rows there is nothing to export, so no file dialog opens.
    if (rows_.isEmpty())
        return;
    exportSheet(this, listSheet(rows_, kColumns, allColumns(kColumns), QStringLiteral("品种：%1").arg(rows_.size())),
                SheetFormats::XlsxOrXls);
}

void TF_Posxs_Syymx::btnExitClick()
{
    reject();
}

// Returns whether the key was handled; any key not listed returns false and reaches the focused
// widget as usual.
bool TF_Posxs_Syymx::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    case Qt::Key_F2:
        btnSearchClick();
        return true;
    case Qt::Key_F3:
        btnPrinmxClick();
        return true;
    case Qt::Key_F4:
        btn_ExportClick();
        return true;
    default:
        return false;
    }
}

// The dialog lives on the stack and exec blocks until it closes, so it is destroyed when the call
// returns.
void openCashierDetail(QWidget* parent)
{
    TF_Posxs_Syymx dialog(parent);
    dialog.exec();
}

} // namespace till
