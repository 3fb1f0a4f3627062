// Indexes of the catalogue and the DDL for both backends.
#include "database/catalogue.h"

#include <QHash>

#include "database/dialect.h"

namespace till {

// The list is built on the first call and lives for the rest of the run, so callers may keep the
// reference. Each entry is table, comma-separated columns, then optionally unique, a partial-index
// condition and an explicit name. catalogueDdl emits the indexes in this order, after every table.
const std::vector<IndexDef>& catalogueIndexes()
{
    // Entries marked true become unique indexes, so a second row with the same key is refused by
    // the database; the other entries only speed up lookups.
    static const std::vector<IndexDef> indexes = {
        // masters: one row per code
        {"jxc_goods", "g_sn", true},
        {"jxc_goods", "g_sptm"},
        {"jxc_goods", "g_jm"},
        {"jxc_goodsdw", "g_sptm"},
        {"jxc_goodsdw", "g_sn,dw_name"},
        {"jxc_goodstm", "g_sptm"},
        {"jxc_goodstm", "g_sn"},
        {"jxc_khbj", "kh_sn,g_sn"},
        {"jxc_admin", "a_name", true},
        {"jxc_admin", "a_sn"},
        {"jxc_role", "r_sn", true},
        {"jxc_user", "u_sn", true},
        {"jxc_ckxx", "ck_sn", true},
        {"jxc_khxx", "kh_sn", true},
        {"jxc_ghsxx", "ghs_sn", true},
        {"jxc_hyxx", "hy_sn", true},
        {"jxc_hyxx", "hy_bh", true},
        {"jxc_hyxx", "hy_mobile"},
        {"jxc_hyxx", "hy_name"},
        {"jxc_hyfl", "hl_sn", true},
        {"jxc_hyyh", "hh_sn", true},
        {"jxc_dxdz", "g_sn,hl_sn"},
        // one skin per operator, one key per command
        {"jxc_skin", "a_name", true},
        {"jxc_gnb", "gn_name", true},
        // stock: one row per warehouse and goods, per batch, per month
        {"jxc_kcsp", "g_sn,ck_sn", true},
        {"jxc_tkc", "g_sn,ck_sn,t_ph,t_yxq,t_scrq,t_mjph,t_udi", true},
        {"jxc_tkc", "ck_sn,g_sn,t_yxq"},
        {"jxc_kcjs", "ck_sn,js_rq", true},
        {"jxc_rklist", "g_sn,ck_sn,id"},
        {"jxc_rklist", "gl_djh"},
        {"jxc_cklist", "gl_djh"},
        {"jxc_cklist", "rkid"},
        {"jxc_jhd", "j_sn"},
        {"jxc_jhsp", "g_sn,id"},
        {"jxc_rkd", "gl_djh", true},
        {"jxc_rkd", "rk_hash"},
        {"jxc_tempspxf", "a_name"},
        {"jxc_tempspxf2", "a_name"},
        // documents: heads are single per number, lines found by number
        {"jxc_posxsd", "gl_djh", true},
        {"pos_offline_block", "ob_first", true},
        {"pos_offline_block", "ob_date,ob_till"},
        {"pos_offline_sale", "os_id", true},
        {"pos_offline_sale", "gl_djh"},
        {"pos_offline_queue", "os_id", true},
        {"jxc_posxsd", "a_name,pos_xsrq"},
        {"jxc_posxsd", "pos_xsrq"},
        {"jxc_posxsd", "hy_sn"},
        // held orders are few among the heads: the start of a day finds the stale ones by this
        {"jxc_posxsd", "pos_xsrq", false, "pos_note='gd'", "ix_jxc_posxsd_held"},
        {"jxc_posxssp", "gl_djh"},
        {"jxc_lsxsd", "gl_djh", true},
        {"jxc_lsxsd", "ls_xsrq"},
        {"jxc_lsxssp", "gl_djh,a_name"},
        {"jxc_lsxssp", "g_sn"},
        {"jxc_lsxssptemp", "gl_djh"},
        {"jxc_xsthd", "gl_djh", true},
        {"jxc_xsthd", "gl_djh2"},
        {"jxc_xsthd", "gl_djhxs"},
        {"jxc_xsthsp", "gl_djh,a_name"},
        {"jxc_xsthsp", "th_lsid"}, // what a sold line has already taken back
        {"jxc_dhd", "gl_djh", true},
        {"jxc_dhd", "hy_sn,dh_dhrq"},
        {"jxc_dhzp", "gl_djh,a_name"},
        {"jxc_crk", "gl_djh", true},
        {"jxc_crk", "a_name,crk_rq"},
        {"jxc_poshb", "a_name,jb_endtime"},
        {"jxc_goodslist", "gl_djh,g_sn"},
        {"jxc_goodslist", "g_sn,ck_sn,id"},
        {"jxc_goodslist", "g_sn,ck_sn,gl_kdrq,id"}, // a goods' cost on a date: its last row up to that date
        {"jxc_goodslist", "gl_kdrq"},
        {"jxc_xjyh", "gl_djh"},
        {"jxc_xjyh", "xj_rq"},
        // running balances: the row before a posted row and the rows after it, in (date, id) order
        {"jxc_xjyh", "xj_kmmc,xj_rq,id"},
        {"jxc_ysyfk", "gl_djh"},
        {"jxc_ysyfk", "k_ghskh,k_type,id"},
        {"jxc_ysyfk", "k_ghskh,k_type,k_rq,id"},
        {"jxc_fpdjb", "gl_djh"},
        {"jxc_fpdjb", "fp_ghskh,fp_type,id"},
        {"jxc_fpdjb", "fp_ghskh,fp_type,fp_rq,id"},
        {"jxc_yyfy", "gl_djh"},
        {"jxc_hyxf", "gl_djh"},
        {"jxc_hyxf", "hy_sn,xf_rq"},
        {"jxc_smshy", "gl_djh"},
        {"jxc_log", "log_time"},
        {"jxc_log", "a_name"},
    };
    return indexes;
}

// Returns a pointer into the catalogue's table list, or nullptr for a name the catalogue does not
// know.
const TableDef* findTable(const QString& name)
{
    // The map is built once, on first use, from catalogueTables(). Lookups after that cost one
    // hash probe instead of a walk over every table.
    static const QHash<QString, const TableDef*> byName = [] {
        QHash<QString, const TableDef*> h;
        for (const TableDef& t : catalogueTables())
            h.insert(QString::fromLatin1(t.name), &t);
        return h;
    }();
    // The asked name is lowered first, so "JXC_GOODS" finds a table listed as "jxc_goods".
    return byName.value(name.toLower(), nullptr);
}

// insertRow relies on this answer: only tables with an Id column get "returning id" on PostgreSQL
// or have their last insert id read on SQLite. An unknown table answers false.
bool tableHasId(const QString& table)
{
    const TableDef* t = findTable(table);
    if (!t)
        return false;
    for (const ColumnDef& c : t->columns)
        if (c.kind == ColKind::Id)
            return true;
    return false;
}

// The first column whose name matches, ignoring case, decides the answer. For example, a Number
// column answers 0 even when its width holds a scale.
int textWidth(const QString& table, const QString& column)
{
    const TableDef* t = findTable(table);
    if (!t)
        return 0;
    for (const ColumnDef& c : t->columns)
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.kind == ColKind::Text ? c.width : 0;
    return 0;
}

namespace {
// Maps a column kind to its declared type on each backend. Id becomes the autonumber key, and Text
// is made case-insensitive on both backends (citext or collate nocase).
QString columnType(const ColumnDef& c, bool pg)
{
    switch (c.kind) {
    case ColKind::Id:
        return pg ? QStringLiteral("bigserial primary key") : QStringLiteral("integer primary key autoincrement");
    case ColKind::Text:
        return pg ? QStringLiteral("citext") : QStringLiteral("text collate nocase");
    case ColKind::DateTime:
        return pg ? QStringLiteral("varchar(32)") : QStringLiteral("text");
    case ColKind::Number:
        // Uses the same rule as numberScale: width 2 gives numeric(28,2), and width 0 gives
        // numeric(28,8). SQLite stores every number column as real.
        return pg ? QStringLiteral("numeric(28,%1)").arg(c.width > 0 ? c.width : 8) : QStringLiteral("real");
    case ColKind::Int:
        return QStringLiteral("integer");
    }
    // Reached only for a kind value outside the enum; the column is then written with an empty
    // type.
    return {};
}
} // namespace

// Orders the statements as PostgreSQL functions first, then every table, then every index, so each
// index is created after its table exists.
QStringList catalogueDdl(bool pg)
{
    QStringList ddl;
    if (pg)
        ddl << postgresFunctionDdl();
    for (const TableDef& t : catalogueTables()) {
        QStringList cols;
        for (const ColumnDef& c : t.columns)
            cols << QStringLiteral("%1 %2").arg(QString::fromLatin1(c.name), columnType(c, pg));
        ddl << QStringLiteral("create table %1 (%2)").arg(QString::fromLatin1(t.name), cols.join(QStringLiteral(", ")));
    }
    for (const IndexDef& ix : catalogueIndexes()) {
        QString cols = QString::fromLatin1(ix.columns);
        // An unnamed index is called ix_<table>_<columns> with commas turned into underscores. For
        // example, {"jxc_goodsdw","g_sn,dw_name"} becomes ix_jxc_goodsdw_g_sn_dw_name. The partial
        // index gives "create index ix_jxc_posxsd_held on jxc_posxsd (pos_xsrq) where
        // pos_note='gd'".
        const QString name = ix.name ? QString::fromLatin1(ix.name)
                                     : QStringLiteral("ix_%1_%2")
                                           .arg(QString::fromLatin1(ix.table), cols)
                                           .replace(QLatin1Char(','), QLatin1Char('_'));
        const QString where = ix.where ? QStringLiteral(" where ") + QString::fromLatin1(ix.where) : QString();
        ddl << QStringLiteral("create %1index %2 on %3 (%4)%5")
                   .arg(ix.unique ? QStringLiteral("unique ") : QString(), name, QString::fromLatin1(ix.table), cols,
                        where);
    }
    return ddl;
}

// Uses the catalogue's own spelling of the column and the type columnType gives it. An unknown
// table or column returns an empty string.
QString addColumnDdl(const QString& table, const QString& column, bool pg)
{
    const TableDef* t = findTable(table);
    if (!t)
        return {};
    for (const ColumnDef& c : t->columns)
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return QStringLiteral("alter table %1 add column %2 %3")
                .arg(QString::fromLatin1(t->name), QString::fromLatin1(c.name), columnType(c, pg));
    return {};
}

// Rebuilds the whole DDL and picks the statement beginning with "create table <name> (". The
// lowered name and the opening parenthesis keep "jxc_rkd" from matching "jxc_rkdxx". Returns empty
// when no table matches.
QString createTableDdl(const QString& table, bool pg)
{
    for (const QString& d : catalogueDdl(pg))
        if (d.startsWith(QStringLiteral("create table %1 (").arg(table.toLower())))
            return d;
    return {};
}

QStringList catalogueIndexDdl(bool pg)
{
    QStringList out;
    for (const QString& d : catalogueDdl(pg)) {
        // "create index " is 13 characters long and "create unique index " is 20, so mid keeps the
        // index name and the rest of the statement. Table statements are dropped, and the result
        // can run again on a database that already has some of the indexes.
        if (d.startsWith(QLatin1String("create index ")))
            out << QStringLiteral("create index if not exists ") + d.mid(13);
        else if (d.startsWith(QLatin1String("create unique index ")))
            out << QStringLiteral("create unique index if not exists ") + d.mid(20);
    }
    return out;
}

} // namespace till
