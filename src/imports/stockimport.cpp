// Opening stock and deliveries: each warehouse's lines become one posted document ("QC" opening stock, kind
// "qc"; "JH" delivery, kind "cj") received into stock by the stock and cost engine.
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/lookups.h"
#include "database/params.h"
#include "imports/importjob.h"
#include "imports/importvalues.h"
#include "ledgers/oplog.h"
#include "ledgers/posting.h"
#include "ledgers/stockengine.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// The expiry stored on a batch whose line gives none.
const QString kNoExpiry = QStringLiteral("0000-00");
// This code is never put into goods_, so a row naming it is refused as unknown goods.
const QString kPseudoGoods = QStringLiteral("00000000");

// One jxc_goods row. preset (g_jj) and then average (g_pjjj) give the unit cost of a line whose
// price cell is empty.
struct GoodsInfo {
    QString sn, name, jm, unit, spec, reg;
    double retail = 0, preset = 0, average = 0;
};

// A batch's attributes in the form stored in jxc_tkc and written to t_yxq, t_scrq, t_mjph and
// t_udi.
struct BatchAttrs {
    QString expiry, made, sterile, udi;
};

// One file row. The fields up to qty and price come from addRow(); the rest are set by check() and
// read by write().
struct StockLine {
    int out = 0;
    QString code, barcode, unitText, batch, sterile, udi, warehouseText, supplierText;
    CellDate made, expiry;
    QString qtyText;
    double qty = 0; // in the file's unit
    bool priceGiven = false;
    double price = 0; // per the file's unit
    // found by the check
    const GoodsInfo* goods = nullptr;
    // Base units in one file unit, for example 12 for a box of 12. It stays 1 for the base unit.
    double factor = 1;
    QString warehouse;
    BatchAttrs attrs; // as they will be stored
    // baseQty is qty × factor. unitCost is the cost per base unit. amount is baseQty × unitCost
    // rounded to the shop's total decimals.
    double baseQty = 0, unitCost = 0, amount = 0;
};

// A batch as stock holds it: goods, warehouse and batch number.
using BatchKey = std::tuple<QString, QString, QString>;

// A single class serves both imports; delivery_ decides the document kind and prefix and adds the
// supplier and purchase rows in write().
class StockImport : public ImportJob {
  public:
    // kind_ and prefix_ read delivery_ in their initialisers. This works only because delivery_ is
    // declared before them.
    StockImport(const ImportOptions& o, ImportReport& r)
        : ImportJob(o, r), delivery_(o.kind == ImportKind::Delivery),
          kind_(delivery_ ? QStringLiteral("cj") : QStringLiteral("qc")),
          prefix_(delivery_ ? QStringLiteral("JH") : QStringLiteral("QC"))
    {
    }

    void setColumns(const ColumnMap& map) override
    {
        cols_ = map;
        // The whole file is rejected without a code or barcode column, or without a quantity
        // column, since no line could then be received.
        if (!map.has(Field::GoodsCode) && !map.has(Field::Barcode))
            throw TillError(QStringLiteral("文件中没有“商品编号”或“条码”列，无法对应商品"));
        if (!map.has(Field::Quantity))
            throw TillError(QStringLiteral("文件中没有“数量”列"));
    }

