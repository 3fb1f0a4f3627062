// The selling window's layout: its panels top to bottom, the floating panels, the system menu, and the
// sizes that follow the screen and the basket's contents.
#include "counter/ui/posmainform.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "core/clock.h"
#include "core/session.h"
#include "core/ui/textboxes.h"
#include "pos/goodslookup.h"
#include "settings/basketfont.h"
#include "shell/ui/posxs_login.h"

namespace till {

namespace {

// Creates a label owned by parent, with a bold copy of its own font and red text set through a
// style sheet. The caller places it in a layout.
QLabel* redBold(QWidget* parent)
{
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

QLabel* red(QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setStyleSheet(QStringLiteral("color: red;"));
    return l;
}

// Returns a copy of base with a pixel size. Because bold is always set explicitly, passing false
// clears any bold in base. Pixel sizes matter here: scaleToScreen rescales only fonts that carry a
// pixel size set on the widget itself.
QFont pixelFont(const QFont& base, int px, bool bold = false)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

// The entry box's character rule, applied alike to typed keys, pasted text and input-method text.
class EntryBoxFilter : public QValidator {
  public:
    using QValidator::QValidator;
    // Returns Acceptable on every input, so no text is ever blocked; the input is rewritten in
    // place instead.
    State validate(QString& input, int& pos) const override
    {
        const QString filtered = filterEntryText(input);
        if (filtered != input) {
            // The cursor moves to the filtered length of the text that was before it. For example,
            // if filtering drops one of the four characters before the cursor, pos goes from 4 to
            // 3.
            pos = int(filterEntryText(input.left(pos)).size());
            input = filtered;
        }
        return Acceptable;
    }
};

// A caption and the label beside it, in the key legend and the member panel.
struct LegendItem {
    const char* caption;
    // label points at one of the window's QLabel* fields, so the building loop can create the
    // label and store it straight into that field.
    QLabel** label;
};

} // namespace

// The build calls run in the window's top-to-bottom order, because each adds its panel to the end
// of main. The system menu is not built here: buildMenu needs btnMenuSZ and so must come after
// this method.
void TF_PosMainForm::buildLayout()
{
    auto* central = new QWidget(this);
    auto* main = new QVBoxLayout(central);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    setCentralWidget(central);
    buildMenuStrip(central, main);
    buildSaleHead(central, main);
    buildBasketGrid(central, main);
    buildCandidatePanel(central, main);
    buildEntryRow(central, main);
    buildBottomPanel(central, main);
    buildStatusBar();
    buildFloatingPanels();
    // The window fills the screen: what it shows never makes it wider or taller than the screen (a kiosk
    // window manager does not take such a window back to the screen's size).
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    tbh->setFocus();
}

// 1. The menu strip.
void TF_PosMainForm::buildMenuStrip(QWidget* central, QVBoxLayout* main)
{
    RzPanel_Menu = new QFrame(central);
    // This fixed height of 25 is the base that scaleToScreen multiplies.
    RzPanel_Menu->setFixedHeight(25);
    auto* menuRow = new QHBoxLayout(RzPanel_Menu);
    menuRow->setContentsMargins(2, 0, 2, 0);
    btnMenuSZ = new QToolButton(RzPanel_Menu);
    btnMenuSZ->setText(QStringLiteral("系统功能"));
    btnMenuSZ->setAutoRaise(true);
    // The button never takes the focus, so a click on it leaves the entry box ready for the next
    // scan.
    btnMenuSZ->setFocusPolicy(Qt::NoFocus);
    menuRow->addWidget(btnMenuSZ);
    menuRow->addStretch();
    main->addWidget(RzPanel_Menu);
}

// 2. The sale's head.
void TF_PosMainForm::buildSaleHead(QWidget* central, QVBoxLayout* main)
{
    RzPanel_Top = new QFrame(central);
    static_cast<QFrame*>(RzPanel_Top)->setFrameShape(QFrame::StyledPanel);
    auto* top = new QHBoxLayout(RzPanel_Top);
    compName = new QLabel(RzPanel_Top);
    compName->setFont(pixelFont(compName->font(), 16, true));
    top->addWidget(compName);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("单号："), RzPanel_Top));
    gldjh = redBold(RzPanel_Top);
    top->addWidget(gldjh);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("收银员："), RzPanel_Top));
    pos_Name = redBold(RzPanel_Top);
    top->addWidget(pos_Name);
    top->addSpacing(20);
    top->addWidget(new QLabel(QStringLiteral("导    购："), RzPanel_Top));
    comUser = new QComboBox(RzPanel_Top);
    comUser->setMinimumWidth(120);
    // Both lists take the focus only when clicked, never by tabbing, so typing keeps going to the
    // entry box.
    comUser->setFocusPolicy(Qt::ClickFocus);
    top->addWidget(comUser);
    top->addSpacing(20);
    cangku = new QLabel(QStringLiteral("仓    库："), RzPanel_Top);
    top->addWidget(cangku);
    comCk = new QComboBox(RzPanel_Top);
    comCk->setMinimumWidth(140);
    comCk->setFocusPolicy(Qt::ClickFocus);
    top->addWidget(comCk);
    top->addStretch();
    main->addWidget(RzPanel_Top);
    // The open sale follows the choices, whether made by hand or by filling the lists.
    connect(comUser, &QComboBox::currentIndexChanged, this,
            [this](int at) { sale_.salespersonSn = listItemCode(userList_, at); });
    connect(comCk, &QComboBox::currentIndexChanged, this,
            [this](int at) { sale_.warehouseSn = listItemCode(ckList_, at); });
}

