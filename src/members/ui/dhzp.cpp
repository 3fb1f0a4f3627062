// The redemption window: looks the member up, picks gifts into the till's own working lines and confirms them.
#include "members/ui/dhzp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "core/ui/textboxes.h"
#include "core/ui/tillapplication.h"
#include "database/tillid.h"
#include "widgets/ui/columnfit.h"
#include "widgets/ui/linesmodel.h"
#include "widgets/ui/listgrid.h"

namespace till {

namespace {

// The working-line columns: title, field and a flag that is 1 on the numeric columns and 0 on the
// text ones.
const ListColumn kLineColumns[] = {
    {"赠品编号", "g_sn", 0}, {"赠品名称", "g_name", 0}, {"兑换积分", "dh_zpjf", 1},
    {"数量", "dh_sl", 1},    {"总积分", "dh_jf", 1},
};
// The picker's column order matches the cells written in btnGoodsClick, where columns 2 and 6 are
// the numbers.
const ListColumn kGiftColumns[] = {
    {"商品编号", "g_sn", 0},    {"商品名称", "g_name", 0},     {"兑换积分", "g_zpjf", 1}, {"单位", "dw_name", 0},
    {"款型说明", "gg_name", 0}, {"注册证号", "color_name", 0}, {"当前库存", "kc_sl", 1},
};

// setItem hands the item to the grid, which then owns it. Number cells are aligned right.
void setCell(QTableWidget* grid, int row, int col, const QString& text, bool number)
{
    auto* item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(row, col, item);
}

} // namespace

// A fixed-size dialog with a title and a close button only.
TF_Dhzp::TF_Dhzp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("兑换赠品"));
    setObjectName(QStringLiteral("TF_Dhzp"));
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setMinimumWidth(100);
        return l;
    };
    auto button = [this](const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    gldjh = label("gldjh");
    gldjh->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    thybh = new QLineEdit(this);
    thybh->setObjectName(QStringLiteral("thybh"));
    thybh->setValidator(new RefusedCharsValidator(thybh));
    thymm = new QLineEdit(this);
    thymm->setObjectName(QStringLiteral("thymm"));
    // The member password box takes at most 16 characters.
    thymm->setMaxLength(16);
    thymm->setEchoMode(QLineEdit::Password);
    fitColumn(thybh, "jxc_hyxx", "hy_bh");
    // The four labels are indexed 0 to 3 in this order, which is the order setHyxx passes to
    // member_.show.
    member_ = MemberLabels(
        this, {{"会员编号：", "hy_bh"}, {"会员名称：", "hy_name"}, {"会员级别：", "hl_name"}, {"会员积分：", "hy_jf"}},
        100);
    hy_bh = member_.label(0);
    hy_name = member_.label(1);
    hl_name = member_.label(2);
    hy_jf = member_.label(3);
    chkGk = new QCheckBox(QStringLiteral("普通顾客(F7)"), this);
    chkGk->setObjectName(QStringLiteral("chkGk"));
    tzpmc = new QLineEdit(this);
    tzpmc->setObjectName(QStringLiteral("tzpmc"));
    fitColumn(tzpmc, "jxc_goods", "g_name"); // filters the gifts by name, code or initials
    btnGoods = button(QStringLiteral("..."), "btnGoods");
    comCk = new QComboBox(this);
    comCk->setObjectName(QStringLiteral("comCk"));
    btnDel = button(QStringLiteral("删除(F3)"), "btnDel");
    btnSl = button(QStringLiteral("数量(F4)"), "btnSl");
    btnOk = button(QStringLiteral("确定(F5)"), "btnOk");
    btnExit = button(QStringLiteral("退出(Esc)"), "btnExit");
    // The grid's rows come from the database through the reader below; the model keeps no lines of
    // its own.
    Q_Dhzp = new LinesModel(kLineColumns, this);
    // The lines stand under the number shown (adding a gift may move them to a new one).
    Q_Dhzp->setReader([this](qint64 id) { return redemptionGridRows(owner(), id); });
    // All three numeric columns are shown rounded to 8 places, so stored noise such as
    // 1.9999999999 shows as 2.
    for (const char* field : {"dh_zpjf", "dh_sl", "dh_jf"})
        Q_Dhzp->setFormatter(QLatin1String(field), [](double v) { return numText(roundTo(v, 8)); });
    cxGrid = linesGrid(this, "cxGrid", Q_Dhzp);
    cxGridFooter = new QLabel(this);
    cxGridFooter->setObjectName(QStringLiteral("cxGridFooter"));

    // The gift picker and the quantity panel sit inside the dialog. FormActivate hides them, and
    // they appear only when used.
    RzPanel_Goods = new QWidget(this);
    cxGrid6 = listGrid(RzPanel_Goods, "cxGrid6", kGiftColumns);
    btnKhOK = new QPushButton(QStringLiteral("确定(F5)"), RzPanel_Goods);
    btnKhExit = new QPushButton(QStringLiteral("退出(Esc)"), RzPanel_Goods);
    auto* gp = new QVBoxLayout(RzPanel_Goods);
    gp->addWidget(cxGrid6);
    auto* gb = new QHBoxLayout;
    gb->addStretch();
    gb->addWidget(btnKhOK);
    gb->addWidget(btnKhExit);
    gp->addLayout(gb);

    RzPanel_Sl = new QWidget(this);
    g_name = new QLabel(RzPanel_Sl);
    dh_sl = new QLabel(RzPanel_Sl);
    txsl = new QSpinBox(RzPanel_Sl);
    txsl->setObjectName(QStringLiteral("txsl"));
    // The range allows negative quantities; setGiftQuantity decides whether a value is accepted.
    txsl->setRange(-99999, 99999);
    btnOk2 = new QPushButton(QStringLiteral("确定"), RzPanel_Sl);
    btnExit2 = new QPushButton(QStringLiteral("退出"), RzPanel_Sl);
    auto* sp = new QGridLayout(RzPanel_Sl);
    sp->addWidget(new QLabel(QStringLiteral("商品名称："), RzPanel_Sl), 0, 0);
    sp->addWidget(g_name, 0, 1);
    sp->addWidget(new QLabel(QStringLiteral("原  数  量："), RzPanel_Sl), 1, 0);
    sp->addWidget(dh_sl, 1, 1);
    sp->addWidget(new QLabel(QStringLiteral("新  数  量："), RzPanel_Sl), 2, 0);
    sp->addWidget(txsl, 2, 1);
    sp->addWidget(btnOk2, 3, 0);
    sp->addWidget(btnExit2, 3, 1);
    clickOnlyButtons({btnGoods, btnDel, btnSl, btnOk, btnExit, btnKhOK, btnKhExit, btnOk2, btnExit2});

    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("兑换单号："), this), 0, 0);
    head->addWidget(gldjh, 0, 1);
    head->addWidget(new QLabel(QStringLiteral("选择仓库："), this), 0, 2);
    head->addWidget(comCk, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("会员卡号或电话(F6)："), this), 1, 0);
    head->addWidget(thybh, 1, 1);
    head->addWidget(new QLabel(QStringLiteral("会员密码："), this), 1, 2);
    head->addWidget(thymm, 1, 3);
    head->addWidget(chkGk, 1, 4);
    member_.addAsRow(head, 2);
    auto* pick = new QHBoxLayout;
    pick->addWidget(new QLabel(QStringLiteral("赠品名称(F2)："), this));
    pick->addWidget(tzpmc);
    pick->addWidget(btnGoods);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {btnDel, btnSl, btnOk, btnExit})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addLayout(pick);
    all->addWidget(RzPanel_Goods);
    all->addWidget(cxGrid);
    all->addWidget(cxGridFooter);
    all->addWidget(RzPanel_Sl);
    all->addLayout(buttons);
    resize(760, 520);

    connect(thybh, &QLineEdit::returnPressed, this, &TF_Dhzp::setHyxx);
    // Another number is another member: the password typed for the last one does not carry over.
    connect(thybh, &QLineEdit::textEdited, thymm, &QLineEdit::clear);
    connect(chkGk, &QCheckBox::clicked, this, &TF_Dhzp::chkGkClick);
    connect(tzpmc, &QLineEdit::textChanged, this, &TF_Dhzp::tzpmcChange);
    connect(btnGoods, &QPushButton::clicked, this, &TF_Dhzp::btnGoodsClick);
    connect(btnKhOK, &QPushButton::clicked, this, &TF_Dhzp::btnKhOKClick);
    // Double-clicking a gift does the same as the picker's OK button.
    connect(cxGrid6, &QTableWidget::cellDoubleClicked, this, &TF_Dhzp::btnKhOKClick);
    connect(btnKhExit, &QPushButton::clicked, this, &TF_Dhzp::btnKhExitClick);
    connect(btnDel, &QPushButton::clicked, this, &TF_Dhzp::btnDelClick);
    connect(btnSl, &QPushButton::clicked, this, &TF_Dhzp::btnSlClick);
    connect(btnOk2, &QPushButton::clicked, this, &TF_Dhzp::btnOk2Click);
    connect(btnExit2, &QPushButton::clicked, this, &TF_Dhzp::btnExit2Click);
    connect(btnOk, &QPushButton::clicked, this, &TF_Dhzp::btnOkClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_Dhzp::btnExitClick);
    // Every key goes first to FormKeyDown; when it returns true, the key is consumed.
    new KeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