    void addRow(int row, const QStringList& cells) override
    {
        StockLine l;
        l.code = cols_.cell(cells, Field::GoodsCode);
        l.barcode = cols_.cell(cells, Field::Barcode);
        l.unitText = cols_.cell(cells, Field::Unit);
        l.batch = cols_.cell(cells, Field::Batch);
        l.sterile = cols_.cell(cells, Field::SterileBatch);
        l.udi = cols_.cell(cells, Field::Udi);
        l.warehouseText = cols_.cell(cells, Field::Warehouse);
        l.supplierText = cols_.cell(cells, Field::Supplier);
        // The report row is keyed by goods code, else by barcode. check() later replaces the key
        // with the matched goods' code.
        l.out = newRow(row, l.code.isEmpty() ? l.barcode : l.code, cols_.cell(cells, Field::GoodsName));
        if (l.code.isEmpty() && l.barcode.isEmpty())
            refuse(l.out, Field::GoodsCode, QString(), QStringLiteral("商品编号和条码不能都为空"));
        l.made = date(l, cells, Field::ProductionDate);
        l.expiry = date(l, cells, Field::Expiry);
        // The expiry is compared by its last day. For example, made 2026-03-15 with expiry
        // "2026-03" compares against 2026-03-31 and is accepted.
        if (l.made.valid && l.expiry.valid && l.expiry.lastDay() < l.made.date)
            refuse(l.out, Field::Expiry, cols_.cell(cells, Field::Expiry),
                   QStringLiteral("有效期早于生产日期（%1）").arg(l.made.text()));
        // Dates, sterile batch and UDI are stored only on a batch, so a row that gives any of them
        // without a batch number is refused.
        if (l.batch.isEmpty() && (l.made.valid || l.expiry.valid || !l.sterile.isEmpty() || !l.udi.isEmpty()))
            refuse(l.out, Field::Batch, QString(),
                   QStringLiteral("没有批号：生产日期、有效期、灭菌批号和UDI只能随批号记入"));
        l.qtyText = cols_.cell(cells, Field::Quantity);
        bool given = false;
        // The quantity rules apply only when numberCell returns true. An empty cell, then a
        // negative number, then zero are refused, each with its own message.
        if (numberCell(l.out, cells, Field::Quantity, &l.qty, &given, true)) {
            if (!given)
                refuse(l.out, Field::Quantity, QString(), QStringLiteral("数量不能为空"));
            else if (l.qty < 0)
                refuse(l.out, Field::Quantity, l.qtyText, QStringLiteral("数量不能为负数"));
            else if (l.qty == 0)
                refuse(l.out, Field::Quantity, l.qtyText, QStringLiteral("数量必须大于0"));
        }
        numberCell(l.out, cells, Field::PurchasePrice, &l.price, &l.priceGiven);
        lines_.push_back(std::move(l));
    }