// 3. The basket grid with its footer.
void TF_PosMainForm::buildBasketGrid(QWidget* central, QVBoxLayout* main)
{
    // The basket model is owned by the window. Q_Posxs is the model that the commands read fields
    // such as t_zp and g_sn from.
    Q_Posxs = new BasketModel(this);
    cxGrid2 = new QTableView(central);
    useRowNumberHeader(cxGrid2);
    cxGrid2->setModel(Q_Posxs);
    cxGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid2->setSortingEnabled(false);
    cxGrid2->setWordWrap(false);
    // The entry box keeps the focus: a click only chooses the line, so the next scan still lands.
    cxGrid2->setFocusPolicy(Qt::NoFocus);
    cxGrid2->verticalHeader()->setFixedWidth(40);
    cxGrid2->verticalHeader()->setSectionsClickable(false);
    // The 16-pixel Tahoma header font is copied into headerFont_ before any shrinking.
    // fitBasketColumns shrinks from this copy and scaleToScreen rescales it.
    cxGrid2->horizontalHeader()->setFont(pixelFont(QFont(QStringLiteral("Tahoma")), 16)); // cxHeaderStyle
    headerFont_ = cxGrid2->horizontalHeader()->font();
    cxGrid2->horizontalHeader()->setSectionsMovable(false);
    QFont gridFont(QStringLiteral("宋体"));
    // This is only the starting size; setBasketFontSize later replaces it with the configured size
    // times textScale_.
    gridFont.setPointSize(kDefaultBasketFontSize);
    cxGrid2->setFont(gridFont);
    // fitBasketColumns reads the footer's cell texts to size the columns, so the footer is made
    // together with the grid.
    basketFooter = new GridFooter(cxGrid2, central);
    main->addWidget(cxGrid2, 1);
    main->addWidget(basketFooter);
    connect(cxGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { Q_Posxs->setFocusedRow(current.isValid() ? current.row() : -1); });
    // A click hides the line-edit panel and gives the entry box the focus with MouseFocusReason.
    // Because that reason is neither ActiveWindow nor Popup, eventFilter treats it as entering the
    // box and calls tbhEnter.
    connect(cxGrid2, &QTableView::clicked, this, [this] {
        // The null check guards against RzPanel_Spsl, which buildFloatingPanels creates only after
        // this method has run.
        if (RzPanel_Spsl)
            RzPanel_Spsl->hide();
        tbh->setFocus(Qt::MouseFocusReason);
    });
}

