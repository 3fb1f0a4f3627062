// The import window: choose the file, see every row's check (refused rows in red with the reason), F5 writes it.
#include "imports/ui/spdr.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "database/lookups.h"
#include "shell/ui/posxs_login.h"
#include "widgets/ui/listgrid.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// When set, the chooser replaces the file dialog for every import window, since the static is
// shared. When empty, QFileDialog is used.
std::function<QString()>& fileChooser()
{
    static std::function<QString()> chooser;
    return chooser;
}

// Grid columns.
enum Column { ColRow, ColAction, ColKey, ColName, ColDetail, ColumnCount };

QString actionCaption(RowAction a, ImportKind kind)
{
    switch (a) {
    case RowAction::Add:
        return QStringLiteral("新增");
    case RowAction::Change:
        return QStringLiteral("修改");
    case RowAction::Same:
        return QStringLiteral("不变");
    case RowAction::Receive:
        // Receive is worded differently for deliveries than for stock imports.
        return kind == ImportKind::Delivery ? QStringLiteral("到货") : QStringLiteral("入库");
    case RowAction::Refuse:
        return QStringLiteral("拒绝");
    }
    return QString();
}

// Holds the wait cursor while a long file is read and written.
struct WaitCursor {
    // Override cursors stack, so pairing set and restore here keeps them balanced even when a
    // check or import throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

void TF_Spdr::setFileChooser(std::function<QString()> chooser)
{
    fileChooser() = std::move(chooser);
}

TF_Spdr::TF_Spdr(bool delivery, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), delivery_(delivery)
{
    setObjectName(QStringLiteral("TF_Spdr"));
    setWindowTitle(delivery ? QStringLiteral("到货入库") : QStringLiteral("商品导入"));
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    comKind = new QComboBox(this);
    comKind->setObjectName(QStringLiteral("comKind"));
    // A delivery window offers only the Delivery kind and locks the combo; otherwise three kinds
    // are offered.
    if (delivery) {
        comKind->addItem(kindCaption(ImportKind::Delivery), int(ImportKind::Delivery));
    } else {
        for (ImportKind k : {ImportKind::Goods, ImportKind::Members, ImportKind::Stock})
            comKind->addItem(kindCaption(k), int(k));
    }
    comKind->setEnabled(!delivery);
    tfile = new QLineEdit(this);
    tfile->setObjectName(QStringLiteral("tfile"));
    tfile->setPlaceholderText(QStringLiteral("xlsx 或 csv 文件"));
    btnOpen = button(QStringLiteral("选择文件(F2)"), "btnOpen");
    comSheet = new QComboBox(this);
    comSheet->setObjectName(QStringLiteral("comSheet"));
    comCk = new QComboBox(this);
    comCk->setObjectName(QStringLiteral("comCk"));
    btnCheck = button(QStringLiteral("重新检查(F3)"), "btnCheck");
    btnSave = button(delivery ? QStringLiteral("入库(F5)") : QStringLiteral("导入(F5)"), "btnSave");
    btnExit = button(QStringLiteral("退出(Esc)"), "btnExit");
    clickOnlyButtons({btnOpen, btnCheck, btnSave, btnExit});
    cxGrid = listGrid(this, "cxGrid",
                      QStringList{QStringLiteral("行号"), QStringLiteral("结果"), QStringLiteral("编号"),
                                  QStringLiteral("名称"), QStringLiteral("说明")});
    cxGrid->horizontalHeader()->setSectionResizeMode(ColDetail, QHeaderView::Stretch);
    cxGridFooter = new QLabel(this);
    cxGridFooter->setObjectName(QStringLiteral("cxGridFooter"));
    // Rich text because the footer uses red spans and <br>.
    cxGridFooter->setTextFormat(Qt::RichText);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("导入内容："), this));
    top->addWidget(comKind);
    top->addWidget(new QLabel(QStringLiteral("文件："), this));
    top->addWidget(tfile, 1);
    top->addWidget(btnOpen);
    auto* second = new QHBoxLayout;
    second->addWidget(new QLabel(QStringLiteral("工作表："), this));
    second->addWidget(comSheet);
    second->addWidget(new QLabel(QStringLiteral("仓库："), this));
    second->addWidget(comCk);
    second->addStretch();
    second->addWidget(btnCheck);
    second->addWidget(btnSave);
    second->addWidget(btnExit);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(second);
    all->addWidget(cxGrid, 1);
    all->addWidget(cxGridFooter);
    resize(900, 560);

    connect(btnOpen, &QPushButton::clicked, this, &TF_Spdr::btnOpenClick);
    connect(btnCheck, &QPushButton::clicked, this, &TF_Spdr::btnCheckClick);
    connect(btnSave, &QPushButton::clicked, this, &TF_Spdr::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Spdr::btnExitClick);
    connect(comKind, &QComboBox::currentIndexChanged, this, [this] { kindChanged(); });
    // Another file name or sheet asks for a new check before anything is written.
    connect(tfile, &QLineEdit::textEdited, this, [this] { checked_ = false; });
    connect(comSheet, &QComboBox::currentIndexChanged, this, [this] { checked_ = false; });
    connect(comCk, &QComboBox::currentIndexChanged, this, [this] { checked_ = false; });
    // Key presses go to FormKeyDown; a true result means the key was handled.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Spdr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filling and centring happen on the first show only.
    if (activated_)
        return;
    activated_ = true;
    applyFontSize(this);
    centreOnOwner(this);
    // A failure to list warehouses is reported, but the window stays usable.
    try {
        QString name;
        const QString till = importWarehouse(&name);
        for (const ListEntry& e : fillWarehouseList())
            comCk->addItem(e.text, e.code);
        const int at = comCk->findData(till);
        if (at >= 0)
            comCk->setCurrentIndex(at);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    // The kind items were added before their signal was connected, so the warehouse combo's
    // enabled state is set here once.
    kindChanged();
    tfile->setFocus();
}

