// Which column of an imported file holds what: the headers shops use, and a map file for others.
#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

namespace till {

enum class ImportKind { Goods, Members, Stock, Delivery };

// The values an import reads. Each kind uses some of them.
enum class Field {
    // goods
    GoodsCode,
    Barcode,
    GoodsName,
    GenericName,
    Spec,
    Unit,
    Maker,
    Registration,
    RetailPrice,
    SalePrice,
    MemberPrice,
    PurchasePrice,
    Pinyin,
    DeviceKind,
    PriceLevel1,
    PriceLevel2,
    PriceLevel3,
    PriceLevel4,
    PriceLevel5,
    // members
    CardNumber,
    MemberName,
    Mobile,
    Level,
    Birthday,
    Points,
    Balance,
    Sex,
    Telephone,
    Address,
    JoinDate,
    CardExpiry,
    IdNumber,
    Note,
    // stock and deliveries (with GoodsCode, Barcode, Unit and PurchasePrice)
    Batch,
    ProductionDate,
    Expiry,
    SterileBatch,
    Udi,
    Quantity,
    Warehouse,
    Supplier,
};

// The columns found in a file's header row.
class ColumnMap {
  public:
    bool has(Field f) const { return column_.contains(int(f)); }
    // The cell of `f` in a row, trimmed; empty when the file has no such column.
    QString cell(const QStringList& cells, Field f) const;
    // The header the file gives the column of `f` (its standard caption when absent).
    QString header(Field f) const;
    // Headers of the file that no field reads (listed so a misspelt header is noticed).
    QStringList ignored;

  private:
    friend ColumnMap mapColumns(ImportKind, const QStringList&, const QString&);
    QHash<int, int> column_;
    QHash<int, QString> header_;
};

// The standard caption of a field ("商品编号", "有效期", ...).
QString fieldCaption(Field f);

// Finds the kind's columns in `headers`. `mapFile` (may be empty) holds lines "file header=known
// header" naming other headers ("货品编码=商品编号"); '#' starts a comment. Throws TillError when the
// map file cannot be read or names a header no field knows, or when two columns hold one field.
ColumnMap mapColumns(ImportKind kind, const QStringList& headers, const QString& mapFile);

// "goods", "members", "stock", "delivery" and the captions the till shows for them.
QString kindName(ImportKind kind);
QString kindCaption(ImportKind kind);
bool kindFromName(const QString& name, ImportKind* kind);

} // namespace till