// 4. The candidates of the last lookup.
void TF_PosMainForm::buildCandidatePanel(QWidget* central, QVBoxLayout* main)
{
    RzPanel_Goods = new QFrame(central);
    // The height of 108 is provisional; it is replaced below once the panel can measure five rows.
    RzPanel_Goods->setFixedHeight(108);
    auto* goodsLayout = new QVBoxLayout(RzPanel_Goods);
    goodsLayout->setContentsMargins(0, 0, 0, 0);
    candidates = new CandidatePanel(RzPanel_Goods);
    goodsLayout->addWidget(candidates);
    // The panel stays hidden until a lookup fills it. Esc hides it again before Esc can close the
    // window.
    RzPanel_Goods->hide();
    main->addWidget(RzPanel_Goods);
    connect(candidates, &CandidatePanel::goodsPicked, this, [this](int row) { selectGoods(row); });
    // Five candidates at least are in sight, whatever the font.
    RzPanel_Goods->setFixedHeight(std::max(108, candidates->heightForRows(5)));
}

// 5. Entry box and total.
void TF_PosMainForm::buildEntryRow(QWidget* central, QVBoxLayout* main)
{
    RzPanel_Mid = new QFrame(central);
    RzPanel_Mid->setFixedHeight(45);
    static_cast<QFrame*>(RzPanel_Mid)->setFrameShape(QFrame::StyledPanel);
    auto* mid = new QHBoxLayout(RzPanel_Mid);
    auto* entryCaption = new QLabel(QStringLiteral("请输入商品编号/条码："), RzPanel_Mid);
    entryCaption->setFont(pixelFont(entryCaption->font(), 16, true));
    mid->addWidget(entryCaption);
    tbh = new QLineEdit(RzPanel_Mid);
    tbh->setFont(pixelFont(tbh->font(), 19));
    tbh->setMinimumWidth(260);
    // The validator is owned by tbh and rewrites text through EntryBoxFilter.
    tbh->setValidator(new EntryBoxFilter(tbh));
    searchBox(tbh);
    // A scanner types the code and Enter as fast as keys come: the lookup runs right here.
    connect(tbh, &QLineEdit::returnPressed, this, &TF_PosMainForm::tbhKeyUp);
    mid->addWidget(tbh);
    mid->addSpacing(30);
    auto* totalCaption = new QLabel(QStringLiteral("合计金额："), RzPanel_Mid);
    totalCaption->setFont(pixelFont(totalCaption->font(), 16, true));
    mid->addWidget(totalCaption);
    hjje = redBold(RzPanel_Mid);
    hjje->setFont(pixelFont(hjje->font(), 19, true));
    hjje->setMinimumWidth(120);
    mid->addWidget(hjje);
    mid->addStretch();
    // The two help buttons share one place of fixed width: shown, swapped or both hidden (a member
    // attached), the entry box beside them keeps its size.
    auto* helpSlot = new QWidget(RzPanel_Mid);
    auto* help = new QHBoxLayout(helpSlot);
    help->setContentsMargins(0, 0, 0, 0);
    btnHelp1 = new QToolButton(helpSlot);
    btnHelp1->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    btnHelp1->setToolTip(QStringLiteral("隐藏快捷键说明(F1)"));
    btnHelp1->setFocusPolicy(Qt::NoFocus);
    btnHelp2 = new QToolButton(helpSlot);
    btnHelp2->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnHelp2->setToolTip(QStringLiteral("显示快捷键说明(F1)"));
    btnHelp2->setFocusPolicy(Qt::NoFocus);
    btnHelp2->hide();
    help->addWidget(btnHelp1);
    help->addWidget(btnHelp2);
    // The slot is as wide as the wider of the two buttons, so swapping them or hiding both never
    // moves the widgets beside it.
    helpSlot->setFixedWidth(std::max(btnHelp1->sizeHint().width(), btnHelp2->sizeHint().width()));
    mid->addWidget(helpSlot);
    main->addWidget(RzPanel_Mid);
    connect(btnHelp1, &QToolButton::clicked, this, &TF_PosMainForm::btnHelp1Click);
    connect(btnHelp2, &QToolButton::clicked, this, &TF_PosMainForm::btnHelp2Click);
}