    void check() override
    {
        ImportPhase checking(o_, QStringLiteral("check"));
        // Unless the import is repeated on purpose, a document already posted from a file with the
        // same digest is reported.
        if (!o_.again)
            r_.postedBefore = postedBefore();
        // The order matters: loadBatches() takes its goods list from goods_, which loadGoods()
        // fills.
        resolveWarehouses();
        loadGoods();
        loadBatches();
        const int qtyDecimals = params().cs_cbjs;
        const double qtyScale = std::pow(10.0, qtyDecimals);
        const int totalDecimals = params().totalDecimals();
        std::map<BatchKey, int> firstLine; // batch -> index of its first line in the file
        for (int i = 0; i < int(lines_.size()); ++i) {
            StockLine& l = lines_[size_t(i)];
            checking.tick();
            if (!resolveGoods(l))
                continue;
            if (!resolveUnit(l))
                continue;
            // Example: 3 boxes with factor 12 give 36 base units. The result is rounded to 8
            // decimals to drop floating noise.
            l.baseQty = l.factor == 1 ? l.qty : roundTo(l.qty * l.factor, 8);
            // The ledger keeps quantities at the shop's decimals (cheaper than rounding and comparing).
            const double scaled = l.baseQty * qtyScale;
            // Example: with 2 decimals the scale is 100. A baseQty of 1.005 scales to 100.5 and is
            // refused; 1.25 scales to 125 and passes.
            if (rowAt(l.out).action != RowAction::Refuse && std::fabs(scaled - std::round(scaled)) > 1e-6)
                refuse(l.out, Field::Quantity, l.qtyText,
                       QStringLiteral("数量的小数超过%1位（按基本单位计）").arg(qtyDecimals));
            // A price given per file unit becomes a price per base unit. For example, 24 per box
            // of 12 gives 2.
            if (l.priceGiven)
                l.unitCost = l.factor == 1 ? l.price : roundTo(l.price / l.factor, 8);
            else
                l.unitCost = l.goods->preset > 0 ? l.goods->preset : l.goods->average;
            l.amount = roundTo(l.baseQty * l.unitCost, totalDecimals);
            // Lines with no batch or no warehouse skip the batch comparison. They still count in
            // their document.
            if (l.batch.isEmpty() || l.warehouse.isEmpty())
                continue;
            // Expiry is kept as the month the till compares it by.
            l.attrs = {l.expiry.valid ? l.expiry.month() : kNoExpiry, l.made.text(), l.sterile, l.udi};
            // Batches are keyed by folded goods, warehouse and batch, the same way loadBatches()
            // keys stock.
            const BatchKey key{foldKey(l.goods->sn), foldKey(l.warehouse), foldKey(l.batch)};
            const auto first = firstLine.find(key);
            // A repeated batch in the file is matched against the first line's attributes. Those
            // may already be the ones taken over from stock.
            if (first != firstLine.end()) {
                const StockLine& f = lines_[size_t(first->second)];
                matchBatch(l, f.attrs, QStringLiteral("与第%1行同批号，但").arg(rowAt(f.out).row));
                continue;
            }
            firstLine.emplace(key, i);
            // Only a batch's first line in the file is compared with stock. Later lines of that
            // batch follow that first line.
            const auto stock = batches_.find(key);
            if (stock != batches_.end())
                matchBatch(l, stock->second, QStringLiteral("该批号已有库存，但"));
        }
        // Every line that was not refused is received. Its detail reads batch, base quantity and
        // unit × unit cost = amount.
        for (StockLine& l : lines_) {
            ImportRow& row = rowAt(l.out);
            if (row.action == RowAction::Refuse)
                continue;
            row.action = RowAction::Receive;
            row.key = l.goods->sn;
            row.name = l.goods->name;
            row.detail = QStringLiteral("%1 %2%3 × %4 = %5")
                             .arg(l.batch.isEmpty() ? QStringLiteral("无批号") : QStringLiteral("批号") + l.batch,
                                  QString::number(l.baseQty, 'g', 15), l.goods->unit,
                                  QString::number(l.unitCost, 'g', 15), QString::number(l.amount, 'f', totalDecimals));
            ++r_.received;
        }
        // What each document will hold.
        for (const StockLine& l : lines_) {
            if (rowAt(l.out).action == RowAction::Refuse)
                continue;
            ImportReport::Document& d = documentFor(l.warehouse);
            ++d.lines;
            d.quantity += l.baseQty;
            d.amount += l.amount;
        }
        // The sums are rounded to 8 decimals so that floating noise does not reach the document
        // head.
        for (ImportReport::Document& d : r_.documents) {
            d.quantity = roundTo(d.quantity, 8);
            d.amount = roundTo(d.amount, 8);
        }
        checking.finish();
    }

