// The selling window TF_PosMainForm: basket, entry box, total, key legend, system menu and key dispatch.
#pragma once
#include <QLabel>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <optional>
#include <span>

#include "core/ui/boxkeys.h"
#include "counter/ui/basketfooter.h"
#include "counter/ui/basketmodel.h"
#include "counter/ui/pictureview.h"
#include "database/lookups.h"
#include "pos/opensale.h"
#include "pos/ui/candidatepanel.h"
#include "pos/ui/lineeditpanel.h"
#include "settings/hotkeys.h"

class QAction;
class QComboBox;
class QHBoxLayout;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QTableView;
class QThread;
class QTimer;
class QVBoxLayout;
class QToolButton;

namespace till {

class TF_PosMainForm : public QMainWindow {
    Q_OBJECT
  public:
    explicit TF_PosMainForm(QWidget* parent = nullptr);
    ~TF_PosMainForm() override;

    // ---- layout (the window's own control names)
    QWidget* RzPanel_Menu;  // the menu strip at the top
    QToolButton* btnMenuSZ; // "系统功能": opens PopupMenu_Set
    QMenu* PopupMenu_Set;   // the system menu
    QAction* menu03;        // 商品列表字体设置(&L)
    QAction* N1;            // 打印当前收银员明细(&M)
    QAction* menu01;        // 快捷键设置(&N)
    QAction* menu02;        // 打印设置(&O)
    QAction* N3;            // 修改密码(&P)
    QAction* N4;            // 补打小票(&Q)
    QAction* N5;            // 挂账查询(&R)
    QAction* N6;            // 兑换赠品(&S)
    QAction* btnRhyadd;     // 增加会员(&T)
    QAction* btnRhyxf;      // 会员充值(&U)
    QAction* N7;            // 入款(&V)
    QAction* N8;            // 出款(&W)
    QAction* N9;            // 顾客退货(&X)
    QAction* menuImport;    // 商品导入
    QAction* menuDelivery;  // 到货入库
    QAction* menuConflicts; // 离线销售冲突
    QAction* btnHuanban;    // 换班(&Y)
    QAction* N10;           // 退出(&Z)

    // The sale's head: it shows the open sale (openSale()), the two lists choose for it.
    QWidget* RzPanel_Top;
    QLabel* compName;   // the shop's short name (c_jc)
    QLabel* gldjh;      // "单号": the open sale's document number
    QLabel* pos_Name;   // "收银员": the logged-in cashier
    QComboBox* comUser; // "导购": the salesperson credited with the sale; stays chosen for the next sale
    QLabel* cangku;     // "仓库" caption; the line-edit panel is placed below it
    QComboBox* comCk;   // "仓库": the warehouse sold from; locked while the basket has lines

    QTableView* cxGrid2;      // the basket grid
    BasketModel* Q_Posxs;     // the basket rows of the open sale
    GridFooter* basketFooter; // line count and the quantity and amount sums under the grid

    // The candidates of the last lookup (at least five rows, hidden without candidates): the grid cxGrid1.
    QWidget* RzPanel_Goods;
    CandidatePanel* candidates;

    QWidget* RzPanel_Mid;
    QLineEdit* tbh;        // the entry box: goods code, barcode or initials, scanned or typed
    QLabel* hjje;          // "合计金额": the basket total
    QToolButton* btnHelp1; // hides the key legend (F1)
    QToolButton* btnHelp2; // shows the key legend again (F1)

    QWidget* RzPanel_Bottom;
    QWidget* RzPanel_Bottom2; // key legend
    QWidget* RzPanel_Bottom1; // member panel
    QLabel* fk;
    QLabel* qx;
    QLabel* xgzk;
    QLabel* gd;
    QLabel* xgsl;
    QLabel* jg;
    QLabel* sc;
    QLabel* lockit;
    QLabel* qq;
    QLabel* xzhy;
    QLabel* swzp;
    QLabel* lltp;
    QLabel* xtgn; // the key of the system menu "系统功能"
    // The member panel's labels show openSale().member.
    QLabel* hy_bh;         // card number
    QLabel* hy_name;       // member name
    QLabel* hl_name;       // member level
    QLabel* hl_zk;         // the level's discount rate
    QLabel* hy_jf;         // points
    QLabel* hy_zhye;       // stored-value balance
    QLabel* hy_photo;      // the attached member's photo
    QToolButton* btnClose; // takes the member away while the basket is empty

    QLabel* RzStatusPane_Soft; // product name
    QLabel* pos_Status;        // "待销售状态" or "销售状态"
    QLabel* RzClockStatus1;    // the clock
    QLabel* offlineState;      // "离线" and the sales waiting for the server, while the till sells from its copy

    PictureView* Image_Pic;
    // The floating line-edit panel; while it is shown only its own keys apply.
    LineEditPanel* RzPanel_Spsl;

