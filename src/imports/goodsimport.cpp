// Goods import: rows matched to goods by code (or, without a code, by barcode), new goods numbered like the
// till's own codes, changed columns updated, barcodes kept to one goods.
#include <QSet>
#include <QSqlQuery>
#include <array>
#include <vector>

#include "core/error.h"
#include "core/numbers.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/pinyin.h"
#include "imports/importjob.h"
#include "imports/importvalues.h"
#include "ledgers/oplog.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// The one goods code a file may not use; addRow refuses a row whose code equals it exactly, before
// any case folding.
const QString kPseudoGoods = QStringLiteral("00000000");
// Number of level prices (g_sj1 to g_sj5); it sizes the level arrays and the column names built
// from k + 1.
constexpr int kLevels = 5;

// A goods row as stored, in the columns an import may change.
struct StoredGoods {
    // Text columns in the order of kStoredColumns: reg is read from color_name, jm from g_jm and
    // kind from g_yjlx.
    QString sn, name, barcode, spec, unit, maker, reg, jm, kind;
    double lsj = 0, sj = 0, hyj = 0, jj = 0;
    std::array<double, kLevels> levels{};
};

// storedFrom reads these by position, 0 to 17, so inserting a column anywhere but the end shifts
// every later index there.
const char* const kStoredColumns = "g_sn,g_name,g_sptm,gg_name,dw_name,g_sccs,color_name,g_jm,g_yjlx,g_lsj,g_sj,g_hyj,"
                                   "g_jj,g_sj1,g_sj2,g_sj3,g_sj4,g_sj5";

// Converts one result row of a select on kStoredColumns; text through valueText, prices through
// numOf.
StoredGoods storedFrom(const QSqlQuery& q)
{
    StoredGoods g;
    g.sn = valueText(q.value(0));
    g.name = valueText(q.value(1));
    g.barcode = valueText(q.value(2));
    g.spec = valueText(q.value(3));
    g.unit = valueText(q.value(4));
    g.maker = valueText(q.value(5));
    g.reg = valueText(q.value(6));
    g.jm = valueText(q.value(7));
    g.kind = valueText(q.value(8));
    g.lsj = numOf(q.value(9));
    g.sj = numOf(q.value(10));
    g.hyj = numOf(q.value(11));
    g.jj = numOf(q.value(12));
    // Positions 13 to 17 are g_sj1 to g_sj5.
    for (int k = 0; k < kLevels; ++k)
        g.levels[size_t(k)] = numOf(q.value(13 + k));
    return g;
}

// given tells an empty cell from a zero: compare changes only given prices, while insertGoods
// writes value, which stays 0 when the cell was empty.
struct Price {
    bool given = false;
    double value = 0;
};

struct GoodsLine {
    // Index of this line's report row as newRow answered it; every rowAt and refuse call goes
    // through it.
    int out = 0;
    QString code, barcode, name, spec, unit, maker, reg, pinyin, kind;
    Price retail, sale, member, purchase;
    std::array<Price, kLevels> levels;
    // found by the check
    bool isNew = false;
    // For a file code not yet stored, the file's code; for a stored goods, its stored spelling;
    // empty for a new goods without a code until numberNewGoods fills it.
    QString sn;          // the goods' code as stored or to be written
    QVariantMap changes; // column -> new value, for an existing goods
};

// Width of a text column of jxc_goods in the catalogue; 0 when the table or column is absent or
// not text, which checkWidth takes as no limit.
int textWidth(const char* column)
{
    if (const TableDef* t = findTable(QStringLiteral("jxc_goods")))
        for (const ColumnDef& c : t->columns)
            if (QLatin1String(c.name) == QLatin1String(column))
                return c.kind == ColKind::Text ? c.width : 0;
    return 0;
}

class GoodsImport : public ImportJob {
  public:
    using ImportJob::ImportJob;

    void setColumns(const ColumnMap& map) override
    {
        cols_ = map;
        // Without either key column no row could be matched to goods, so the whole file is refused
        // up front.
        if (!map.has(Field::GoodsCode) && !map.has(Field::Barcode))
            throw TillError(QStringLiteral("文件中没有“商品编号”或“条码”列，无法对应商品"));
    }