    void write() override
    {
        ImportPhase writing(o_, QStringLiteral("write"));
        const QString now = nowText();
        // The month is the first seven characters of now, which MonthStockKeeper and
        // addMonthPurchase both use.
        const QString month = now.left(7);
        const QString op = bindText(operatorName());
        const QString note = QStringLiteral("导入：") + QFileInfo(o_.file).fileName();
        // Only a delivery has a supplier. The default one is also used for rows that name none, or
        // name an unknown one.
        const QString supplierSn = delivery_ ? defaultSupplierSn() : QString();
        for (ImportReport::Document& d : r_.documents) {
            QStringList goods;
            for (const StockLine& l : lines_)
                if (l.warehouse == d.warehouseSn)
                    goods << l.goods->sn;
            // The head is written with a fresh number taken from jxc_goodslist with prefix_. The
            // number claimDocNumber returns is used on every line, in the receipt and in the log.
            d.number = claimDocNumber(
                QStringLiteral("jxc_rkd"),
                {{u"gl_djh"_s, newDocNumber(QStringLiteral("jxc_goodslist"), QStringLiteral("gl_djh"), prefix_)},
                 {u"gl_flag"_s, kind_},
                 {u"rk_rq"_s, now},
                 {u"ck_sn"_s, d.warehouseSn},
                 {u"ghs_sn"_s, bindText(supplierSn)},
                 {u"a_name"_s, op},
                 {u"rk_hs"_s, d.lines},
                 {u"rk_sl"_s, d.quantity},
                 {u"rk_je"_s, d.amount},
                 {u"rk_file"_s, QFileInfo(o_.file).fileName()},
                 {u"rk_hash"_s, fileDigest()}});
            // Created for the document's goods before its lines are written. apply() runs only
            // after receiveDocumentStock.
            MonthStockKeeper monthRow(d.warehouseSn, month, goods);
            // gl_sl gets the base quantity and gl_sysl the file's quantity. The unit cost fills
            // gl_dj, gl_taxdj and gl_cbj, the amount fills gl_je, gl_zje and gl_zcb, and gl_dzl is
            // the literal 1.
            const QString ledger = QStringLiteral(
                "insert into jxc_goodslist (gl_flag,gl_djh,gl_djh2,gl_kdrq,g_sn,g_name,g_jm,dw_name,gg_name,"
                "color_name,ck_sn,ck_name,ghs_sn,ghs_name,a_name,u_name,gl_checker,gl_chkrq,gl_sl,gl_sysl,gl_dj,"
                "gl_taxdj,gl_cbj,gl_lsj,gl_dzl,gl_je,gl_zje,gl_zcb,gl_tax,gl_taxje,gl_lr,gl_sqsl,gl_sqje,gl_kc,"
                "gl_kczje,gl_pjjj,gl_dqkc,gl_fdmc,gl_note,gl_bz,gl_bz2,t_ph,t_yxq,t_scrq,t_mjph,t_udi) values "
                "(?,?,'',?,?,?,?,?,?,?,?,?,?,?,?,'',?,?,?,?,?,?,?,?,1,?,?,?,0,0,0,0,0,0,0,0,0,'',?,'','',?,?,?,?,?)");
            for (const StockLine& l : lines_) {
                if (l.warehouse != d.warehouseSn)
                    continue;
                // The supplier code is resolved for each line, so one delivery document can carry
                // lines from different suppliers.
                const QString supplier = lineSupplier(l, supplierSn);
                execSql(ledger, {kind_,
                                 d.number,
                                 now,
                                 l.goods->sn,
                                 bindText(l.goods->name),
                                 bindText(l.goods->jm),
                                 bindText(l.goods->unit),
                                 bindText(l.goods->spec),
                                 bindText(l.goods->reg),
                                 d.warehouseSn,
                                 bindText(d.warehouseName),
                                 bindText(supplier),
                                 bindText(delivery_ ? supplierName(l) : QString()),
                                 op,
                                 op,
                                 now,
                                 l.baseQty,
                                 l.qty,
                                 l.unitCost,
                                 l.unitCost,
                                 l.unitCost,
                                 l.goods->retail,
                                 l.amount,
                                 l.amount,
                                 l.amount,
                                 note,
                                 bindText(l.batch),
                                 bindText(l.attrs.expiry),
                                 bindText(l.attrs.made),
                                 bindText(l.attrs.sterile),
                                 bindText(l.attrs.udi)});
                writing.tick();
            }
            // The stock receipt reads the document's lines back, so it runs only after all of them
            // are inserted.
            receiveDocumentStock(d.number);
            monthRow.apply();
            // A delivery also adds to the month's purchases and copies each line's gl_dj into
            // jxc_jhsp under the document number.
            if (delivery_) {
                addMonthPurchase(d.warehouseSn, month, d.quantity, d.amount);
                // The purchase head and lines the last-purchase-price lookup of returns reads.
                insertRow(QStringLiteral("jxc_jhd"),
                          {{u"j_sn"_s, d.number}, {u"j_jhrq"_s, now.left(10)}, {u"j_status"_s, 1.0}});
                execSql(QStringLiteral("insert into jxc_jhsp (j_sn,g_sn,jh_dj) select gl_djh,g_sn,gl_dj from "
                                       "jxc_goodslist where gl_djh=? order by id"),
                        {d.number});
            }
            addLog((delivery_ ? QStringLiteral("到货入库") : QStringLiteral("期初库存入库")) + d.number +
                   QStringLiteral("，共%1行").arg(d.lines));
        }
        writing.finish();
    }

