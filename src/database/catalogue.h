// The description of every table and column of the shop database, and the DDL made from it.
// Each table and column carries its meaning: read catalogue_tables.cpp as the glossary of the short names.
#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace till {

enum class ColKind {
    Id,       // autonumber row key
    Text,     // case-insensitive text (width is the declared width, 0 = free)
    Number,   // money, prices, quantities, rates and points
    Int,      // flags and small whole numbers; any non-zero is set
    DateTime, // "yyyy-MM-dd HH:mm:ss" text
};

struct ColumnDef {
    const char* name;
    ColKind kind;
    int width = 0;                 // text width, or the scale of a number column
    const char* meaning = nullptr; // what the column holds, in a short phrase
};

// The decimals a number column keeps on PostgreSQL: its declared scale, 8 when it declares none.
inline int numberScale(const ColumnDef& c)
{
    return c.width > 0 ? c.width : 8;
}

struct TableDef {
    const char* name;
    std::vector<ColumnDef> columns;
    const char* meaning = nullptr; // what a row of the table is
};

struct IndexDef {
    const char* table;
    const char* columns; // comma-separated
    bool unique = false;
    // A partial index: only the rows meeting this condition, under a name of its own.
    const char* where = nullptr;
    const char* name = nullptr;
};

const std::vector<TableDef>& catalogueTables();
const std::vector<IndexDef>& catalogueIndexes();
const TableDef* findTable(const QString& name);
bool tableHasId(const QString& table);
// The declared width of a text column: how many characters a box that fills it may take.
// 0 for free text, for other kinds and for a column the catalogue does not know.
int textWidth(const QString& table, const QString& column);

// Statements that create the whole catalogue on the given backend.
QStringList catalogueDdl(bool postgres);
// Pieces of it for bringing an older database up to the catalogue: one table, one added column,
// and every index as "create ... if not exists".
QString createTableDdl(const QString& table, bool postgres);
QString addColumnDdl(const QString& table, const QString& column, bool postgres);
QStringList catalogueIndexDdl(bool postgres);

} // namespace till
