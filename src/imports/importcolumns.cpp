// The headers each import kind understands, matched after headerKey(); the map file adds a shop's own.
#include "imports/importcolumns.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

#include "core/error.h"
#include "imports/importvalues.h"
#include "imports/tablefile.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// One field's standard header and the other spellings accepted for it. Every entry is compared
// only after headerKey(), so spacing, asterisks, a trailing bracket and ASCII letter case make no
// difference.
struct FieldDef {
    Field field;
    const char* caption; // the standard header
    std::vector<const char*> aliases;
};

const std::vector<FieldDef>& fieldDefs()
{
    // Built once on first use and returned by reference, so the pointers defOf() hands out stay
    // valid for the rest of the program.
    static const std::vector<FieldDef> defs = {
        {Field::GoodsCode, "商品编号", {"商品编码", "商品代码", "编号", "编码", "货号", "药品编号", "药品编码"}},
        {Field::Barcode, "条码", {"商品条码", "条形码", "国际条码", "商品条形码"}},
        {Field::GoodsName, "商品名称", {"名称", "品名", "药品名称", "商品名"}},
        {Field::GenericName, "通用名", {"通用名称", "药品通用名"}},
        {Field::Spec, "规格", {"规格型号", "型号", "包装规格"}},
        {Field::Unit, "单位", {"计量单位", "基本单位"}},
        {Field::Maker, "生产厂家", {"生产厂商", "生产企业", "厂家", "产地", "生产厂家/产地"}},
        {Field::Registration,
         "批准文号",
         {"注册证号", "批准文号/注册证号", "注册证号/批准文号", "注册证号/备案号", "备案号", "注册证编号"}},
        {Field::RetailPrice, "零售价", {"零售价格", "售价"}},
        {Field::SalePrice, "销售价", {"预设售价", "销售价格"}},
        {Field::MemberPrice, "会员价", {"会员价格"}},
        {Field::PurchasePrice, "进价", {"进货价", "采购价", "成本价", "单价", "进价单价"}},
        {Field::Pinyin, "拼音码", {"拼音", "助记码", "简码", "拼音简码"}},
        {Field::DeviceKind, "器械类型", {"器械类别", "管理类别", "商品类别", "类别"}},
        {Field::PriceLevel1, "一级价格", {"一级价"}},
        {Field::PriceLevel2, "二级价格", {"二级价"}},
        {Field::PriceLevel3, "三级价格", {"三级价"}},
        {Field::PriceLevel4, "四级价格", {"四级价"}},
        {Field::PriceLevel5, "五级价格", {"五级价"}},
        {Field::CardNumber, "卡号", {"会员卡号", "会员编号", "会员号"}},
        {Field::MemberName, "姓名", {"会员姓名", "会员名称", "客户姓名"}},
        {Field::Mobile, "手机", {"手机号", "手机号码", "移动电话"}},
        {Field::Level, "等级", {"会员等级", "级别", "会员级别", "卡级别"}},
        {Field::Birthday, "生日", {"出生日期", "会员生日"}},
        {Field::Points, "积分", {"会员积分", "当前积分", "积分余额"}},
        {Field::Balance, "储值余额", {"余额", "账户余额", "卡内余额", "储值金额"}},
        {Field::Sex, "性别", {}},
        {Field::Telephone, "电话", {"固定电话", "联系电话"}},
        {Field::Address, "地址", {"联系地址", "住址"}},
        {Field::JoinDate, "入会日期", {"开卡日期", "办卡日期", "注册日期"}},
        {Field::CardExpiry, "到期日期", {"截止日期", "卡到期日"}},
        {Field::IdNumber, "证件号码", {"身份证号", "身份证号码"}},
        {Field::Note, "备注", {"说明"}},
        {Field::Batch, "批号", {"生产批号", "批次号", "批次"}},
        {Field::ProductionDate, "生产日期", {"生产时间"}},
        {Field::Expiry, "有效期", {"有效期至", "有效日期", "失效日期", "效期"}},
        {Field::SterileBatch, "灭菌批号", {"灭菌批次"}},
        {Field::Udi, "UDI", {"UDI编号", "UDI码", "医疗器械唯一标识"}},
        {Field::Quantity, "数量", {"入库数量", "库存数量", "到货数量", "实收数量", "库存"}},
        {Field::Warehouse, "仓库", {"仓库名称", "仓库编号"}},
        {Field::Supplier, "供应商", {"供货单位", "供应商编号", "供应商名称"}},
    };
    return defs;
}

