// Default master rows, drop-down list loaders, role rights and the salesperson counter.
#include "database/lookups.h"

#include <QSqlQuery>

#include "core/session.h"
#include "database/db.h"
#include "database/params.h"

namespace till {

namespace {

// Code given to every "all" entry the loaders add.
const QString kAllCode = QStringLiteral("-1");
// Role code exempt from the warehouse limits in warehousesLimited and fillUserList.
const QString kAdminRole = QStringLiteral("100001");

// The first try, and the fallback only when the first gives empty text.
QString firstOrFallback(const QString& first, const QString& fallback)
{
    const QString v = getFirstValue(first);
    return v.isEmpty() ? getFirstValue(fallback) : v;
}

bool isAdminRole()
{
    return session().curRoleSn == kAdminRole;
}

// The operator sees only the warehouses assigned to them (cs_cgyh "1", not the administrator role).
bool warehousesLimited()
{
    return params().cs_cgyh == QLatin1String("1") && !isAdminRole();
}

QString warehouseOfOperatorCondition()
{
    // Callers bind likeContains(session().curUserSn) to this placeholder, so a warehouse counts as
    // the operator's by a text match on its ck_asn column.
    return QStringLiteral("ck_asn like ?") + QLatin1String(kLikeEscape);
}

EntryList readEntries(const QString& sql, const QVariantList& values)
{
    EntryList list;
    QSqlQuery q = openSelect(sql, values);
    // Column 0 of each row is the shown text and column 1 the code, kept in the query's order.
    while (q.next())
        list.append({valueText(q.value(0)), valueText(q.value(1))});
    return list;
}

// Like readEntries, but only column 0 is read.
QStringList readTexts(const QString& sql, const QVariantList& values)
{
    QStringList list;
    QSqlQuery q = openSelect(sql, values);
    while (q.next())
        list.append(valueText(q.value(0)));
    return list;
}

} // namespace

// The first user by id with no name, else the first user of all.
QString defaultUserSn()
{
    return firstOrFallback(
        QStringLiteral("select u_sn from jxc_user where u_name='' or u_name is null order by id limit 1"),
        QStringLiteral("select u_sn from jxc_user order by id limit 1"));
}

QString defaultUserName()
{
    return firstOrFallback(
        QStringLiteral("select u_name from jxc_user where u_name='' or u_name is null order by id limit 1"),
        QStringLiteral("select u_name from jxc_user order by id limit 1"));
}

QString defaultSupplierSn()
{
    // A supplier marked default but forbidden is skipped; without an allowed default the oldest
    // allowed supplier is taken, and a forbidden one never is.
    return firstOrFallback(
        QStringLiteral("select ghs_sn from jxc_ghsxx where ghs_default<>0 and ghs_forbid=0 order by id limit 1"),
        QStringLiteral("select ghs_sn from jxc_ghsxx where ghs_forbid=0 order by id limit 1"));
}

QString defaultCustomerSn()
{
    return firstOrFallback(
        QStringLiteral("select kh_sn from jxc_khxx where kh_default<>0 and kh_forbid=0 order by id limit 1"),
        QStringLiteral("select kh_sn from jxc_khxx where kh_forbid=0 order by id limit 1"));
}

QString defaultCustomerName()
{
    // Same queries as defaultCustomerSn, so the name and the code describe the same customer.
    return firstOrFallback(
        QStringLiteral("select kh_name from jxc_khxx where kh_default<>0 and kh_forbid=0 order by id limit 1"),
        QStringLiteral("select kh_name from jxc_khxx where kh_forbid=0 order by id limit 1"));
}

QString defaultWarehouseName()
{
    // Warehouses have no forbid flag here: any one marked default, else the first by id.
    return firstOrFallback(QStringLiteral("select ck_name from jxc_ckxx where ck_default<>0 order by id limit 1"),
                           QStringLiteral("select ck_name from jxc_ckxx order by id limit 1"));
}

bool recordExists(const QString& table, const QString& column, const QString& condition, const QVariantList& params)
{
    // `condition` is pasted after the table name as written, such as "where kh_sn=?" with its
    // value in `params`; an empty one asks whether the table has any row at all.
    return !getFirstValue(QStringLiteral("select %1 from %2 %3 limit 1").arg(column, table, condition), params)
                .isEmpty();
}

EntryList fillUserList(const QString& flagColumn, const QString& allText)
{
    // An operator limited to warehouses gets no "all" entry, so they cannot pick salespersons
    // beyond their warehouses; the administrator role keeps it.
    const bool byWarehouse = params().salespersonsByWarehouse() && !isAdminRole();
    EntryList list;
    if (!allText.isEmpty() && !byWarehouse)
        list.append({allText, kAllCode});
    QString sql = QStringLiteral("select u_name,u_sn from jxc_user where u_jy=0");
    QVariantList values;
    if (byWarehouse) {
        // Salespersons of every warehouse ("-1") or of a warehouse assigned to the operator.
        sql += QStringLiteral(" and (ck_sn='-1' or ck_sn in (select ck_sn from jxc_ckxx where ") +
               warehouseOfOperatorCondition() + QStringLiteral("))");
        values << likeContains(session().curUserSn);
    }
    // An empty flagColumn skips this filter.
    if (!flagColumn.isEmpty())
        sql += QStringLiteral(" and %1<>0").arg(flagColumn);
    sql += QStringLiteral(" order by id");
    list.append(readEntries(sql, values));
    return list;
}

EntryList fillList(const QString& table, const QString& textColumn, const QString& allText, const QString& orderColumn,
                   const QString& codeColumn)
{
    EntryList list;
    if (!allText.isEmpty())
        list.append({allText, kAllCode});
    list.append(readEntries(
        QStringLiteral("select %1,%2 from %3 order by %4").arg(textColumn, codeColumn, table, orderColumn), {}));
    return list;
}

EntryList fillList(const QString& table, const QString& textColumn, const QString& allText, const QString& condition,
                   const QVariantList& params, const QString& orderColumn, const QString& codeColumn)
{
    EntryList list = readEntries(QStringLiteral("select %1,%2 from %3 %4 order by %5")
                                     .arg(textColumn, codeColumn, table, condition, orderColumn),
                                 params);
    // The "all" entry goes last and only with a condition: with an empty condition allText is
    // dropped altogether, unlike form A.
    if (!condition.isEmpty() && !allText.isEmpty())
        list.append({allText, kAllCode});
    return list;
}

QStringList fillPlainList(const QString& table, const QString& textColumn, const QString& orderColumn,
                          const QString& extraText, bool emptyEntry)
{
    QStringList list;
    // Order is extraText, then the empty entry, then the rows.
    if (!extraText.isEmpty())
        list.append(extraText);
    if (emptyEntry)
        list.append(QString());
    list.append(readTexts(QStringLiteral("select %1 from %2 order by %3").arg(textColumn, table, orderColumn), {}));
    return list;
}

QStringList fillPlainList(const QString& table, const QString& textColumn, const QString& condition,
                          const QVariantList& params, const QString& orderColumn, const QString& extraText,
                          bool emptyEntry)
{
    QStringList list;
    if (emptyEntry)
        list.append(QString());
    // Without a condition extraText comes before the rows, with one after them; the empty entry is
    // always first.
    if (condition.isEmpty() && !extraText.isEmpty())
        list.append(extraText);
    list.append(readTexts(
        QStringLiteral("select %1 from %2 %3 order by %4").arg(textColumn, table, condition, orderColumn), params));
    if (!condition.isEmpty() && !extraText.isEmpty())
        list.append(extraText);
    return list;
}

EntryList fillWarehouseList()
{
    const QString table = QStringLiteral("jxc_ckxx");
    const QString text = QStringLiteral("ck_name");
    const QString code = QStringLiteral("ck_sn");
    const QString order = QStringLiteral("id");
    // Neither branch adds an "all" entry; a limited operator sees only the warehouses matched by
    // their code.
    if (!warehousesLimited())
        return fillList(table, text, QString(), order, code);
    return fillList(table, text, QString(), QStringLiteral("where ") + warehouseOfOperatorCondition(),
                    {likeContains(session().curUserSn)}, order, code);
}

QString listItemCode(const EntryList& list, int index)
{
    // An index of -1, or any past the end, gives empty text rather than failing.
    return index >= 0 && index < list.size() ? list.at(index).code : QString();
}

bool hasRight(const QString& column, int position)
{
    // An operator without any warehouse has no rights at all.
    if (warehousesLimited() &&
        getFirstValue(QStringLiteral("select ck_sn from jxc_ckxx where ") + warehouseOfOperatorCondition(),
                      {likeContains(session().curUserSn)})
            .isEmpty())
        return false;
    // The role's column holds one '0' or '1' character per right; when it reads as empty, every
    // position is out of range and the answer is false.
    const QString rights =
        getFirstValue(QStringLiteral("select %1 from jxc_role where r_sn=?").arg(column), {session().curRoleSn});
    // Positions are 1-based: with rights "1011", position 1 is true, 2 false, and 0 or 5 false as
    // out of range.
    return position >= 1 && position <= rights.size() && rights.at(position - 1) == QLatin1Char('1');
}

// Adds one per call to the salesperson's u_xspl; an unknown code matches no row.
void countUserDocument(const QString& salespersonSn)
{
    // A counter never set (NULL) starts from 0 instead of staying NULL.
    execSql(QStringLiteral("update jxc_user set u_xspl=coalesce(u_xspl,0)+1 where u_sn=?"), {salespersonSn});
}

} // namespace till