  private:
    // Unlike member dates, a month-only value is accepted here. It is used for the expiry month,
    // or by text().
    CellDate date(const StockLine& l, const QStringList& cells, Field f)
    {
        const QString text = cols_.cell(cells, f);
        if (text.isEmpty())
            return {};
        const CellDate d = parseCellDate(text);
        if (!d.valid)
            refuse(l.out, f, text, QStringLiteral("日期不正确"));
        return d;
    }

    // The document of the same file posted before, when there is one.
    QString postedBefore()
    {
        // The earliest document of the same kind whose head carries this file's digest.
        return getFirstValue(
            QStringLiteral("select gl_djh from jxc_rkd where rk_hash=? and gl_flag=? order by id limit 1"),
            {fileDigest(), kind_});
    }

    // The hash is computed once per job and reused in check() and write(). If the file cannot be
    // opened, the digest is that of no data.
    const QString& fileDigest()
    {
        if (digest_.isEmpty()) {
            QFile f(o_.file);
            QCryptographicHash h(QCryptographicHash::Sha1);
            if (f.open(QIODevice::ReadOnly))
                h.addData(&f);
            digest_ = QString::fromLatin1(h.result().toHex());
        }
        return digest_;
    }

    // The warehouse of every row: its own column, else --warehouse, else the till's.
    void resolveWarehouses()
    {
        // Names are inserted only when absent, while codes always overwrite. So a warehouse code
        // wins over another warehouse's identical name.
        QHash<QString, std::pair<QString, QString>> known; // folded code or name -> code, name
        {
            QSqlQuery q = openSelect(QStringLiteral("select ck_sn,ck_name from jxc_ckxx order by id"));
            while (q.next()) {
                const QString sn = valueText(q.value(0));
                const QString name = valueText(q.value(1));
                if (!known.contains(foldKey(name)))
                    known.insert(foldKey(name), {sn, name});
                known.insert(foldKey(sn), {sn, name});
            }
        }
        QString fallback, fallbackName;
        // An unknown --warehouse stops the whole import instead of refusing every row.
        if (!o_.warehouse.isEmpty()) {
            const auto it = known.constFind(foldKey(o_.warehouse.trimmed()));
            if (it == known.cend())
                throw TillError(QStringLiteral("仓库“%1”不存在").arg(o_.warehouse));
            fallback = it->first;
            fallbackName = it->second;
        } else {
            fallback = importWarehouse(&fallbackName);
        }
        for (StockLine& l : lines_) {
            // An empty warehouse cell takes the fallback. When there is none, the row is refused
            // and its warehouse stays empty.
            if (l.warehouseText.isEmpty()) {
                if (fallback.isEmpty())
                    refuse(l.out, Field::Warehouse, QString(), QStringLiteral("没有仓库：请先建立仓库"));
                l.warehouse = fallback;
                names_.insert(fallback, fallbackName);
                continue;
            }
            const auto it = known.constFind(foldKey(l.warehouseText));
            if (it == known.cend()) {
                refuse(l.out, Field::Warehouse, l.warehouseText, QStringLiteral("仓库不存在"));
                continue;
            }
            l.warehouse = it->first;
            names_.insert(it->first, it->second);
        }
    }