    // ---- window values
    QString shiftStart;           // start of the cashier's shift, "yyyy-MM-dd HH:mm:ss"
    bool discountColumns = false; // cs_posdj: the discount and discounted-price columns are shown
    bool payKeyGuard = false;     // a payment is open: a repeated pay key is ignored
    // What posYxsp opens the line-edit panel for; none after a price edit was asked for.
    std::optional<LineEditPanel::Mode> lineEditMode;

    // ---- what other parts use
    // The open sale the window shows; documentNumber() .. memberNumber() read it.
    const OpenSale& openSale() const { return sale_; }
    QString documentNumber() const;
    QString warehouseKey() const;
    QString salespersonKey() const;
    QString memberNumber() const;
    bool basketEmpty() const;
    // The focused basket line's id, 0 without one.
    qint64 focusedLineId() const;
    const HotkeyMap& hotkeys() const { return keys_; }
    // Whether the activation has run (it runs once).
    bool activated() const { return activated_; }
    // The activation ended the program (no till right).
    bool ended() const { return ending_; }

    // ---- operations
    // Once the window is shown after the log-in: till right, parameters, the first sale.
    void FormActivate();
    // Starts a sale: a new number when `docNumber` is empty (member taken away), else that one (a recall).
    void setInitValue(const QString& docNumber = QString());
    // Reads the basket of `docNumber` again and focuses its first line.
    void openGridViewData(const QString& docNumber);
    // Reads the configured keys.
    void loadKey();
    // Writes the configured keys into the key legend.
    void refreshLegend();
    // The money and quantity formats of the grid and its footer.
    void applyNumberFormats();
    // The total into hjje (rounding the lines with cs_zjews), the state and the warehouse lock.
    void updateBottomHjje();
    // A total read with a change: into hjje, the state and the warehouse lock.
    void showTotal(const BasketTotal& total);
    // The plain sum of the lines into hjje, after the line-edit panel opened.
    void updateBottomJe();
    void setBasketFontSize(int pointSize);
    // The dispatcher: answers true when the key was used.
    bool FormKeyDown(QKeyEvent* e);
    void btnMenuSZClick(); // opens the system menu
    void btnHelp1Click();  // hides the key legend
    void btnHelp2Click();  // shows the key legend
    // Shows (or hides) the focused goods' picture.
    void dispPic();
    void Image_PicClick(); // hides the picture
    void suoJi();          // locks the screen until the cashier's password is typed
    void openDrawer();     // kicks the cash drawer
    // The pay command; answers true when the sale was paid.
    bool payCommand();
    void deleteFocusedLine(); // deletes the focused basket line
    void deleteAllLines();    // asks, then deletes every line of the open sale
    // `posHy`: the member selection dialog, then the member panel or the key legend.
    void posHy();
    // The member panel's close button: takes the member away while the basket is empty.
    void btnCloseClick();
    // Shows the member panel when the open sale's member is confirmed, else the key legend.
    void showMemberOrLegend();
    // Shows one page of the bottom panel: the member panel or the key legend.
    void showBottomPage(bool member);
    // The system menu's member entries: registration, recharge of the attached member, redemption.
    void btnRhyaddClick();
    void btnRhyxfClick();
    void N6Click();
    // Makes the focused line a gift (price 0).
    void markFocusedLineAsGift();
    // `posGD`: the sale is put on hold and a new one starts.
    void posGD();
    // `posJG`: the recall dialog (refused while the basket has lines), then the recalled sale.
    void posJG();

    // ---- ringing up
    // Focus came into the entry box: the candidate and line-edit panels go away.
    void tbhEnter();
    // Enter in the entry box: looks up the trimmed text up to a full-width comma.
    void tbhKeyUp();
    // The lookup of a key in the chosen warehouse: one row (or an exact barcode) is taken at
    // once, several are offered in the candidate grid.
    void setFilterGoods(const QString& key);
    // Turns candidate `row` into a basket line (expiry rule, pricing, the new row). Answers
    // whether a line was added.
    bool selectGoods(int row);
    // `posYxsp`: opens the line-edit panel on the focused line in lineEditMode (quantity unless
    // price and discount were asked for). Answers whether it opened.
    bool posYxsp();

    // Menu handlers.
    void menu03Click();        // basket font size
    void menu01Click();        // key settings
    void menu02Click();        // printer settings
    void N3Click();            // change password
    void N4Click();            // reprint a receipt of today
    void N5Click();            // recall a held sale
    void N1Click();            // print the cashier's detail
    void N7Click();            // cash in
    void N8Click();            // cash out
    void N9Click();            // customer return
    void menuImportClick();    // goods, members or opening stock from a file (supervisor)
    void menuDeliveryClick();  // a delivery list received into stock (supervisor)
    void menuConflictsClick(); // the offline sales the server took on short batches
    void btnHuanbanClick();    // shift handover; a stored handover closes the window
    void N10Click();           // exit

    // The closing questions; answers whether the window may close.
    bool FormClose();

