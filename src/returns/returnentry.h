// Return entry: the working rows of a return (jxc_xsthsp), loading a posted sale, the sale search and the refund
// amount.
#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <vector>

#include "database/db.h"

namespace till {

// Messages of the return window.
extern const char* const kMsgSaleNotFound;      // "该销售单不存在！"
extern const char* const kMsgBonusSale;         // "该销售单使用了消费赠送金额，不能退货！"
extern const char* const kMsgSaleFullyReturned; // "该销售单已全部退货，不能再退货！"
extern const char* const kMsgQtyNotPositive;    // "数量必须大于0！"
extern const char* const kMsgQtyAboveSold;      // "退货数量不能大于销售数量！"
extern const char* const kMsgDeleteLine;        // "您确定要删除该商品信息吗！"
extern const char* const kMsgCloseWithLines;    // "列表中有退货商品，是否退货？"
// "服务器连接中断，本机正在离线销售，只能退本机离线时销售的单据，该单据要等服务器恢复连接后才能退货！"
extern const char* const kMsgOfflineReturnOnlyOwnSales;
// Offline, only a sale this till made offline can be returned (the copy holds no other): the
// refusal for any other; empty online.
QString offlineReturnRefusal(const QString& saleNumber);
// A quantity above what the sale still has to give back (sold minus already returned).
QString aboveReturnableMessage(double returnable);
// The posting found a line returned beyond what is left of it (another till was faster).
QString overReturnedMessage(const QString& goods);

// The sale a return takes back, as the window keeps it from loading until posting.
struct LoadedSale {
    QString saleNumber;
    QString salespersonSn, warehouseSn, customerSn, memberSn; // u_sn, ck_sn, kh_sn, hy_sn
    QString memberNumber;                                     // hy_bh, shown only
    QString saleTime;                                         // pos_xsrq, shown only
};

// The working rows of a return belong to one operator on one till (tillId()); every routine here
// touches only those rows, and never the lines of a posted return (their owner column is empty).

// Activation: a return number free in the heads and in every till's working rows. This
// operator's open rows on this till are discarded (only one return window runs per till, so
// any such rows belong to a return that was abandoned).
QString startReturn(const QString& operatorName);

struct SaleLoad {
    QString refusal;              // a notice; the loaded return is left exactly as it was
    bool clearSaleFields = false; // the number found no sale: clear the number, date and member
    QString returnNumber;         // the number the rows now stand under (a fresh one when another held it)
    LoadedSale sale;
    int lines = 0;
};
// setPosxsd: copies what is left to return of every line of the posted sale `saleNumber` into
// the working rows of `returnNumber`, replacing what they held. A held order, an unknown number,
// a sale that released a recharge bonus and a sale returned in full are refused and change nothing.
SaleLoad loadSale(const QString& returnNumber, const QString& saleNumber, const QString& operatorName);

// One working row as the return window shows it.
struct ReturnLine {
    qint64 id = 0;
    QString g_sn, g_name, dw_name, gg_name, color_name, g_jm;
    QString t_ph, t_scrq, t_yxq, t_mjph;
    double th_dj = 0;   // unit price
    double th_zhje = 0; // quantity sold on the sale
    double th_sl = 0;   // quantity returned
    double th_zje = 0;  // refund of the line
    qint64 th_lsid = 0; // the sale line it comes from (jxc_lsxssp.id)
};
// openGridViewData: the operator's rows of the return, in entry order.
QList<ReturnLine> returnLines(const QString& returnNumber, const QString& operatorName);
// The same rows as the window's grid keeps them, every column by name; with `lineId` only that
// row (none when it is gone): what a quantity change or a deletion changed.
ValueRows returnGridRows(const QString& returnNumber, const QString& operatorName, qint64 lineId = 0);

// btnOk2Click: a new quantity for one row. Raises TillError with the refusal to show (not above
// 0, above the sold quantity, above what is left to return); the row then stays as it was.
// The row's refund becomes its share of what the customer paid for the line.
void setLineQuantity(const QString& returnNumber, const QString& operatorName, qint64 lineId, double quantity);
// btnDelClick: removes one row.
void deleteReturnLine(const QString& returnNumber, const QString& operatorName, qint64 lineId);
// Closing with "No": removes every row of the return.
void discardReturn(const QString& returnNumber, const QString& operatorName);

// The refund amount: the lines' sum rounded up by one step of the payment decimals (0: whole
// units, 1: tenths, 2: cents, 3: thousandths ...).
double roundRefund(double linesTotal, int paymentDecimals);

// What a return refunds, line by line, as the posting will book it.
struct RefundPlan {
    struct Row {
        qint64 id = 0;
        QString goods;
        double quantity = 0, baseQuantity = 0;
        double refund = 0; // th_zje
        double net = 0;    // th_je
        double tax = 0;    // th_taxje
        double cost = 0;   // th_zcb
    };
    QString saleNumber; // the sale every row comes from (empty without rows)
    std::vector<Row> rows;
    double linesTotal = 0;   // the rows' shares before rounding
    double refund = 0;       // R: linesTotal rounded up, the step booked on the rows
    QString overReturned;    // the goods of the first row above what is left to return; empty when none
    bool mixedSales = false; // rows of more than one sale (never loaded so; refused by the posting)
};
RefundPlan planRefund(const QString& returnNumber, const QString& operatorName);

// ---------------------------------------------------------------- the sale search (TF_Posxs_ThImport)

struct SaleSearch {
    QDate from, to;
    QString key; // as typed; sanitised here
};
// The POS documents of the range (to the end day's 23:59:00), newest number first, with the
// salesperson, warehouse and member; restricted to the operator's warehouses when cs_cgyh is "1"
// and the operator is no administrator.
TextRows searchSales(const SaleSearch& s);
// The lines of one POS document, gift lines marked in the goods name.
TextRows saleSearchLines(const QString& saleNumber);

// ---------------------------------------------------------------- shared with the posting

// A new return number that no head and no till's working rows hold.
QString freshReturnNumber();
// The number is held by a head, or by working rows of another operator or another till.
bool returnNumberHeldElsewhere(const QString& returnNumber, const QString& operatorName);

} // namespace till