    // Goods are loaded by code first, then barcodes are gathered from three tables. Goods found
    // only by barcode are loaded next, and finally the sale units of every goods loaded.
    void loadGoods()
    {
        QStringList codes, barcodes;
        for (const StockLine& l : lines_) {
            if (!l.code.isEmpty())
                codes << l.code;
            if (!l.barcode.isEmpty())
                barcodes << l.barcode;
        }
        const QString columns = QStringLiteral("g_sn,g_name,g_jm,dw_name,gg_name,color_name,g_lsj,g_jj,g_pjjj");
        auto keep = [this](const QSqlQuery& q) {
            GoodsInfo g;
            g.sn = valueText(q.value(0));
            g.name = valueText(q.value(1));
            g.jm = valueText(q.value(2));
            g.unit = valueText(q.value(3));
            g.spec = valueText(q.value(4));
            g.reg = valueText(q.value(5));
            g.retail = numOf(q.value(6));
            g.preset = numOf(q.value(7));
            g.average = numOf(q.value(8));
            if (g.sn != kPseudoGoods)
                goods_.insert(foldKey(g.sn), g);
        };
        selectByKeys(columns, QStringLiteral("jxc_goods"), QStringLiteral("g_sn"), codes, keep);
        // A barcode names the goods: its main barcode, an extra barcode, or a sale unit's (whose
        // quantity counts in that unit).
        auto mark = [this](const QSqlQuery& q, double factor, const QString& unit) {
            // The owners of one barcode are kept per folded barcode. The first record for a goods
            // wins, so a main or extra barcode with factor 1 comes before a sale unit's for the
            // same goods.
            std::vector<BarcodeOwner>& owners = barcodeGoods_[foldKey(valueText(q.value(1)))];
            const QString sn = valueText(q.value(0));
            for (const BarcodeOwner& o : owners)
                if (foldKey(o.sn) == foldKey(sn))
                    return; // the goods' own barcode found twice
            owners.push_back({sn, factor, unit});
        };
        selectByKeys(QStringLiteral("g_sn,g_sptm"), QStringLiteral("jxc_goods"), QStringLiteral("g_sptm"), barcodes,
                     [&](const QSqlQuery& q) { mark(q, 1, QString()); });
        selectByKeys(QStringLiteral("g_sn,g_sptm"), QStringLiteral("jxc_goodstm"), QStringLiteral("g_sptm"), barcodes,
                     [&](const QSqlQuery& q) { mark(q, 1, QString()); });
        selectByKeys(QStringLiteral("g_sn,g_sptm,g_zhxs,dw_name"), QStringLiteral("jxc_goodsdw"),
                     QStringLiteral("g_sptm"), barcodes, [&](const QSqlQuery& q) {
                         // A factor of zero or below is taken as 1.
                         const double f = numOf(q.value(2));
                         mark(q, f > 0 ? f : 1, valueText(q.value(3)));
                     });
        // Goods reached only through a barcode still need their own row before lines can point at
        // them.
        QStringList more;
        for (const auto& owners : std::as_const(barcodeGoods_))
            for (const BarcodeOwner& o : owners)
                if (!goods_.contains(foldKey(o.sn)))
                    more << o.sn;
        selectByKeys(columns, QStringLiteral("jxc_goods"), QStringLiteral("g_sn"), more, keep);
        QStringList all;
        for (const GoodsInfo& g : std::as_const(goods_))
            all << g.sn;
        // For each goods, maps the folded unit name to base units per unit. resolveUnit() looks
        // units up here.
        selectByKeys(QStringLiteral("g_sn,dw_name,g_zhxs"), QStringLiteral("jxc_goodsdw"), QStringLiteral("g_sn"), all,
                     [this](const QSqlQuery& q) {
                         const double f = numOf(q.value(2));
                         units_[foldKey(valueText(q.value(0)))].insert(foldKey(valueText(q.value(1))), f > 0 ? f : 1);
                     });
    }

    void loadBatches()
    {
        QStringList goods;
        for (const GoodsInfo& g : std::as_const(goods_))
            goods << g.sn;
        selectByKeys(
            QStringLiteral("g_sn,ck_sn,t_ph,t_yxq,t_scrq,t_mjph,t_udi"), QStringLiteral("jxc_tkc"),
            QStringLiteral("g_sn"), goods,
            [this](const QSqlQuery& q) {
                // Rows are read in id order, and emplace keeps the first row per key, so later
                // rows of the same batch are ignored.
                const BatchKey key{foldKey(valueText(q.value(0))), foldKey(valueText(q.value(1))),
                                   foldKey(valueText(q.value(2)))};
                // The first row of a batch number is the one a movement lands on.
                batches_.emplace(key, BatchAttrs{valueText(q.value(3)), valueText(q.value(4)), valueText(q.value(5)),
                                                 valueText(q.value(6))});
            },
            QStringLiteral(" order by id"));
    }