// The fields a kind may read, in the order fieldFor() tries them. Stock and deliveries share one
// list. A file header outside the kind's list ends up in ColumnMap::ignored.
std::vector<Field> fieldsOf(ImportKind kind)
{
    using F = Field;
    switch (kind) {
    case ImportKind::Goods:
        return {F::GoodsCode,   F::Barcode,       F::GoodsName,    F::GenericName, F::Spec,
                F::Unit,        F::Maker,         F::Registration, F::RetailPrice, F::SalePrice,
                F::MemberPrice, F::PurchasePrice, F::Pinyin,       F::DeviceKind,  F::PriceLevel1,
                F::PriceLevel2, F::PriceLevel3,   F::PriceLevel4,  F::PriceLevel5};
    case ImportKind::Members:
        return {F::CardNumber, F::MemberName, F::Mobile,  F::Level,    F::Birthday,   F::Points,   F::Balance,
                F::Sex,        F::Telephone,  F::Address, F::JoinDate, F::CardExpiry, F::IdNumber, F::Note};
    case ImportKind::Stock:
    case ImportKind::Delivery:
        return {F::GoodsCode,    F::Barcode, F::GoodsName, F::Unit,          F::Batch,     F::ProductionDate, F::Expiry,
                F::SterileBatch, F::Udi,     F::Quantity,  F::PurchasePrice, F::Warehouse, F::Supplier};
    }
    // Reached only for a value outside the enumerators.
    return {};
}

// A linear search of the table. It answers null for a field with no entry, which fieldCaption()
// turns into an empty caption.
const FieldDef* defOf(Field f)
{
    for (const FieldDef& d : fieldDefs())
        if (d.field == f)
            return &d;
    return nullptr;
}

// The field a header names among `fields`, or -1.
int fieldFor(const QString& header, const std::vector<Field>& fields)
{
    // Both sides go through headerKey(). For example, " *进价（元）" loses its space, asterisk and
    // bracket and meets the caption "进价", and "udi码" becomes "UDI码" and matches the Udi alias.
    const QString key = headerKey(header);
    // A header made only of spaces or asterisks names nothing.
    if (key.isEmpty())
        return -1;
    // The first field in `fields` whose caption or any alias matches wins. The answer is that
    // field's enum value as an int.
    for (Field f : fields) {
        const FieldDef* d = defOf(f);
        if (headerKey(QString::fromUtf8(d->caption)) == key)
            return int(f);
        for (const char* a : d->aliases)
            if (headerKey(QString::fromUtf8(a)) == key)
                return int(f);
    }
    return -1;
}

// "file header" -> "known header" from the map file.
QHash<QString, QString> readMapFile(const QString& path)
{
    // Keys are stored as headerKey() of the left side, so mapColumns() can look up the key of a
    // file's header. Values stay as written and are resolved against the kind's fields later.
    QHash<QString, QString> out;
    if (path.isEmpty())
        return out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw TillError(QStringLiteral("表头对照文件“%1”无法读取").arg(QFileInfo(path).fileName()));
    const QString text = decodeCsvBytes(f.readAll()) /* UTF-8 or GB18030, like a csv file */;
    int lineNo = 0;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        QString line = raw.trimmed();
        // Everything after a '#' is dropped, including a '#' that is part of a header name.
        const qsizetype hash = line.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            line = line.left(hash).trimmed();
        if (line.isEmpty())
            continue;
        // The full-width equals sign is looked for only when the line has no ASCII one.
        qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            eq = line.indexOf(QStringLiteral("＝"));
        // A line is refused when it has no separator, nothing before it or nothing after it.
        // lineNo counts every line, blank and comment lines included, so it matches the line in
        // the file.
        if (eq <= 0 || eq == line.size() - 1)
            throw TillError(
                QStringLiteral("表头对照文件第%1行应写成“文件中的表头=标准表头”：%2").arg(lineNo).arg(line));
        // A header named on two lines keeps the later line, since insert() replaces the earlier
        // value.
        out.insert(headerKey(line.left(eq)), line.mid(eq + 1).trimmed());
    }
    return out;
}

} // namespace

