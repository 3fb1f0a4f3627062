// Goods lookup of the selling window: the entry-box rules and the batch candidates of a typed or scanned text.
#pragma once
#include <QList>
#include <QString>

namespace till {

// The entry box swallows ! " % & ' , = ? @ [ \ ] ^ and turns a..z into A..Z.
bool isSwallowedEntryChar(QChar c);
// The same rule over a whole text (typed keys and pasted text go through it alike).
QString filterEntryText(const QString& text);
// What Enter in the entry box looks up: the trimmed text, cut before the first full-width comma "，".
QString entryKey(const QString& boxText);

// One candidate row: a goods item with one stock batch of the warehouse. The first 13 fields are
// the candidate grid's columns in order; the rest travel to pricing and the basket line.
struct GoodsCandidate {
    QString g_sn;       // 商品编号
    QString g_name;     // 商品名称
    QString dwname;     // 单位 (the sales unit of this row)
    QString gg_name;    // 商品规格
    QString color_name; // 注册证号
    QString g_sccs;     // 生产厂商
    double g_sj = 0;    // 售价
    double t_sl = 0;    // 当前库存 (batch stock)
    QString t_ph;       // 生产批号
    QString t_scrq;     // 生产日期
    QString t_yxq;      // 有效期至
    QString t_udi;      // UDI编号
    QString t_mjph;     // 灭菌批号

    QString sptm;    // the barcode the row was found by (unit, extra or main barcode)
    QString dw_name; // the goods' base unit
    double g_lsj = 0;
    double g_dzll = 0;
    bool g_hyrdz = false;
};

// The candidate grid's captions, in column order.
extern const char* const kCandidateCaptions[13];

// Which query produced the rows.
enum class LookupPath { None, UnitBarcode, ExtraBarcode, MainBarcode, Contains };

struct LookupResult {
    QList<GoodsCandidate> rows;
    LookupPath path = LookupPath::None;
    // "1" in the window: the text is a barcode of a goods item or unit.
    bool exactBarcode = false;
    // The row a scan binds: the earliest batch of the first goods that is not expired, with stock
    // before without; an expired batch only when that goods has nothing else.
    int pickRow = 0;
    // One row, or an exact barcode: the first row is taken without asking. A barcode whose own
    // goods have no batch to offer here leaves only other goods that merely contain the text:
    // those are offered, never taken for the scanned goods.
    bool autoPick() const
    {
        if (rows.isEmpty() || (exactBarcode && path == LookupPath::Contains))
            return false;
        return rows.size() == 1 || exactBarcode;
    }
};

extern const char* const kNoWarehouseText;  // "请添加仓库信息！"
extern const char* const kNothingFoundText; // "仓库里没有所查询的商品信息，请重新输入！"

// `setFilterGoods`: the batches of the warehouse `warehouseSn` for `key`, tried in order as a unit
// barcode (only with cs_fzdw), an extra barcode, the main barcode, then any code, name, initials or
// barcode containing the key. Earliest expiry first; without cs_kc only batches with stock.
// Disabled goods and the pseudo goods "00000000" never appear. An empty warehouse key raises
// kNoWarehouseText; no rows is an empty result (the window says kNothingFoundText).
// A unit or extra barcode yields the one batch it binds (pickRow 0).
// A key longer than goodsKeyLength() is refused with "查询内容太长……".
LookupResult setFilterGoods(const QString& key, const QString& warehouseSn);
// The longest goods name, barcode or code: no longer key finds anything.
int goodsKeyLength();

// The row of `rows` a scan binds (see LookupResult::pickRow); 0 for an empty list.
int bindableRow(const QList<GoodsCandidate>& rows);

} // namespace till
