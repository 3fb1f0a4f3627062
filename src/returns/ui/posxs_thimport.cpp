// The sale search of the return window: documents by date range and key, their lines, pick, quick ranges and export.
#include "returns/ui/posxs_thimport.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/textboxes.h"
#include "core/ui/tillapplication.h"
#include "database/params.h"
#include "returns/returnentry.h"
#include "widgets/displayformat.h"
#include "widgets/ui/listgrid.h"

namespace till {

namespace {

// Money columns show the money pattern and sum with the amount footer; the quantity kind takes
// the quantity pattern and footer.
constexpr int kMoney = 1;
constexpr int kQty = 2;

// Each entry holds a caption, a query field and a column kind. fillListGrid returns its sums keyed
// by these field names, and footerSums looks them up by the same name.
const ListColumn kHeadColumns[] = {{"销售日期", "pos_xsrq", 0},   {"单据号", "gl_djh", 0},
                                   {"总金额", "pos_sfje", kQty},  {"现金", "pos_xj", kMoney},
                                   {"储值卡", "pos_czk", kMoney}, {"银行卡", "pos_yhk", kMoney},
                                   {"微信", "pos_wxje", kQty},    {"支付宝", "pos_zfbje", kQty},
                                   {"会员卡号", "hy_bh", 0},      {"会员名称", "hy_name", 0}};
// setList reads the quantity and amount sums of the lines by the fields pos_sl and pos_zje of this
// table.
const ListColumn kLineColumns[] = {{"单据号", "gl_djh", 0},    {"商品编号", "g_sn", 0},   {"商品名称", "g_name", 0},
                                   {"单价", "pos_dj", kMoney}, {"数量", "pos_sl", kQty},  {"总金额", "pos_zje", kMoney},
                                   {"单位", "dw_name", 0},     {"规格型号", "gg_name", 0}};
// These indexes point into the arrays above. Column 1 of the heads is gl_djh, which becomes the
// current cell and is where currentKey reads the document number.
constexpr int kHeadNumber = 1; // the document number's column
// Column 2 of the heads and columns 3 and 5 of the lines are the amount columns hidden without the
// amount right. Reordering the arrays without updating these indexes would hide the wrong columns.
constexpr int kHeadAmount = 2;
constexpr int kLinePrice = 3;
constexpr int kLineAmount = 5;

// Gives the cell text for fillListGrid. Any kind other than kMoney takes the quantity pattern, and
// an invalid format falls back to the plain number rounded to 8 decimals.
QString columnText(int kind, double v)
{
    const NumberFormat f = kind == kMoney ? moneyColumnFormat() : qtyColumnFormat();
    return f.valid ? f.text(v) : numText(roundTo(v, 8));
}

// Works like columnText but with the footer patterns, so a footer can show a different precision
// from its cells.
QString footerText(int kind, double v)
{
    const NumberFormat f = kind == kMoney ? amountFooterFormat() : qtyFooterFormat();
    return f.valid ? f.text(v) : numText(roundTo(v, 8));
}

// The sums of the grid's number columns that are shown, in column order, each under its caption.
QList<FooterSum> footerSums(const QTableWidget* grid, std::span<const ListColumn> columns,
                            const QMap<QString, double>& sums)
{
    QList<FooterSum> out;
    // Text columns (kind 0) and hidden columns are skipped, so a hidden amount column shows no sum
    // either. The caption 现金, for example, becomes "现金：" followed by its rounded sum.
    for (size_t c = 0; c < columns.size(); ++c)
        if (columns[c].kind != 0 && !grid->isColumnHidden(int(c)))
            out << FooterSum{QString::fromUtf8(columns[c].caption) + QStringLiteral("："),
                             footerText(columns[c].kind, roundTo(sums.value(QLatin1String(columns[c].field)), 8))};
    return out;
}

// Creates a parented push button with an object name, so the dialog owns it.
QPushButton* button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Builds the widgets, the layouts and the connections. Dates, column rights and the first search
// wait for FormActivate at the first show.
TF_Posxs_ThImport::TF_Posxs_ThImport(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint)
{
    setWindowTitle(QStringLiteral("POS销售信息"));
    setObjectName(QStringLiteral("TF_Posxs_ThImport"));
    tdate1 = listDateEdit(this, "tdate1");
    tdate2 = listDateEdit(this, "tdate2");
    btnMenu = button(this, QStringLiteral("▼"), "btnMenu");
    tkey = new QLineEdit(this);
    tkey->setObjectName(QStringLiteral("tkey"));
    tkey->setValidator(new RefusedCharsValidator(tkey));
    searchBox(tkey);
    btnSearch = button(this, QStringLiteral("查询(F2)"), "btnSearch");
    btn_OK3 = button(this, QStringLiteral("确定(F5)"), "btn_OK3");
    btn_Export = button(this, QStringLiteral("导出"), "btn_Export");
    btnExit = button(this, QStringLiteral("退出(Esc)"), "btnExit");
    clickOnlyButtons({btnMenu, btnSearch, btn_OK3, btn_Export, btnExit});

    PopupMenu_Date = new QMenu(this);
    PopupMenu_Date->setObjectName(QStringLiteral("PopupMenu_Date"));
    // Each quick range in the menu sets both dates and searches at once through setRange.
    addDateShortcuts(PopupMenu_Date, [this](const DateRange& r) { setRange(r.from, r.to); });

    cxGrid11 = listGrid(this, "cxGrid11", kHeadColumns);
    cxGrid11Footer = new QLabel(this);
    RzPanel_Bott1 = new QWidget(this);
    RzPanel_Bott1->setObjectName(QStringLiteral("RzPanel_Bott1"));
    ghsname = new QLabel(RzPanel_Bott1);
    ghsname->setObjectName(QStringLiteral("ghsname"));
    cxGrid12 = listGrid(RzPanel_Bott1, "cxGrid12", kLineColumns);
    cxGrid12Footer = new QLabel(RzPanel_Bott1);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("销售日期："), this));
    top->addWidget(tdate1);
    top->addWidget(new QLabel(QStringLiteral("至"), this));
    top->addWidget(tdate2);
    top->addWidget(btnMenu);
    top->addWidget(new QLabel(QStringLiteral("请输入单据号/会员编号或姓名查询："), this));
    top->addWidget(tkey, 1);
    top->addWidget(btnSearch);
    top->addWidget(btn_OK3);
    top->addWidget(btn_Export);
    top->addWidget(btnExit);
    auto* bottom = new QVBoxLayout(RzPanel_Bott1);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(ghsname);
    bottom->addWidget(cxGrid12, 1);
    bottom->addWidget(cxGrid12Footer);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(cxGrid11, 1);
    all->addWidget(cxGrid11Footer);
    all->addWidget(RzPanel_Bott1);
    resize(1000, 640);