// 6. Key legend and member panel, one at a time.
void TF_PosMainForm::buildBottomPanel(QWidget* central, QVBoxLayout* main)
{
    RzPanel_Bottom = new QFrame(central);
    RzPanel_Bottom->setFixedHeight(50);
    auto* bottom = new QHBoxLayout(RzPanel_Bottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    buildKeyLegend(bottom);
    buildMemberPanel(bottom);
    main->addWidget(RzPanel_Bottom);
}

void TF_PosMainForm::buildKeyLegend(QHBoxLayout* bottom)
{
    RzPanel_Bottom2 = new QWidget(RzPanel_Bottom);
    auto* legend = new QGridLayout(RzPanel_Bottom2);
    legend->setContentsMargins(8, 2, 8, 2);
    legend->setVerticalSpacing(2);
    const LegendItem items[] = {
        {"付款结账：", &fk},   {"打开钱箱：", &qx},   {"修改折扣：", &xgzk}, {"挂单：", &gd},
        {"修改数量：", &xgsl}, {"解挂：", &jg},       {"删除当前：", &sc},   {"锁定屏幕：", &lockit},
        {"删除全部：", &qq},   {"选择会员：", &xzhy}, {"设为赠品：", &swzp}, {"浏览图片：", &lltp},
        {"系统功能：", &xtgn},
    };
    int n = 0;
    for (const LegendItem& item : items) {
        // The legend items fill two rows, column pair by column pair. For example, item 4 (修改数量)
        // goes to row 0, columns 4 and 5, and item 12 (系统功能) goes to row 0, columns 12 and 13. The
        // 13 items therefore use columns 0 to 13.
        const int row = n % 2;
        const int col = (n / 2) * 2;
        legend->addWidget(new QLabel(QString::fromUtf8(item.caption), RzPanel_Bottom2), row, col, Qt::AlignRight);
        *item.label = new QLabel(RzPanel_Bottom2);
        (*item.label)->setStyleSheet(QStringLiteral("color: blue;"));
        // The pay label is reparented into a small row that also holds a fixed F5 label, because
        // F5 pays whatever key is configured.
        if (item.label == &fk) {
            // The fixed pay key stands beside the configurable one.
            auto* pair = new QWidget(RzPanel_Bottom2);
            auto* h = new QHBoxLayout(pair);
            h->setContentsMargins(0, 0, 0, 0);
            auto* f5 = new QLabel(QStringLiteral("F5"), pair);
            f5->setStyleSheet(QStringLiteral("color: blue;"));
            h->addWidget(f5);
            fk->setParent(pair);
            h->addWidget(fk);
            h->addStretch();
            legend->addWidget(pair, row, col + 1);
        } else {
            legend->addWidget(*item.label, row, col + 1);
        }
        ++n;
    }
    legend->setHorizontalSpacing(6);
    // Each odd column, 1 through 13, holds key names and keeps at least 80 pixels. Column 14 is
    // empty and stretches to take the spare width.
    for (int c = 1; c < 14; c += 2)
        legend->setColumnMinimumWidth(c, 80);
    legend->setColumnStretch(14, 1);
    bottom->addWidget(RzPanel_Bottom2);
}

void TF_PosMainForm::buildMemberPanel(QHBoxLayout* bottom)
{
    RzPanel_Bottom1 = new QWidget(RzPanel_Bottom);
    auto* member = new QGridLayout(RzPanel_Bottom1);
    member->setContentsMargins(8, 2, 8, 2);
    member->setVerticalSpacing(2);
    const LegendItem memberItems[] = {
        {"会员编号：", &hy_bh}, {"会员名称：", &hy_name}, {"会员级别：", &hl_name},
        {"会员折扣：", &hl_zk}, {"会员积分：", &hy_jf},   {"账户余额：", &hy_zhye},
    };
    int n = 0;
    for (const LegendItem& item : memberItems) {
        // The member items go three to a row. For example, item 4 (会员积分) goes to row 1, columns 2
        // and 3.
        const int row = n / 3;
        const int col = (n % 3) * 2;
        member->addWidget(new QLabel(QString::fromUtf8(item.caption), RzPanel_Bottom1), row, col, Qt::AlignRight);
        *item.label = red(RzPanel_Bottom1);
        (*item.label)->setMinimumWidth(100);
        member->addWidget(*item.label, row, col + 1);
        ++n;
    }
    hy_photo = new QLabel(RzPanel_Bottom1);
    hy_photo->setObjectName(QStringLiteral("hy_photo"));
    hy_photo->setFixedSize(48, 60);
    hy_photo->setAlignment(Qt::AlignCenter);
    // The photo (column 7) and the close button (column 6) each span both rows. Column 5, the
    // third value column, is the one that stretches.
    member->addWidget(hy_photo, 0, 7, 2, 1);
    btnClose = new QToolButton(RzPanel_Bottom1);
    btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnClose->setToolTip(QStringLiteral("隐藏会员面板,并清空会员信息"));
    btnClose->setFocusPolicy(Qt::NoFocus);
    member->addWidget(btnClose, 0, 6, 2, 1, Qt::AlignTop | Qt::AlignRight);
    connect(btnClose, &QToolButton::clicked, this, &TF_PosMainForm::btnCloseClick);
    member->setColumnStretch(5, 1);
    // The member panel starts hidden, so the key legend is what shows first. The F1 command does
    // nothing while the legend is hidden.
    RzPanel_Bottom1->hide();
    bottom->addWidget(RzPanel_Bottom1);
}

// 7. Status bar.
void TF_PosMainForm::buildStatusBar()
{
    RzStatusPane_Soft = new QLabel(this);
    pos_Status = new QLabel(this);
    RzClockStatus1 = new QLabel(this);
    statusBar()->addWidget(RzStatusPane_Soft, 1);
    statusBar()->addWidget(pos_Status, 1);
    // offlineState is placed in the status bar only after startOfflineWatch has run.
    startOfflineWatch();
    statusBar()->addWidget(offlineState);
    statusBar()->addPermanentWidget(RzClockStatus1);
    RzStatusPane_Soft->setText(productShortName() + QStringLiteral("软件"));
    clock_ = new QTimer(this);
    connect(clock_, &QTimer::timeout, this, [this] { RzClockStatus1->setText(nowText()); });
    // The clock updates once a second. The text is also set right away, so the pane is not blank
    // for the first second.
    clock_->start(1000);
    RzClockStatus1->setText(nowText());
}

// The floating picture view and line-edit panel.
void TF_PosMainForm::buildFloatingPanels()
{
    // Floating picture view.
    Image_Pic = new PictureView(this);
    // dispPic scales pictures to this size minus 2 pixels so they fit inside the box frame.
    Image_Pic->setFixedSize(199, 149);
    Image_Pic->setFrameShape(QFrame::Box);
    Image_Pic->setAlignment(Qt::AlignCenter);
    Image_Pic->setAutoFillBackground(true);
    Image_Pic->hide();
    connect(Image_Pic, &PictureView::clicked, this, &TF_PosMainForm::Image_PicClick);

    // Floating line-edit panel.
    RzPanel_Spsl = new LineEditPanel(this);
    // The line-edit panel asks for a supervisor through the same login dialog that
    // markFocusedLineAsGift uses.
    RzPanel_Spsl->setAuthorizer([this](const QString& caption) { return TF_Posxs_Login::authorize(this, caption); });
    connect(RzPanel_Spsl, &LineEditPanel::saved, this, &TF_PosMainForm::lineEditSaved);
    // However the line-edit panel closes, the entry box gets the focus back.
    connect(RzPanel_Spsl, &LineEditPanel::closed, this, [this] { tbh->setFocus(); });
}

// Only table entries with menu text become actions, and they appear in the table's order. Each
// action is stored into the window's field named by menuEntry.
void TF_PosMainForm::buildMenu()
{
    PopupMenu_Set = new QMenu(this);
    for (const Command& c : commands()) {
        if (!c.menu)
            continue;
        QAction* a = PopupMenu_Set->addAction(QString::fromUtf8(c.menu));
        this->*c.menuEntry = a;
        // The command's run is captured by value, so choosing the menu entry runs exactly what the
        // command table runs for it.
        connect(a, &QAction::triggered, this, [this, run = c.run] { run(*this); });
    }
    connect(btnMenuSZ, &QToolButton::clicked, this, &TF_PosMainForm::btnMenuSZClick);
}

void TF_PosMainForm::setBasketFontSize(int pointSize)
{
    QFont f = cxGrid2->font();
    // The configured size is multiplied by the screen scale. For example, 12 points on a 1080-line
    // screen (scale 1.35) becomes 16.2 points.
    f.setPointSizeF(pointSize * textScale_);
    cxGrid2->setFont(f);
    basketFooter->setFont(f);
    basketFooter->updateGeometry();
    // The row height follows the new font: its height plus 8 pixels.
    cxGrid2->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 8);
    fitBasketColumns();
}