    // Reads one file row into a GoodsLine. A refused row is still kept in lines_; later passes
    // skip it by its report action.
    void addRow(int row, const QStringList& cells) override
    {
        GoodsLine l;
        l.code = cols_.cell(cells, Field::GoodsCode);
        l.barcode = cols_.cell(cells, Field::Barcode);
        l.name = cols_.cell(cells, Field::GoodsName);
        if (l.name.isEmpty())
            l.name = cols_.cell(cells, Field::GenericName);
        l.spec = cols_.cell(cells, Field::Spec);
        l.unit = cols_.cell(cells, Field::Unit);
        l.maker = cols_.cell(cells, Field::Maker);
        l.reg = cols_.cell(cells, Field::Registration);
        l.pinyin = cols_.cell(cells, Field::Pinyin).toUpper();
        l.kind = cols_.cell(cells, Field::DeviceKind);
        // The row is registered before the prices are read, because price and refuse need l.out;
        // the key shown is the code, else the barcode.
        l.out = newRow(row, l.code.isEmpty() ? l.barcode : l.code, l.name);
        price(l, cells, Field::RetailPrice, l.retail);
        price(l, cells, Field::SalePrice, l.sale);
        price(l, cells, Field::MemberPrice, l.member);
        price(l, cells, Field::PurchasePrice, l.purchase);
        const Field levels[kLevels] = {Field::PriceLevel1, Field::PriceLevel2, Field::PriceLevel3, Field::PriceLevel4,
                                       Field::PriceLevel5};
        for (int k = 0; k < kLevels; ++k)
            price(l, cells, levels[k], l.levels[size_t(k)]);
        if (l.code.isEmpty() && l.barcode.isEmpty())
            refuse(l.out, Field::GoodsCode, QString(), QStringLiteral("商品编号和条码不能都为空"));
        if (l.code == kPseudoGoods)
            refuse(l.out, Field::GoodsCode, l.code, QStringLiteral("“00000000”是系统保留的编号"));
        checkWidth(l, Field::GoodsName, l.name, "g_name");
        checkWidth(l, Field::Barcode, l.barcode, "g_sptm");
        lines_.push_back(std::move(l));
    }

    // The order matters: resolveGoods sets isNew and sn, keepBarcodesSingle needs sn to let a
    // goods keep its own barcode, compare needs the stored goods, and numbering runs after the
    // refusals so refused lines take no code.
    void check() override
    {
        ImportPhase checking(o_, QStringLiteral("check"));
        resolveGoods();
        keepBarcodesSingle();
        for (GoodsLine& l : lines_) {
            if (rowAt(l.out).action == RowAction::Refuse) {
                checking.tick();
                continue;
            }
            if (l.isNew) {
                if (l.name.isEmpty())
                    refuse(l.out, Field::GoodsName, QString(), QStringLiteral("新商品必须有商品名称"));
            } else {
                compare(l);
            }
            checking.tick();
        }
        numberNewGoods();
        // Second pass: each row not refused gets its final code as key and one action, counted in
        // the report.
        for (const GoodsLine& l : lines_) {
            ImportRow& row = rowAt(l.out);
            if (row.action == RowAction::Refuse)
                continue;
            row.key = l.sn;
            if (l.isNew) {
                row.action = RowAction::Add;
                ++r_.added;
            } else if (!l.changes.isEmpty()) {
                row.action = RowAction::Change;
                ++r_.changed;
            } else {
                row.action = RowAction::Same;
                ++r_.unchanged;
            }
        }
        checking.finish();
    }

    // insertGoods for lines marked new, updateGoods for lines with changes; one log entry sums the
    // counts from check.
    void write() override
    {
        ImportPhase writing(o_, QStringLiteral("write"));
        for (const GoodsLine& l : lines_) {
            if (l.isNew)
                insertGoods(l);
            else if (!l.changes.isEmpty())
                updateGoods(l);
            writing.tick();
        }
        writing.finish();
        if (r_.added + r_.changed > 0)
            addLog(QStringLiteral("导入商品资料：新增%1种，修改%2种").arg(r_.added).arg(r_.changed));
    }

  private:
    // Stores both the number and whether the cell gave one.
    void price(GoodsLine& l, const QStringList& cells, Field f, Price& p)
    {
        double v = 0;
        bool given = false;
        numberCell(l.out, cells, f, &v, &given);
        p.given = given;
        p.value = v;
    }

    // Refuses the row when the text is longer than the column allows; a width of 0 means no check.
    void checkWidth(const GoodsLine& l, Field f, const QString& text, const char* column)
    {
        const int width = textWidth(column);
        if (width > 0 && text.size() > width)
            refuse(l.out, f, text, tooLongReason(width));
    }