void TF_Spdr::kindChanged()
{
    const auto kind = ImportKind(comKind->currentData().toInt());
    // Only Stock and Delivery imports use a warehouse.
    comCk->setEnabled(kind == ImportKind::Stock || kind == ImportKind::Delivery);
    checked_ = false;
}

ImportOptions TF_Spdr::options() const
{
    ImportOptions o;
    o.kind = ImportKind(comKind->currentData().toInt());
    o.file = tfile->text().trimmed();
    o.sheet = comSheet->currentText();
    // A disabled warehouse combo leaves o.warehouse at its default.
    if (comCk->isEnabled())
        o.warehouse = comCk->currentData().toString();
    o.operatorName = session().curUserName;
    return o;
}

void TF_Spdr::fillSheets()
{
    // Signals are blocked so refilling the list does not fire the checked_ reset. An unreadable
    // file or a csv leaves the list empty, and with one sheet or none the combo is disabled.
    comSheet->blockSignals(true);
    comSheet->clear();
    try {
        comSheet->addItems(workbookSheets(tfile->text().trimmed()));
    } catch (const TillError&) {
        // an unreadable file is reported by the check
    }
    comSheet->setEnabled(comSheet->count() > 1);
    comSheet->blockSignals(false);
}

void TF_Spdr::btnOpenClick()
{
    // The filter shows xlsx and csv, but a typed .txt path is also read, as csv.
    const QString path = fileChooser() ? fileChooser()()
                                       : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                      QStringLiteral("表格文件 (*.xlsx *.csv)"));
    if (path.isEmpty())
        return;
    tfile->setText(path);
    fillSheets();
    btnCheckClick();
}

void TF_Spdr::btnCheckClick()
{
    if (tfile->text().trimmed().isEmpty()) {
        showNotice(this, QStringLiteral("请先选择要导入的文件！"));
        return;
    }
    // Sheets are listed only when the path was typed rather than chosen.
    if (comSheet->count() == 0)
        fillSheets();
    // Reset before checking, so a failed check shows an empty grid and leaves nothing that can be
    // saved.
    report_ = ImportReport{};
    checked_ = false;
    posted_ = false;
    try {
        WaitCursor wait;
        report_ = checkImport(options());
        checked_ = true;
    } catch (const std::exception& e) {
        showReport();
        reportUncaught(e);
        return;
    }
    showReport();
}