    // The date menu opens 26 pixels below the top of its button.
    connect(btnMenu, &QPushButton::clicked, this,
            [this] { PopupMenu_Date->popup(btnMenu->mapToGlobal(QPoint(0, 26))); });
    connect(btnSearch, &QPushButton::clicked, this, &TF_Posxs_ThImport::btnSearchClick);
    connect(btn_OK3, &QPushButton::clicked, this, &TF_Posxs_ThImport::btn_OK3Click);
    connect(btn_Export, &QPushButton::clicked, this, &TF_Posxs_ThImport::btn_ExportClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Posxs_ThImport::btnExitClick);
    // Moving in the document list reloads the lines, so the detail grid always shows the current
    // document.
    connect(cxGrid11, &QTableWidget::currentCellChanged, this, [this] { setList(); });
    connect(cxGrid11, &QTableWidget::cellDoubleClicked, this, [this] { btn_OK3Click(); });
    // Keys go to FormKeyDown first. Its answer of true keeps a handled key from the focused
    // widget.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Posxs_ThImport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // activated_ limits FormActivate to the first show, so showing the dialog again keeps its
    // dates, key and results.
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TF_Posxs_ThImport::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The bottom panel's height depends on the window height, so it is recomputed on every resize.
    layoutBottom();
}

void TF_Posxs_ThImport::layoutBottom()
{
    // The detail panel keeps 245 pixels on a small window and half of what is left on a tall one.
    const int h = height() <= 650 ? 245 : (height() - 260) / 2;
    RzPanel_Bott1->setFixedHeight(h);
    // The lines grid leaves 36 pixels of the panel for the number label and the footer, and never
    // goes below 0. A height of 800 gives a panel of (800-260)/2 = 270 and a grid of 234; a height
    // of 600 gives 245 and 209.
    cxGrid12->setFixedHeight(std::max(0, h - 36));
}

void TF_Posxs_ThImport::FormActivate()
{
    applyFontSize(this);
    const QDate today = Clock::today();
    // The default range runs from the first day of the current month to today.
    tdate1->setDate(QDate(today.year(), today.month(), 1));
    tdate2->setDate(today);
    tkey->clear();
    // Amounts are shown only to operators allowed to see them.
    const bool amounts = params().showAmountsRight;
    // The columns are hidden before the first search, so the first footers already leave out the
    // hidden sums.
    cxGrid11->setColumnHidden(kHeadAmount, !amounts);
    cxGrid12->setColumnHidden(kLinePrice, !amounts);
    cxGrid12->setColumnHidden(kLineAmount, !amounts);
    centreOnOwner(this);
    layoutBottom();
    // The list is filled before the dialog is used, and the focus goes to the key box for typing.
    btnSearchClick();
    tkey->setFocus();
}