    // Each row's goods: its code, else the goods whose barcode it gives, else a new goods.
    void resolveGoods()
    {
        QStringList codes, barcodes;
        for (const GoodsLine& l : lines_) {
            if (!l.code.isEmpty())
                codes << l.code;
            else if (!l.barcode.isEmpty())
                barcodes << l.barcode;
        }
        selectByKeys(QString::fromLatin1(kStoredColumns), QStringLiteral("jxc_goods"), QStringLiteral("g_sn"), codes,
                     [this](const QSqlQuery& q) {
                         StoredGoods g = storedFrom(q);
                         stored_.insert(foldKey(g.sn), g);
                     });
        QHash<QString, QStringList> byBarcode;
        selectByKeys(QString::fromLatin1(kStoredColumns), QStringLiteral("jxc_goods"), QStringLiteral("g_sptm"),
                     barcodes, [&](const QSqlQuery& q) {
                         StoredGoods g = storedFrom(q);
                         byBarcode[foldKey(g.barcode)] << g.sn;
                         stored_.insert(foldKey(g.sn), g);
                     });
        QHash<QString, int> lineOf; // goods -> first line naming it
        for (int i = 0; i < int(lines_.size()); ++i) {
            GoodsLine& l = lines_[size_t(i)];
            if (rowAt(l.out).action == RowAction::Refuse)
                continue;
            if (!l.code.isEmpty()) {
                const auto it = stored_.constFind(foldKey(l.code));
                // A code not in the table means a new goods that keeps the file's code.
                l.isNew = it == stored_.cend();
                l.sn = l.isNew ? l.code : it->sn;
            } else {
                const QStringList found = byBarcode.value(foldKey(l.barcode));
                // One barcode held by several goods cannot pick one, so the row must name the
                // code.
                if (found.size() > 1) {
                    refuse(l.out, Field::Barcode, l.barcode,
                           QStringLiteral("条码同时属于商品%1，请写明商品编号").arg(found.join(u"、"_s)));
                    continue;
                }
                l.isNew = found.isEmpty();
                l.sn = l.isNew ? QString() : found.first();
            }
            if (l.sn.isEmpty())
                continue; // a new goods without code: numbered later, kept apart by its barcode
            const QString key = foldKey(l.sn);
            // Two lines naming the same goods: the later one is refused with the first one's row
            // number, e.g. rows 3 and 7 both coding A001 refuse row 7 as the same goods as row 3.
            const auto seen = lineOf.constFind(key);
            if (seen != lineOf.cend()) {
                refuse(l.out, l.code.isEmpty() ? Field::Barcode : Field::GoodsCode,
                       l.code.isEmpty() ? l.barcode : l.code,
                       QStringLiteral("与第%1行是同一商品").arg(rowAt(lines_[size_t(*seen)].out).row));
                continue;
            }
            lineOf.insert(key, i);
        }
    }

    // A barcode belongs to one goods: not to two rows of the file, nor to another goods already
    // (main barcode, extra barcode or the barcode of a sale unit).
    void keepBarcodesSingle()
    {
        // Only barcodes of lines still standing are looked up.
        QStringList barcodes;
        for (const GoodsLine& l : lines_)
            if (!l.barcode.isEmpty() && rowAt(l.out).action != RowAction::Refuse)
                barcodes << l.barcode;
        QHash<QString, QSet<QString>> owners; // barcode -> goods holding it
        QHash<QString, QString> ownerText;
        // Collects owners from the goods table and the two other barcode tables alike; all three
        // selects read g_sn and g_sptm in that order.
        auto own = [&](const QSqlQuery& q) {
            const QString sn = valueText(q.value(0));
            owners[foldKey(valueText(q.value(1)))].insert(foldKey(sn));
            ownerText.insert(foldKey(sn), sn);
        };
        selectByKeys(QStringLiteral("g_sn,g_sptm"), QStringLiteral("jxc_goods"), QStringLiteral("g_sptm"), barcodes,
                     own);
        selectByKeys(QStringLiteral("g_sn,g_sptm"), QStringLiteral("jxc_goodstm"), QStringLiteral("g_sptm"), barcodes,
                     own);
        selectByKeys(QStringLiteral("g_sn,g_sptm"), QStringLiteral("jxc_goodsdw"), QStringLiteral("g_sptm"), barcodes,
                     own);
        QHash<QString, int> inFile; // barcode -> first line using it
        for (int i = 0; i < int(lines_.size()); ++i) {
            GoodsLine& l = lines_[size_t(i)];
            if (l.barcode.isEmpty() || rowAt(l.out).action == RowAction::Refuse)
                continue;
            const QString bc = foldKey(l.barcode);
            // Within the file the first line using a barcode keeps it; any later line is refused.
            const auto first = inFile.constFind(bc);
            if (first != inFile.cend()) {
                refuse(l.out, Field::Barcode, l.barcode,
                       QStringLiteral("条码已用于第%1行的商品").arg(rowAt(lines_[size_t(*first)].out).row));
                continue;
            }
            inFile.insert(bc, i);
            QSet<QString> others = owners.value(bc);
            // The line's own goods is not a rival owner, so a goods may keep or restate its
            // barcode; a new goods without a code has an empty sn, so any owner refuses it.
            if (!l.sn.isEmpty())
                others.remove(foldKey(l.sn));
            if (!others.isEmpty()) {
                QStringList names;
                for (const QString& o : others)
                    names << ownerText.value(o);
                // Sorted so the message lists the same goods in the same order every time.
                names.sort();
                refuse(l.out, Field::Barcode, l.barcode, QStringLiteral("条码已属于商品“%1”").arg(names.join(u"、"_s)));
            }
        }
    }