    // ---- selling while the server is out of reach
    // A failure that says the server is gone moves the till to its copy with the open basket; answers
    // true when the till sells offline now, so that the caller may try once more.
    bool serverLost(const std::exception& e);
    // Refuses, with a sentence, what must wait for the server while the till sells offline.
    bool refusedOffline(const QString& what);
    // Moves the till to its copy with the open basket; answers whether it sells offline now.
    bool goOffline();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    // The layout, top to bottom, then the floating panels.
    void buildLayout();
    void buildMenuStrip(QWidget* central, QVBoxLayout* main);
    void buildSaleHead(QWidget* central, QVBoxLayout* main);
    void buildBasketGrid(QWidget* central, QVBoxLayout* main);
    void buildCandidatePanel(QWidget* central, QVBoxLayout* main);
    void buildEntryRow(QWidget* central, QVBoxLayout* main);
    void buildBottomPanel(QWidget* central, QVBoxLayout* main);
    void buildKeyLegend(QHBoxLayout* bottom);
    void buildMemberPanel(QHBoxLayout* bottom);
    void buildStatusBar();
    void buildFloatingPanels();
    void buildMenu();
    // A command of the window: run by its key, by its entry in the system menu, or by both.
    struct Command {
        QString name; // the hotkey table's name when its key is configured there, else its own
        int key = 0;  // a key that runs it whatever the hotkey table holds; 0: none
        // What its key waits for; a key whose command is not ready goes on to the next command.
        bool needsLines = false;                   // the basket has lines
        bool needsEmptyEntry = false;              // the entry box is empty
        bool needsNoPayment = false;               // no payment is open
        bool endsKeys = false;                     // once run, the key is tried on no later command
        QLabel* TF_PosMainForm::*legend = nullptr; // the legend's label showing its configured key
        const char* menu = nullptr;                // its caption in the system menu (UTF-8); none: no entry
        QAction* TF_PosMainForm::*menuEntry = nullptr;
        // Runs the command; answers whether its key was used.
        bool (*run)(TF_PosMainForm& w) = nullptr;
    };
    // Every command, in the order a key is tried on them; the menu entries in the menu's order.
    static std::span<const Command> commands();
    void fillSalespersons();
    bool fillWarehouses();
    void focusLine(int row);
    // After a basket change: the total (which rounds the lines), the basket read again with the
    // line `id` focused (the last line when 0 or gone), the focus back in the entry box.
    void basketChanged(qint64 id);
    // After a change of the one line `id` (a scan, a line edit, a gift, a deletion): the total, that
    // line alone read again into the grid and focused (the last line when it is gone), the focus
    // back in the entry box. Nothing else of the basket is read. `total`: the basket's new total when
    // the change brought it along (a scan), else it is read.
    void lineChanged(qint64 id, const BasketTotal* total = nullptr);
    void lineEditSaved(qint64 id, bool wholeOrder);
    void updateFooter();
    void endProgram();
    // Writes the open sale's member into the member panel's labels.
    void showMember();

    // Offline selling: the server probe, the hand-over of waiting sales, the blocks of numbers.
    void startOfflineWatch(); // the status label and the timer; built with the status bar
    void stopOfflineWork();   // stops the timer and waits for the background threads
    void offlineTick();
    void startServerProbe();
    void startCopyRefresh();
    void showOfflineState();
    QTimer* offlineTimer_ = nullptr;
    std::optional<bool> onServer_;
    bool probing_ = false;
    bool refreshing_ = false;
    // The background threads, waited for when the window goes, so that none outlives the program's data.
    QPointer<QThread> probeThread_;
    QPointer<QThread> refreshThread_;
    bool serverBack_ = false;
    qint64 nextProbeMs_ = 0;
    qint64 nextBlocksMs_ = 0;
    qint64 handOverPausedUntilMs_ = 0;

    OpenSale sale_;
    HotkeyMap keys_;
    EntryList userList_;
    EntryList ckList_;
    QTimer* clock_;
    bool activated_ = false;
    bool activationQueued_ = false;
    bool ending_ = false;
    bool closing_ = false;
    // Basket columns sized to their content; the goods name takes what is left.
    void fitBasketColumns();
    // Larger screens get larger text: every font of the window grows with the screen's height.
    void scaleToScreen();
    double textScale_ = 1.0;
    std::optional<QFont> headerFont_; // the captions' own font, before any fitting
    // Keys typed while a box was open over the window, and every key after them until they are
    // done: replayed in their order into the window, as if typed now.
    QList<TypedKey> pendingKeys_;
    bool replaying_ = false;
    void enqueueKeys(const QList<TypedKey>& keys);
    void drainKeys();
    // Keys in the entry box and the candidate grid that are no commands: Up/Down move the basket
    // line, characters typed into the candidate grid start a new lookup. Answers true when used.
    bool entryKeys(QObject* watched, QKeyEvent* key);
    // The key event last dispatched and where, so that its propagation to parents is not
    // dispatched a second time.
    const QEvent* lastKeyEvent_ = nullptr;
    QPointer<QObject> lastKeyReceiver_;
    int lastKey_ = 0;
    quint64 lastKeyTime_ = 0;
};

} // namespace till