    bool resolveGoods(StockLine& l)
    {
        // A row with neither code nor barcode was already refused in addRow().
        if (l.code.isEmpty() && l.barcode.isEmpty())
            return false;
        const GoodsInfo* byCode = nullptr;
        if (!l.code.isEmpty()) {
            const auto it = goods_.constFind(foldKey(l.code));
            if (it == goods_.cend()) {
                refuse(l.out, Field::GoodsCode, l.code, QStringLiteral("商品不存在"));
                return false;
            }
            byCode = &*it;
        }
        if (!l.barcode.isEmpty()) {
            const std::vector<BarcodeOwner> owners = barcodeGoods_.value(foldKey(l.barcode));
            const BarcodeOwner* match = nullptr;
            // With a code, only that goods' own ownership of the barcode counts. Without one, any
            // owner matches, and several owners are refused below.
            for (const BarcodeOwner& o : owners)
                if (!byCode || foldKey(o.sn) == foldKey(byCode->sn))
                    match = &o;
            // A barcode no goods owns is refused only when there is no code. With a code, the code
            // alone decides the goods.
            if (owners.empty() && !byCode) {
                refuse(l.out, Field::Barcode, l.barcode, QStringLiteral("商品不存在"));
                return false;
            }
            if (!owners.empty() && !match) {
                refuse(l.out, Field::Barcode, l.barcode, QStringLiteral("条码与商品编号不是同一商品"));
                return false;
            }
            if (!byCode && owners.size() > 1) {
                QStringList sns;
                for (const BarcodeOwner& o : owners)
                    sns << o.sn;
                refuse(l.out, Field::Barcode, l.barcode,
                       QStringLiteral("条码同时属于商品%1，请写明商品编号").arg(sns.join(u"、"_s)));
                return false;
            }
            if (match) {
                const auto it = goods_.constFind(foldKey(match->sn));
                if (it == goods_.cend()) {
                    refuse(l.out, Field::Barcode, l.barcode, QStringLiteral("商品不存在"));
                    return false;
                }
                l.goods = &*it;
                // A sale unit's barcode sets the unit only when the unit cell is empty. A unit
                // written in the file goes to resolveUnit() instead.
                if (l.unitText.isEmpty() && match->factor != 1) {
                    // A sale unit's barcode: the quantity counts in that unit.
                    l.factor = match->factor;
                    l.unitText = match->unit;
                }
            }
        }
        // Code only, or a code whose barcode no goods owns.
        if (!l.goods)
            l.goods = byCode;
        return true;
    }

    // The file's unit: the goods' base unit, or one of its sale units (quantity and price count in it).
    bool resolveUnit(StockLine& l)
    {
        // An empty unit keeps factor 1, or the factor set from a sale unit's barcode.
        if (l.unitText.isEmpty())
            return true; // base units, or the unit whose barcode the row gives
        if (foldKey(l.unitText) == foldKey(l.goods->unit)) {
            l.factor = 1;
            return true;
        }
        // Example: the file says "box" and the goods lists box with factor 12, so the quantity and
        // price count in boxes of 12.
        const auto units = units_.value(foldKey(l.goods->sn));
        const auto it = units.constFind(foldKey(l.unitText));
        if (it == units.cend()) {
            refuse(l.out, Field::Unit, l.unitText, QStringLiteral("不是该商品的单位（%1）").arg(l.goods->unit));
            return false;
        }
        l.factor = *it;
        return true;
    }