void TF_PosMainForm::scaleToScreen()
{
    const QScreen* sc = screen();
    // Laid out for 800 lines (1280×800); a 1080-line screen shows everything a third larger.
    const double scale = sc ? std::clamp(sc->geometry().height() / 800.0, 1.0, 2.0) : 1.0;
    // An unchanged scale returns at once, so repeated calls do not scale fonts twice.
    if (scale == textScale_)
        return;
    // Fonts are scaled by the change from the old scale, not from the base. For example, going
    // from 1.35 back to 1.0 multiplies them by about 0.74.
    const double by = scale / textScale_;
    textScale_ = scale;
    QFont base = font();
    if (base.pointSizeF() > 0)
        base.setPointSizeF(base.pointSizeF() * by);
    setFont(base);
    const auto widgets = findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        if (w == cxGrid2 || w == basketFooter || w == cxGrid2->horizontalHeader())
            continue; // the basket's own sizes are scaled below and where they are applied
        QFont f = w->font();
        // Only widgets that set a pixel-size font themselves are rescaled; the others inherit the
        // window font scaled above.
        if (f.pixelSize() > 0 && w->testAttribute(Qt::WA_SetFont)) {
            // The size is rounded to the nearest pixel: 16 px times 1.35 is 21.6, which gives 22.
            f.setPixelSize(int(f.pixelSize() * by + 0.5));
            w->setFont(f);
        }
    }
    // Panel heights are the base heights times the full scale, so they do not drift over repeated
    // calls.
    RzPanel_Menu->setFixedHeight(int(25 * scale));
    RzPanel_Mid->setFixedHeight(int(45 * scale));
    RzPanel_Bottom->setFixedHeight(int(50 * scale));
    RzPanel_Goods->setFixedHeight(std::max(int(108 * scale), candidates->heightForRows(5)));
    headerFont_->setPixelSize(int(headerFont_->pixelSize() * by + 0.5));
    // The configured basket size is applied again at the new scale, which also refits the columns.
    setBasketFontSize(basketFontSize());
}