void TF_Dhzp::showEvent(QShowEvent* event)
{
    // Each time the dialog is shown, it starts over with a fresh number, an empty member and
    // reloaded lists.
    QDialog::showEvent(event);
    FormActivate();
}

RedemptionOwner TF_Dhzp::owner() const
{
    // The shown number, the current user and the till together identify whose working lines are
    // read and changed.
    return {gldjh->text(), session().curUserName, tillId()};
}

QString TF_Dhzp::warehouseSn() const
{
    // The warehouse code is looked up by the combo box index; the index is -1 when the list is
    // empty.
    return listItemCode(warehouses_, comCk->currentIndex());
}

void TF_Dhzp::FormActivate()
{
    applyFontSize(this);
    // The member state is cleared before anything can fail, so an error below never leaves the
    // last member selected.
    picked_.clear();
    redeemedInPeriod_ = false;
    memberSn_.clear();
    memberPassword_.clear();
    try {
        // This may ask about a redemption left behind, so it runs before the lines are read.
        gldjh->setText(numberToWorkOn());
        warehouses_ = fillWarehouseList();
        comCk->clear();
        for (const ListEntry& w : warehouses_)
            comCk->addItem(w.text);
        const int def = comCk->findText(defaultWarehouseName());
        // The default warehouse is used when it is listed; otherwise the first entry, and -1 when
        // the list is empty.
        comCk->setCurrentIndex(def >= 0 ? def : (comCk->count() > 0 ? 0 : -1));
    } catch (const std::exception& e) {
        // A failure is reported, but the dialog still opens with whatever was filled.
        reportUncaught(e);
    }
    comCk->setEnabled(true);
    chkGk->setChecked(false);
    thybh->clear();
    thybh->setEnabled(true);
    thymm->clear();
    thymm->setEnabled(true);
    tzpmc->clear();
    member_.clear();
    RzPanel_Sl->hide();
    RzPanel_Goods->hide();
    // The lines are read after the number is set, because the reader selects them by owner(),
    // which includes that number.
    openLines();
    centreOnOwner(this);
    thybh->setFocus();
}