// A field the file lacks gives -1. A row with fewer cells than the header row also gives an empty
// text for its missing columns.
QString ColumnMap::cell(const QStringList& cells, Field f) const
{
    const int c = column_.value(int(f), -1);
    if (c < 0 || c >= cells.size())
        return QString();
    return cells.at(c).trimmed();
}

QString ColumnMap::header(Field f) const
{
    const QString h = header_.value(int(f));
    // A field the file has no column for falls back to its caption, so refusal messages still have
    // a name to show.
    return h.isEmpty() ? fieldCaption(f) : h;
}

QString fieldCaption(Field f)
{
    const FieldDef* d = defOf(f);
    return d ? QString::fromUtf8(d->caption) : QString();
}

ColumnMap mapColumns(ImportKind kind, const QStringList& headers, const QString& mapFile)
{
    const std::vector<Field> fields = fieldsOf(kind);
    const QHash<QString, QString> extra = readMapFile(mapFile);
    // Every map line is validated before any column is looked at, including lines naming headers
    // this file does not have. A bad map file therefore fails with any file.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        if (fieldFor(it.value(), fields) < 0)
            throw TillError(QStringLiteral("表头对照文件中的“%1”不是%2能读的表头").arg(it.value(), kindCaption(kind)));
    ColumnMap map;
    // `c` is the position in the header row; cell() reads the same position in each data row.
    for (int c = 0; c < headers.size(); ++c) {
        const QString h = headers.at(c).trimmed();
        // Blank header cells are skipped and are not listed as ignored.
        if (h.isEmpty())
            continue;
        int f = -1;
        // A map file entry for this header is tried before the built-in names.
        const auto named = extra.constFind(headerKey(h));
        if (named != extra.cend())
            f = fieldFor(named.value(), fields);
        if (f < 0)
            f = fieldFor(h, fields);
        if (f < 0) {
            map.ignored << h;
            continue;
        }
        // Two columns that resolve to one field stop the import, whether they match by caption, by
        // alias or through the map file. The message names both headers.
        if (map.column_.contains(f))
            throw TillError(QStringLiteral("列“%1”和列“%2”都是%3，请只留一列")
                                .arg(map.header_.value(f), h, fieldCaption(Field(f))));
        map.column_.insert(f, c);
        map.header_.insert(f, h);
    }
    return map;
}

QString kindName(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Goods:
        return QStringLiteral("goods");
    case ImportKind::Members:
        return QStringLiteral("members");
    case ImportKind::Stock:
        return QStringLiteral("stock");
    case ImportKind::Delivery:
        return QStringLiteral("delivery");
    }
    return QString();
}

QString kindCaption(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Goods:
        return QStringLiteral("商品资料");
    case ImportKind::Members:
        return QStringLiteral("会员资料");
    case ImportKind::Stock:
        return QStringLiteral("期初库存");
    case ImportKind::Delivery:
        return QStringLiteral("到货入库");
    }
    return QString();
}

// This is an exact, case-sensitive match on kindName(). `kind` is left untouched when nothing
// matches.
bool kindFromName(const QString& name, ImportKind* kind)
{
    for (ImportKind k : {ImportKind::Goods, ImportKind::Members, ImportKind::Stock, ImportKind::Delivery})
        if (kindName(k) == name) {
            *kind = k;
            return true;
        }
    return false;
}

} // namespace till