void TF_Posxs_ThImport::setRange(const QDate& from, const QDate& to)
{
    tdate1->setDate(from);
    tdate2->setDate(to);
    btnSearchClick();
}

void TF_Posxs_ThImport::btnSearchClick()
{
    // heads_ is cleared before the query, so after a failed search btn_ExportClick finds no rows
    // and exports nothing.
    heads_.clear();
    try {
        heads_ = searchSales({tdate1->date(), tdate2->date(), tkey->text()});
        const auto sums = fillListGrid(cxGrid11, heads_, kHeadColumns, columnText);
        cxGrid11Footer->setText(listFooter(cxGrid11->rowCount(), footerSums(cxGrid11, kHeadColumns, sums)));
    } catch (const std::exception& e) {
        // On a failure the error is reported, and the current cell and the lines are left
        // untouched.
        reportUncaught(e);
        return;
    }
    // Row 0 becomes current on the document number column, which is the cell currentDocument
    // reads.
    if (cxGrid11->rowCount() > 0)
        cxGrid11->setCurrentCell(0, kHeadNumber);
    // setList is also called directly, so the lines refresh even when the current cell did not
    // change, for instance when row 0 was already current.
    setList();
}

QString TF_Posxs_ThImport::currentDocument() const
{
    return currentKey(cxGrid11, kHeadNumber);
}

void TF_Posxs_ThImport::setList()
{
    const QString doc = currentDocument();
    // The lines are emptied first, so a failed load or a missing document leaves none on screen.
    cxGrid12->setRowCount(0);
    if (doc.isEmpty()) {
        ghsname->clear();
        cxGrid12Footer->clear();
        return;
    }
    ghsname->setText(doc);
    try {
        const auto sums = fillListGrid(cxGrid12, saleSearchLines(doc), kLineColumns, columnText);
        // The quantity sum is always shown. The amount sum appears only while the amount column is
        // visible, following the same right as FormActivate.
        QList<FooterSum> texts{
            {QStringLiteral("数量："), footerText(kQty, roundTo(sums.value(QStringLiteral("pos_sl")), 8))}};
        if (!cxGrid12->isColumnHidden(kLineAmount))
            texts << FooterSum{QStringLiteral("总金额："),
                               footerText(kMoney, roundTo(sums.value(QStringLiteral("pos_zje")), 8))};
        cxGrid12Footer->setText(listFooter(cxGrid12->rowCount(), texts));
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
}

void TF_Posxs_ThImport::btn_OK3Click()
{
    // Without a current document, F5 or a double click does nothing and the dialog stays open.
    const QString doc = currentDocument();
    if (doc.isEmpty())
        return;
    // The number is stored before accept(), so the caller can read selection() once exec()
    // returns.
    selection_ = doc;
    accept();
}

void TF_Posxs_ThImport::btn_ExportClick()
{
    if (heads_.isEmpty())
        return;
    // The head list as shown: its visible columns, every row, the footer's sums.
    QList<int> shown;
    // Only the visible columns go into the sheet, so the amounts stay out for operators without
    // the right.
    for (int c = 0; c < cxGrid11->columnCount(); ++c)
        if (!cxGrid11->isColumnHidden(c))
            shown << c;
    exportSheet(this, listSheet(heads_, kHeadColumns, shown, QStringLiteral("记录数：%1").arg(heads_.size())),
                SheetFormats::XlsxOrXls);
}

void TF_Posxs_ThImport::btnExitClick()
{
    reject();
}

bool TF_Posxs_ThImport::FormKeyDown(QKeyEvent* event)
{
    // The arrows are taken over only while the key box has the focus and the list has rows;
    // elsewhere the focused widget handles them.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && focusWidget() == tkey &&
        cxGrid11->rowCount() > 0) {
        // The arrows choose the sale while the key box keeps the focus, so F5 takes the one chosen.
        const int row =
            std::clamp(currentListRow(cxGrid11) + (event->key() == Qt::Key_Up ? -1 : 1), 0, cxGrid11->rowCount() - 1);
        cxGrid11->setCurrentCell(row, kHeadNumber);
        return true;
    }
    // Any other key returns false and goes on to the focused widget.
    switch (event->key()) {
    case Qt::Key_F2:
        btnSearchClick();
        return true;
    case Qt::Key_F5:
        btn_OK3Click();
        return true;
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    default:
        return false;
    }
}

} // namespace till
