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
#include <QTableWidget>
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
#include "widgets/ui/listgrid.h"
#include "widgets/ui/printreceipt.h"

namespace till {

namespace {

constexpr int kMoney = 1;
constexpr int kQty = 2;

const ListColumn kColumns[] = {{"商品编号", "g_sn", 0},     {"商品名称", "g_name", 0},    {"单位", "dw_name", 0},
                               {"规格型号", "gg_name", 0},  {"单价", "th_dj", kMoney},    {"销售数量", "th_zhje", kQty},
                               {"退货数量", "th_sl", kQty}, {"总金额", "th_zje", kMoney}, {"注册证号", "color_name", 0},
                               {"生产批号", "t_ph", 0},     {"生产日期", "t_scrq", 0},    {"有效期至", "t_yxq", 0},
                               {"灭菌批号", "t_mjph", 0}};

QString shown(const NumberFormat& f, double v)
{
    return f.valid ? f.text(v) : numText(roundTo(v, 8));
}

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

    cxGridView = listGrid(this, "cxGridView", kColumns);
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

void TF_Posxs_Th::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!activated_) {
        activated_ = true;
        FormActivate();
    }
}

void TF_Posxs_Th::FormActivate()
{
    applyFontSize(this);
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

void TF_Posxs_Th::openGridViewData()
{
    try {
        lines_ = returnLines(number_, session().curUserName);
    } catch (const std::exception& e) {
        lines_.clear();
        reportUncaught(e);
    }
    const NumberFormat money = moneyColumnFormat();
    const NumberFormat qty = qtyColumnFormat();
    cxGridView->setRowCount(0);
    double sold = 0, returned = 0, amount = 0;
    for (const ReturnLine& l : lines_) {
        const int row = cxGridView->rowCount();
        cxGridView->insertRow(row);
        const QStringList texts{l.g_sn,
                                l.g_name,
                                l.dw_name,
                                l.gg_name,
                                shown(money, l.th_dj),
                                shown(qty, l.th_zhje),
                                shown(qty, l.th_sl),
                                shown(money, l.th_zje),
                                l.color_name,
                                l.t_ph,
                                l.t_scrq,
                                l.t_yxq,
                                l.t_mjph};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (kColumns[c].kind != 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cxGridView->setItem(row, c, item);
        }
        cxGridView->item(row, 0)->setData(Qt::UserRole, l.id);
        sold += l.th_zhje;
        returned += l.th_sl;
        amount += l.th_zje;
    }
    const NumberFormat qtyFooter = qtyFooterFormat();
    cxGridFooter->setText(listFooter(int(lines_.size()),
                                     {{QStringLiteral("销售数量："), shown(qtyFooter, roundTo(sold, 8))},
                                      {QStringLiteral("退货数量："), shown(qtyFooter, roundTo(returned, 8))},
                                      {QStringLiteral("总金额："), shown(amountFooterFormat(), roundTo(amount, 8))}}));
    if (!lines_.isEmpty())
        cxGridView->setCurrentCell(0, 0);
    tspbhChange();
}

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
    if (lines_.isEmpty())
        return;
    const QString key = tspbh->text().trimmed();
    for (int row = 0; row < lines_.size(); ++row) {
        const ReturnLine& l = lines_[row];
        const bool match = key.isEmpty() || l.g_jm.contains(key, Qt::CaseInsensitive) ||
                           l.g_name.contains(key, Qt::CaseInsensitive) || l.g_sn.contains(key, Qt::CaseInsensitive) ||
                           l.gg_name.contains(key, Qt::CaseInsensitive);
        cxGridView->setRowHidden(row, !match);
    }
}

int TF_Posxs_Th::focusedRow() const
{
    const int row = cxGridView->currentRow();
    if (row >= 0 && row < lines_.size() && !cxGridView->isRowHidden(row))
        return row;
    return -1;
}

qint64 TF_Posxs_Th::focusedLineId() const
{
    const int row = focusedRow();
    return row < 0 ? 0 : lines_[row].id;
}

void TF_Posxs_Th::btnSlClick()
{
    const int row = focusedRow();
    if (row < 0)
        return;
    g_name->setText(lines_[row].g_name);
    pos_sl->setText(numText(roundTo(lines_[row].th_sl, 8)));
    txsl->setText(numText(roundTo(lines_[row].th_sl, 8)));
    RzPanel_Sl->move((width() - RzPanel_Sl->width()) / 2, (height() - RzPanel_Sl->height()) / 2);
    RzPanel_Sl->show();
    RzPanel_Sl->raise();
    txsl->setFocus();
    txsl->selectAll();
}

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
    const int row = focusedRow();
    openGridViewData();
    if (row >= 0 && row < cxGridView->rowCount())
        cxGridView->setCurrentCell(row, 0);
    RzPanel_Sl->hide();
    cxGridView->setFocus();
}

void TF_Posxs_Th::btnExit2Click()
{
    RzPanel_Sl->hide();
    cxGridView->setFocus();
}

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
    openGridViewData();
}

bool TF_Posxs_Th::btnOkClick()
{
    if (lines_.isEmpty())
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

void TF_Posxs_Th::reject()
{
    if (!lines_.isEmpty()) {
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