    // Fills changes with each column whose given value differs from the stored one and writes a
    // readable summary into the row's detail. An empty text cell or a price not given never clears
    // or changes a stored value.
    void compare(GoodsLine& l)
    {
        const StoredGoods& g = stored_.value(foldKey(l.sn));
        QStringList said;
        auto text = [&](const QString& given, const QString& stored, const char* column, Field f) {
            if (given.isEmpty() || given == stored)
                return;
            l.changes.insert(QLatin1String(column), given);
            said << QStringLiteral("%1“%2”→“%3”").arg(fieldCaption(f), stored, given);
        };
        auto number = [&](const Price& p, double stored, const QString& column, const QString& caption) {
            if (!p.given || sameNumber(p.value, stored))
                return;
            l.changes.insert(column, p.value);
            said << QStringLiteral("%1 %2→%3").arg(caption, detailNumber(stored), detailNumber(p.value));
        };
        text(l.name, g.name, "g_name", Field::GoodsName);
        text(l.barcode, g.barcode, "g_sptm", Field::Barcode);
        text(l.spec, g.spec, "gg_name", Field::Spec);
        text(l.unit, g.unit, "dw_name", Field::Unit);
        text(l.maker, g.maker, "g_sccs", Field::Maker);
        text(l.reg, g.reg, "color_name", Field::Registration);
        text(l.kind, g.kind, "g_yjlx", Field::DeviceKind);
        // Pinyin given in the file replaces the stored initials like any text; otherwise initials
        // are computed only when the name changes or none are stored.
        if (!l.pinyin.isEmpty()) {
            text(l.pinyin, g.jm, "g_jm", Field::Pinyin);
        } else if (l.changes.contains(u"g_name"_s) || g.jm.isEmpty()) {
            // Initials follow a new name; initials the shop set by hand for the old name stay.
            const QString jm = nameInitials(l.name.isEmpty() ? g.name : l.name);
            if (jm != g.jm) {
                l.changes.insert(u"g_jm"_s, jm);
                said << QStringLiteral("%1“%2”→“%3”").arg(fieldCaption(Field::Pinyin), g.jm, jm);
            }
        }
        number(l.retail, g.lsj, u"g_lsj"_s, fieldCaption(Field::RetailPrice));
        // Example: stored retail 10 and sale 10, file retail 12 without sale: both g_lsj and g_sj
        // become 12. With stored sale 9, only g_lsj changes.
        if (l.sale.given)
            number(l.sale, g.sj, u"g_sj"_s, fieldCaption(Field::SalePrice));
        else if (l.retail.given && sameNumber(g.sj, g.lsj))
            // The sale price went with the retail price: it follows it.
            number(l.retail, g.sj, u"g_sj"_s, fieldCaption(Field::SalePrice));
        number(l.member, g.hyj, u"g_hyj"_s, fieldCaption(Field::MemberPrice));
        number(l.purchase, g.jj, u"g_jj"_s, fieldCaption(Field::PurchasePrice));
        const Field levels[kLevels] = {Field::PriceLevel1, Field::PriceLevel2, Field::PriceLevel3, Field::PriceLevel4,
                                       Field::PriceLevel5};
        for (int k = 0; k < kLevels; ++k)
            number(l.levels[size_t(k)], g.levels[size_t(k)], QStringLiteral("g_sj%1").arg(k + 1),
                   fieldCaption(levels[k]));
        rowAt(l.out).detail = said.join(u"，"_s);
        // A row whose file gave no name shows the stored name.
        if (rowAt(l.out).name.isEmpty())
            rowAt(l.out).name = g.name;
    }