QString TF_Dhzp::numberToWorkOn()
{
    // Gifts a redemption on this till left behind (the program ended without the closing
    // question) are never added to unasked: the cashier goes on with them or drops them.
    if (!leftAsked_) {
        // The flag is set before asking, so only the first activation of this dialog object asks.
        // Later activations go straight to a new number.
        leftAsked_ = true;
        const QString op = session().curUserName;
        const LeftRedemption left = leftRedemption(op, tillId());
        if (left.lines > 0) {
            // Yes continues under the left redemption's number; No deletes its lines and a new
            // number is taken.
            if (askYesNo(this, leftRedemptionQuestion(left)))
                return resumeRedemption(op, tillId());
            discardLeftRedemption(op, tillId());
        }
    }
    return newRedemptionNumber();
}

void TF_Dhzp::openLines()
{
    try {
        // If reading fails, the grid is emptied rather than left showing stale lines.
        Q_Dhzp->readAll();
    } catch (const std::exception& e) {
        reportUncaught(e);
        Q_Dhzp->clear();
    }
    linesShown();
}

void TF_Dhzp::lineChanged(qint64 id)
{
    int row = -1;
    try {
        // The line is re-read alone. Only a non-negative row is selected, and the footer is
        // refreshed either way.
        row = Q_Dhzp->readLine(id);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    if (row >= 0)
        cxGrid->selectRow(row);
    linesShown();
}

void TF_Dhzp::linesShown()
{
    cxGridFooter->setText(listFooter(Q_Dhzp->rowCount(), {}));
    // When there are lines but no current row, the first line is selected.
    if (Q_Dhzp->rowCount() > 0 && cxGrid->currentIndex().row() < 0)
        cxGrid->selectRow(0);
    // The warehouse can be changed only while there are no lines.
    comCk->setEnabled(Q_Dhzp->rowCount() == 0);
}

qint64 TF_Dhzp::focusedLineId() const
{
    const int row = cxGrid->currentIndex().row();
    // With no current row, the first line is used, the same fallback btnSlClick uses.
    return Q_Dhzp->idOf(row >= 0 ? row : 0);
}

void TF_Dhzp::setHyxx()
{
    // Everything about the previous member is dropped before the lookup, so a refusal or error
    // leaves no member selected.
    member_.clear();
    redeemedInPeriod_ = false;
    memberSn_.clear();
    memberPassword_.clear();
    RedemptionMember m;
    try {
        // The card number or phone and the password are looked up against today's date, which the
        // period check needs.
        m = findRedemptionMember(thybh->text(), thymm->text(), Clock::today());
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    if (m.passwordAsked) {
        // The member's points need the member: the password first.
        thymm->clear();
        thymm->setFocus();
        return;
    }
    if (!m.refusal.isEmpty()) {
        showNotice(this, m.refusal);
        thymm->clear();
        // The refusal text decides the focus. With no such member, the card box is cleared; any
        // other refusal keeps the card number and asks for the password again.
        if (m.refusal == QString::fromUtf8(kMsgRedeemNoMember)) {
            thybh->clear();
            thybh->setFocus();
        } else {
            thymm->setFocus();
        }
        return;
    }
    member_.show({m.hy_bh, m.hy_name, m.hl_name, numText(m.points)});
    memberSn_ = m.hy_sn;
    // The password accepted at lookup is kept for confirm, even if the box is edited afterwards.
    memberPassword_ = thymm->text();
    // A member who already redeemed in this period is still selected after the notice. The flag
    // goes to confirmRedemption as markedRedeemed.
    if (m.redeemedInPeriod) {
        redeemedInPeriod_ = true;
        showNotice(this, m.periodNotice);
    }
    tzpmc->setFocus();
}

void TF_Dhzp::chkGkClick()
{
    // A walk-in customer has no card: the member boxes are cleared and disabled, and the selected
    // member is forgotten.
    if (chkGk->isChecked()) {
        thybh->clear();
        thybh->setEnabled(false);
        thymm->clear();
        thymm->setEnabled(false);
        member_.clear();
        memberSn_.clear();
        memberPassword_.clear();
    } else {
        thybh->setEnabled(true);
        thymm->setEnabled(true);
    }
}

void TF_Dhzp::tzpmcChange()
{
    // The filter is trimmed and upper-cased, and matches initials, name or code
    // case-insensitively. For example, "ab" shows a gift whose initials contain "AB"; an empty
    // filter shows all gifts.
    const QString t = tzpmc->text().trimmed().toUpper();
    // The loop stops at the shorter of the grid and gifts_, so a mismatch between them cannot
    // index past either.
    for (int r = 0; r < cxGrid6->rowCount() && r < gifts_.size(); ++r) {
        const GiftRow& g = gifts_[r];
        const bool match = t.isEmpty() || g.g_jm.contains(t, Qt::CaseInsensitive) ||
                           g.g_name.contains(t, Qt::CaseInsensitive) || g.g_sn.contains(t, Qt::CaseInsensitive);
        cxGrid6->setRowHidden(r, !match);
    }
}

void TF_Dhzp::btnGoodsClick()
{
    try {
        gifts_ = giftsInWarehouse(warehouseSn());
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    // The picker is refilled from the selected warehouse on every opening, so stock shown is
    // current.
    cxGrid6->setRowCount(int(gifts_.size()));
    for (int r = 0; r < gifts_.size(); ++r) {
        const GiftRow& g = gifts_[r];
        const QString cells[] = {g.g_sn,    g.g_name,     numText(g.points), g.dw_name,
                                 g.gg_name, g.color_name, numText(g.stock)};
        for (int c = 0; c < 7; ++c)
            setCell(cxGrid6, r, c, cells[c], c == 2 || c == 6);
    }
    // The typed filter is applied first; then the first visible gift is selected.
    tzpmcChange();
    RzPanel_Goods->show();
    for (int r = 0; r < cxGrid6->rowCount(); ++r)
        if (!cxGrid6->isRowHidden(r)) {
            cxGrid6->selectRow(r);
            break;
        }
    cxGrid6->setFocus();
}

void TF_Dhzp::btnKhOKClick()
{
    const int row = cxGrid6->currentRow();
    // With no row, or a hidden one, the picker just closes and nothing is added.
    if (row < 0 || row >= gifts_.size() || cxGrid6->isRowHidden(row)) {
        RzPanel_Goods->hide();
        return;
    }
    // Signals are blocked so that writing the gift's name does not run tzpmcChange and re-filter
    // the picker.
    tzpmc->blockSignals(true);
    tzpmc->setText(gifts_[row].g_name);
    tzpmc->blockSignals(false);
    picked_ = gifts_[row].g_sn;
    RzPanel_Goods->hide();
    addGoods();
}

void TF_Dhzp::btnKhExitClick()
{
    RzPanel_Goods->hide();
}

void TF_Dhzp::addGoods()
{
    // Without walk-in, a card number must be in the box. The test is on the box's text, not on
    // whether a member was looked up.
    if (!chkGk->isChecked() && thybh->text().trimmed().isEmpty()) {
        showNotice(this, QString::fromUtf8(kMsgRedeemPickMember));
        tzpmc->clear();
        picked_.clear();
        tzpmc->setFocus();
        return;
    }
    if (picked_.isEmpty())
        return;
    qint64 lineId = 0;
    try {
        // addGift may move the lines to a new number, so the shown number is replaced with the one
        // it returns.
        const GiftAdded added = addGift(owner(), picked_, warehouseSn(), chkGk->isChecked());
        gldjh->setText(added.docNumber);
        lineId = added.lineId;
    } catch (const TillError& e) {
        showNotice(this, e.message());
        // Only a stock shortage clears the pick; after other refusals the gift name stays in the
        // box.
        if (e.message() == QString::fromUtf8(kMsgRedeemGiftShort)) {
            tzpmc->clear();
            picked_.clear();
        }
        return;
    } catch (const std::exception& e) {
        reportUncaught(e);
        return;
    }
    lineChanged(lineId);
    tzpmc->clear();
    picked_.clear();
}

void TF_Dhzp::btnDelClick()
{
    if (Q_Dhzp->rowCount() == 0)
        return;
    if (!askYesNo(this, QString::fromUtf8(kMsgRedeemDeleteLine)))
        return;
    // The focused line's id, or the first line's id when none is focused.
    const qint64 id = focusedLineId();
    try {
        deleteGiftLine(owner(), id);
    } catch (const std::exception& e) {
        reportUncaught(e);
    }
    // The line is re-read even after a failed delete, so the grid shows what is actually stored.
    lineChanged(id);
}

void TF_Dhzp::btnSlClick()
{
    if (Q_Dhzp->rowCount() == 0)
        return;
    // With no current row, row 0 is used, which is the same line focusedLineId picks for
    // btnOk2Click.
    const int row = std::max(cxGrid->currentIndex().row(), 0);
    const double quantity = roundTo(numOf(Q_Dhzp->value(row, QStringLiteral("dh_sl"))), 8);
    g_name->setText(valueText(Q_Dhzp->value(row, QStringLiteral("g_name"))));
    dh_sl->setText(numText(quantity));
    // The spin box holds whole numbers, so a quantity of 2.5 shows as 2.5 in dh_sl but starts the
    // spin box at 2.
    txsl->setValue(int(quantity));
    RzPanel_Sl->show();
    txsl->setFocus();
    txsl->selectAll();
}

void TF_Dhzp::btnOk2Click()
{
    const qint64 id = focusedLineId();
    try {
        setGiftQuantity(owner(), id, txsl->value());
    } catch (const TillError& e) {
        showNotice(this, e.message());
        txsl->setFocus();
        return;
    }
    // On success the line is re-read and the panel closes. After a refusal the panel stays open
    // with focus on the quantity.
    lineChanged(id);
    RzPanel_Sl->hide();
}

void TF_Dhzp::btnExit2Click()
{
    RzPanel_Sl->hide();
}

bool TF_Dhzp::confirm()
{
    RedemptionInput in;
    in.owner = owner();
    // A walk-in sends no member code; the kept password and the period flag are passed as they
    // are.
    in.memberSn = chkGk->isChecked() ? QString() : memberSn_;
    in.memberPassword = memberPassword_;
    in.walkIn = chkGk->isChecked();
    in.markedRedeemed = redeemedInPeriod_;
    in.warehouseSn = warehouseSn();
    in.today = Clock::today();
    RedemptionResult r;
    try {
        r = confirmRedemption(in);
    } catch (const TillError& e) {
        showNotice(this, e.message());
        return false;
    } catch (const std::exception& e) {
        reportUncaught(e);
        return false;
    }
    // An empty document number counts as not confirmed, and no success notice is shown.
    if (r.docNumber.isEmpty())
        return false;
    showNotice(this, QString::fromUtf8(kMsgRedeemDone));
    return true;
}

void TF_Dhzp::btnOkClick()
{
    // When confirm runs while closing, the dialog is not restarted.
    if (confirm() && !closing_)
        FormActivate();
}

void TF_Dhzp::btnExitClick()
{
    close();
}

void TF_Dhzp::closeEvent(QCloseEvent* event)
{
    // With no lines, the dialog closes without a question.
    if (Q_Dhzp->rowCount() > 0) {
        switch (askYesNoCancel(this, QString::fromUtf8(kMsgRedeemUnsaved))) {
        case Answer::Yes:
            // The window closes whatever confirm returns; closing_ keeps btnOkClick from
            // restarting it.
            closing_ = true;
            confirm();
            break;
        case Answer::No:
            try {
                // No deletes the working lines of the shown number before closing.
                discardRedemption(owner());
            } catch (const std::exception& e) {
                reportUncaught(e);
            }
            break;
        default:
            // Cancel keeps the dialog open with its lines.
            event->ignore();
            return;
        }
    }
    event->accept();
    QDialog::closeEvent(event);
    // The dialog always ends as Accepted, whichever answer closed it.
    done(QDialog::Accepted);
}

bool TF_Dhzp::FormKeyDown(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Esc closes the innermost open panel first, and closes the dialog only when no panel is
        // open.
        if (RzPanel_Goods->isVisible())
            btnKhExitClick();
        else if (RzPanel_Sl->isVisible())
            btnExit2Click();
        else
            btnExitClick();
        return true;
    case Qt::Key_F2:
        tzpmc->setFocus();
        return true;
    case Qt::Key_F3:
        btnDelClick();
        return true;
    case Qt::Key_F4:
        btnSlClick();
        return true;
    case Qt::Key_F5:
        // F5 picks the gift while the picker is open; otherwise it confirms the redemption.
        if (RzPanel_Goods->isVisible())
            btnKhOKClick();
        else
            btnOkClick();
        return true;
    case Qt::Key_F6:
        // F6 does nothing while walk-in has disabled the card box.
        if (thybh->isEnabled())
            thybh->setFocus();
        return true;
    default:
        break;
    }
    // Enter acts according to which box has focus. In any other widget the key is not consumed and
    // gets its normal handling.
    if (isEnterKey(event)) {
        if (focusWidget() == thybh || focusWidget() == thymm) {
            setHyxx();
            return true;
        }
        if (focusWidget() == tzpmc) {
            btnGoodsClick();
            return true;
        }
        if (focusWidget() == cxGrid6) {
            btnKhOKClick();
            return true;
        }
        if (focusWidget() == txsl) {
            btnOk2Click();
            return true;
        }
    }
    return false;
}

} // namespace till