void TF_Spdr::btnSaveClick()
{
    // posted_ stays set until the next check, so the same window cannot post twice without
    // checking again.
    if (posted_) {
        showNotice(this, QStringLiteral("该文件已经导入。"));
        return;
    }
    if (!checked_) {
        // Saving unchecked data runs the check first and stops if it fails.
        btnCheckClick();
        if (!checked_)
            return;
    }
    if (!report_.refusals.isEmpty()) {
        showNotice(
            this,
            QStringLiteral("有%1行被拒绝（红色行），不能导入！\r\n请改正文件后重新检查。").arg(report_.refusedRows()));
        return;
    }
    if (report_.nothingToChange()) {
        showNotice(this, QStringLiteral("文件中的资料与现有资料相同，没有需要导入的内容。"));
        return;
    }
    if (report_.rows.isEmpty()) {
        showNotice(this, QStringLiteral("文件中没有可导入的行。"));
        return;
    }
    ImportOptions o = options();
    if (!report_.postedBefore.isEmpty()) {
        if (!askYesNo(this, QStringLiteral("该文件已作为单据“%1”入库过，确定再次入库吗？").arg(report_.postedBefore)))
            return;
        // The user confirmed a repeat posting, which is passed on as `again`.
        o.again = true;
    }
    ImportReport done;
    try {
        WaitCursor wait;
        done = runImport(o);
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // The result replaces the grid even when nothing was written, so rows refused on the second
    // check show in red.
    report_ = done;
    showReport();
    if (!done.written) {
        // Checked again inside the transaction: something changed since the grid was filled.
        showNotice(this, QStringLiteral("有%1行被拒绝（红色行），没有导入任何内容！").arg(done.refusedRows()));
        return;
    }
    posted_ = true;
    QString text;
    if (done.kind == ImportKind::Goods || done.kind == ImportKind::Members) {
        text =
            QStringLiteral("导入成功：新增%1，修改%2，不变%3。").arg(done.added).arg(done.changed).arg(done.unchanged);
    } else {
        QStringList docs;
        for (const ImportReport::Document& d : done.documents)
            docs << QStringLiteral("%1（%2，%3行）").arg(d.number, d.warehouseName).arg(d.lines);
        text = QStringLiteral("入库成功：") + docs.join(u"，"_s);
    }
    showNotice(this, text);
}

void TF_Spdr::btnExitClick()
{
    reject();
}

void TF_Spdr::showReport()
{
    cxGrid->setRowCount(0);
    // Clearing to zero rows first drops every item from the previous report.
    cxGrid->setRowCount(int(report_.rows.size()));
    const QColor red(Qt::red);
    for (int i = 0; i < report_.rows.size(); ++i) {
        const ImportRow& r = report_.rows.at(i);
        const bool refused = r.action == RowAction::Refuse;
        // Refused rows show their reason in the detail column; the other rows show the detail.
        const QString cells[ColumnCount] = {QString::number(r.row), actionCaption(r.action, report_.kind), r.key,
                                            r.name, refused ? r.reason : r.detail};
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (refused)
                item->setForeground(red);
            if (c == ColRow)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cxGrid->setItem(i, c, item);
        }
    }
    cxGrid->resizeColumnsToContents();
    // Stretch is set again so the detail column still fills the width after sizing to contents.
    cxGrid->horizontalHeader()->setSectionResizeMode(ColDetail, QHeaderView::Stretch);
    QString footer = QStringLiteral("记录数：%1").arg(report_.rows.size());
    if (report_.kind == ImportKind::Goods || report_.kind == ImportKind::Members)
        footer += QStringLiteral("　新增：%1　修改：%2　不变：%3")
                      .arg(report_.added)
                      .arg(report_.changed)
                      .arg(report_.unchanged);
    else
        footer += QStringLiteral("　入库：%1").arg(report_.received);
    footer += QStringLiteral("　<span style=\"color:red\">拒绝：%1</span>").arg(report_.refusedRows());
    for (const ImportReport::Document& d : report_.documents)
        footer += QStringLiteral("　%1%2 数量 %3 金额 %4")
                      .arg(d.number.isEmpty() ? QString() : d.number + QStringLiteral(" "), d.warehouseName,
                           numText(d.quantity), fmtNum(d.amount, 2));
    if (!report_.postedBefore.isEmpty())
        footer +=
            QStringLiteral("　<span style=\"color:red\">该文件已作为单据%1入库过</span>").arg(report_.postedBefore);
    for (const QString& n : report_.notes)
        footer += QStringLiteral("<br>") + n.toHtmlEscaped();
    cxGridFooter->setText(footer);
}

bool TF_Spdr::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        btnExitClick();
        return true;
    case Qt::Key_F2:
        btnOpenClick();
        return true;
    case Qt::Key_F3:
        btnCheckClick();
        return true;
    case Qt::Key_F5:
        btnSaveClick();
        return true;
    default:
        return false;
    }
}

void openGoodsImport(QWidget* parent)
{
    // An empty result means authorization was refused or cancelled, and the window is not opened.
    if (TF_Posxs_Login::authorize(parent, QStringLiteral("商品导入-柜长授权")).isEmpty())
        return;
    TF_Spdr window(false, parent);
    // Modal; the window lives on the stack and is destroyed when exec returns.
    window.exec();
}

void openDeliveryReceipt(QWidget* parent)
{
    if (TF_Posxs_Login::authorize(parent, QStringLiteral("到货入库-柜长授权")).isEmpty())
        return;
    TF_Spdr window(true, parent);
    window.exec();
}

} // namespace till