    // New goods without a code take the next codes of the series, past any code the file gives.
    void numberNewGoods()
    {
        std::vector<GoodsLine*> need;
        qint64 highest = 0;
        for (GoodsLine& l : lines_) {
            if (rowAt(l.out).action == RowAction::Refuse || !l.isNew)
                continue;
            if (l.sn.isEmpty()) {
                need.push_back(&l);
            } else {
                bool ok = false;
                const qint64 n = l.sn.toLongLong(&ok);
                if (ok)
                    highest = std::max(highest, n);
            }
        }
        if (need.empty())
            return;
        qint64 next = 0;
        try {
            next = newSerialCode(QStringLiteral("jxc_goods"), QStringLiteral("g_sn")).toLongLong();
        } catch (const TillError& e) {
            for (GoodsLine* l : need)
                refuse(l->out, Field::GoodsCode, QString(), e.message());
            return;
        }
        next = std::max(next, highest + 1);
        for (GoodsLine* l : need)
            l->sn = QString::number(next++);
    }

    // A new goods row: the sale price defaults to the retail price, initials to those of the name,
    // and the columns the file cannot set take fixed starting values, with stock 0.
    void insertGoods(const GoodsLine& l)
    {
        const QString E = QStringLiteral("");
        const double sale = l.sale.given ? l.sale.value : l.retail.value;
        QVariantMap row{{u"g_sn"_s, l.sn},
                        {u"g_name"_s, l.name},
                        {u"g_jm"_s, l.pinyin.isEmpty() ? nameInitials(l.name) : l.pinyin},
                        {u"g_sptm"_s, bindText(l.barcode)},
                        {u"dw_name"_s, bindText(l.unit)},
                        {u"gg_name"_s, bindText(l.spec)},
                        {u"g_sccs"_s, bindText(l.maker)},
                        {u"color_name"_s, bindText(l.reg)},
                        {u"g_yjlx"_s, bindText(l.kind)},
                        {u"g_lsj"_s, l.retail.value},
                        {u"g_sj"_s, sale},
                        {u"g_hyj"_s, l.member.value},
                        {u"g_jj"_s, l.purchase.value},
                        // the average before the first receipt: the purchase price
                        {u"g_pjjj"_s, l.purchase.value},
                        {u"g_kc"_s, 0.0},
                        {u"g_xspl"_s, 0.0},
                        {u"g_jy"_s, 0},
                        {u"g_sy"_s, 1},
                        {u"g_dzll"_s, 1.0},
                        {u"g_hyrdz"_s, 1},
                        {u"g_tj"_s, 0.0},
                        {u"g_tjsp"_s, 0},
                        {u"g_tjqx"_s, 0},
                        {u"g_dxdz"_s, 0},
                        {u"g_gdcbj"_s, 0},
                        {u"g_iszp"_s, 0},
                        {u"g_zpjf"_s, 0.0},
                        {u"g_tssp"_s, 0},
                        {u"g_tsjf"_s, 0.0}};
        // Level prices not given are written as 0.
        for (int k = 0; k < kLevels; ++k)
            row.insert(QStringLiteral("g_sj%1").arg(k + 1), l.levels[size_t(k)].value);
        insertRow(QStringLiteral("jxc_goods"), row);
    }

    // Column names come from the keys compare set, never from the file, and only values are bound.
    // QVariantMap iterates in key order, so sets and args stay paired; the code goes last to fill
    // the where clause.
    void updateGoods(const GoodsLine& l)
    {
        QStringList sets;
        QVariantList args;
        for (auto it = l.changes.cbegin(); it != l.changes.cend(); ++it) {
            sets << it.key() + QStringLiteral("=?");
            args << it.value();
        }
        args << l.sn;
        execSql(QStringLiteral("update jxc_goods set %1 where g_sn=?").arg(sets.join(QLatin1Char(','))), args);
    }

    // One entry per added row, in file order; check and write walk it in that order.
    std::vector<GoodsLine> lines_;
    // Stored goods found by code or by barcode, keyed by folded code; compare reads them.
    QHash<QString, StoredGoods> stored_; // by folded code
};

} // namespace

// The job to hand an import of goods; o and r pass straight to ImportJob.
std::unique_ptr<ImportJob> goodsImportJob(const ImportOptions& o, ImportReport& r)
{
    return std::make_unique<GoodsImport>(o, r);
}

} // namespace till