void TF_PosMainForm::fitBasketColumns()
{
    // Every column as wide as its caption, its widest value (a typical value while empty) and its
    // footer. When they do not all fit, the maker, the licence and the size give way (elided), and
    // the UDI down to half its width; then the cells take a smaller font than the configured one;
    // only at the smallest font do the goods name and the rest of the UDI give way too. Codes, batch,
    // dates and amounts never do.
    if (!headerFont_)
        headerFont_ = cxGrid2->horizontalHeader()->font();
    // The captions start from the unshrunk header font on every call, so a wider viewport gets its
    // larger captions back.
    QFont captions = *headerFont_;
    const int nameColumn = BasketModel::columnOf(QStringLiteral("g_name"));
    const int udiColumn = BasketModel::columnOf(QStringLiteral("t_udi"));
    // The typical values give empty or short columns a width that real amounts and dates will fit.
    const QHash<QString, QString> typical = {{QStringLiteral("ls_dj"), QStringLiteral("9,999.99")},
                                             {QStringLiteral("ls_dhdj"), QStringLiteral("9,999.99")},
                                             {QStringLiteral("ls_zje"), QStringLiteral("99,999.99")},
                                             {QStringLiteral("ls_sl"), QStringLiteral("999.00")},
                                             {QStringLiteral("ls_dzl"), QStringLiteral("0.00")},
                                             {QStringLiteral("t_yxq"), QStringLiteral("2028-09")},
                                             {QStringLiteral("t_scrq"), QStringLiteral("2025-09-01")}};
    const int room = cxGrid2->viewport()->width();
    const int columns = Q_Posxs->columnCount();
    QFont cells = cxGrid2->font();
    QVector<int> widths(columns, 0);
    for (;;) {
        const QFontMetrics fm(cells);
        const QFontMetrics head(captions);
        const QVector<int> content = Q_Posxs->contentWidths(cells);
        int total = 0;
        for (int c = 0; c < columns; ++c) {
            if (cxGrid2->isColumnHidden(c))
                continue;
            const QString& field = BasketModel::fields().at(c);
            // A column's width is the widest of its caption, its typical value, its footer text
            // plus 6, and its content, plus 10 pixels of padding.
            const int w = std::max({head.horizontalAdvance(BasketModel::captions().at(c)),
                                    fm.horizontalAdvance(typical.value(field)),
                                    fm.horizontalAdvance(basketFooter->cellText(c)) + 6, content.at(c)});
            widths[c] = w + 10;
            total += widths[c];
        }
        // Each step: the column and the width it may give way down to.
        const auto captionWidth = [&](int c) { return head.horizontalAdvance(BasketModel::captions().at(c)) + 10; };
        const auto least = [&](int c) {
            // A column may give way down to its caption width or to the width of a four-character
            // sample, whichever is larger.
            return std::max(captionWidth(c), fm.horizontalAdvance(QStringLiteral("医用棉签")) + 10);
        };
        // The smallest stage is reached at 9 points, or when the viewport is narrower than 200
        // pixels.
        const bool smallest = cells.pointSizeF() <= 9 || room < 200;
        QList<std::pair<int, int>> steps = {
            {BasketModel::columnOf(QStringLiteral("g_sccs")), least(BasketModel::columnOf(QStringLiteral("g_sccs")))},
            {BasketModel::columnOf(QStringLiteral("color_name")),
             least(BasketModel::columnOf(QStringLiteral("color_name")))},
            {BasketModel::columnOf(QStringLiteral("gg_name")), least(BasketModel::columnOf(QStringLiteral("gg_name")))},
            {udiColumn, std::max(captionWidth(udiColumn), widths[udiColumn] / 2)},
        };
        if (smallest)
            steps += {{nameColumn, least(nameColumn)}, {udiColumn, captionWidth(udiColumn)}};
        for (const auto& [c, floor] : std::as_const(steps)) {
            if (total <= room)
                break;
            if (cxGrid2->isColumnHidden(c))
                continue;
            // A step gives up the smaller of the excess and the column's slack. For example, with
            // total 1100, room 1000, and the maker column at 150 with a floor of 80, the column
            // gives 70. A next column at 120 with a floor of 80 gives 30, and the total then fits.
            const int give = std::min(widths[c] - floor, total - room);
            if (give > 0) {
                widths[c] -= give;
                total -= give;
            }
        }
        // The loop stops once the columns fit, or when the font or the room cannot shrink further.
        // Otherwise the cells lose half a point and every width is measured again.
        if (total <= room || cells.pointSizeF() <= 9 || room < 200)
            break;
        cells.setPointSizeF(cells.pointSizeF() - 0.5);
        // The captions shrink in step with the cells.
        const double share = cells.pointSizeF() / cxGrid2->font().pointSizeF();
        // For example, with 12 points configured and cells at 11 points, the share is about 0.917.
        // A 16-pixel header then becomes 15 pixels, and it never goes below 11 pixels.
        captions.setPixelSize(std::max(11, int(headerFont_->pixelSize() * share + 0.5)));
    }
    // The header font is set only when it changed, which avoids a needless relayout on each
    // resize.
    if (cxGrid2->horizontalHeader()->font() != captions)
        cxGrid2->horizontalHeader()->setFont(captions);
    int used = 0;
    for (int c = 0; c < columns; ++c)
        if (c != nameColumn && !cxGrid2->isColumnHidden(c)) {
            cxGrid2->setColumnWidth(c, widths[c]);
            used += widths[c];
        }
    // The goods name takes what is left over, never less than its share.
    cxGrid2->setColumnWidth(nameColumn, std::max(widths[nameColumn], room - used));
    // The model gets no font override while the cells still use the grid's own font.
    Q_Posxs->setCellFont(cells == cxGrid2->font() ? std::nullopt : std::optional<QFont>(cells));
    // The footer's count and sums stand under their columns in the cells' font.
    if (basketFooter->font() != cells) {
        basketFooter->setFont(cells);
        basketFooter->updateGeometry();
    }
}

} // namespace till