    // A batch number stock already holds (or an earlier line gave) keeps its dates: the same dates
    // are taken, an attribute the line leaves empty is taken over, a different one is refused.
    void matchBatch(StockLine& l, const BatchAttrs& held, const QString& lead)
    {
        // An attribute differs only when the line gave it, the held one is not empty, and the
        // texts differ. Each difference is refused with the held value shown.
        auto differs = [&](const QString& mine, const QString& theirs, bool given, Field f, const QString& caption) {
            if (!given || theirs.isEmpty() || mine == theirs)
                return false;
            refuse(l.out, f, mine, lead + QStringLiteral("%1为“%2”").arg(caption, theirs));
            return true;
        };
        // The refusal shows the month form stored in attrs, not the file's text.
        const bool expiryGiven = l.expiry.valid;
        // Months decide expiry: "2027-05" and "2027-05-31" are the same expiry.
        const bool sameExpiry = held.expiry.left(7) == l.attrs.expiry.left(7);
        bool refused = false;
        // An expiry is compared only when the line gave one. A line without one takes over the
        // held expiry.
        if (expiryGiven && !sameExpiry)
            refused |= differs(l.attrs.expiry, held.expiry, true, Field::Expiry, fieldCaption(Field::Expiry));
        refused |=
            differs(l.attrs.made, held.made, l.made.valid, Field::ProductionDate, fieldCaption(Field::ProductionDate));
        refused |= differs(l.attrs.sterile, held.sterile, !l.sterile.isEmpty(), Field::SterileBatch,
                           fieldCaption(Field::SterileBatch));
        refused |= differs(l.attrs.udi, held.udi, !l.udi.isEmpty(), Field::Udi, fieldCaption(Field::Udi));
        // Unless some attribute was refused, the line takes the held attributes as a whole. That
        // fills in everything the line left empty.
        if (!refused)
            l.attrs = held; // lands on that very batch row
    }

    // A linear search, because a file usually names only a few warehouses. A new document takes
    // its name from names_ and is appended at the end.
    ImportReport::Document& documentFor(const QString& warehouse)
    {
        for (ImportReport::Document& d : r_.documents)
            if (d.warehouseSn == warehouse)
                return d;
        ImportReport::Document d;
        d.warehouseSn = warehouse;
        d.warehouseName = names_.value(warehouse);
        r_.documents.append(d);
        return r_.documents.last();
    }

    // A delivery's supplier: the row's supplier when it names a supplier code, else the default one.
    QString lineSupplier(const StockLine& l, const QString& fallback)
    {
        // Stock openings have no supplier.
        if (!delivery_)
            return QString();
        if (l.supplierText.isEmpty())
            return fallback;
        // Results are cached by the exact cell text. A text that is not a supplier code falls back
        // to the default supplier.
        const auto it = suppliers_.constFind(l.supplierText);
        if (it != suppliers_.cend())
            return *it;
        const QString sn =
            getFirstValue(QStringLiteral("select ghs_sn from jxc_ghsxx where ghs_sn=? limit 1"), {l.supplierText});
        const QString chosen = sn.isEmpty() ? fallback : sn;
        suppliers_.insert(l.supplierText, chosen);
        return chosen;
    }
    // The file's supplier text is written as the name as it stands, even when lineSupplier() fell
    // back to the default code.
    QString supplierName(const StockLine& l) const { return l.supplierText; }

    // One owner of a barcode: its goods, the base units the barcode counts (1 unless a sale
    // unit's), and that unit's name.
    struct BarcodeOwner {
        QString sn;
        double factor = 1;
        QString unit;
    };

    // delivery_ must stay declared before kind_ and prefix_, since their initialisers read it.
    const bool delivery_;
    const QString kind_, prefix_;
    std::vector<StockLine> lines_;
    QHash<QString, GoodsInfo> goods_;                        // by folded code
    QHash<QString, std::vector<BarcodeOwner>> barcodeGoods_; // by folded barcode
    QHash<QString, QHash<QString, double>> units_;           // goods -> unit -> factor
    // Only the first stock row of each batch, keyed like the lines' BatchKey.
    std::map<BatchKey, BatchAttrs> batches_;
    QHash<QString, QString> names_;     // warehouse code -> name
    // Keyed by exact, unfolded cell text.
    QHash<QString, QString> suppliers_; // supplier text -> code
    QString digest_;
};

} // namespace

// Each call returns a new job bound to these options and this report; o.kind decides between
// delivery and opening stock.
std::unique_ptr<ImportJob> stockImportJob(const ImportOptions& o, ImportReport& r)
{
    return std::make_unique<StockImport>(o, r);
}

} // namespace till
