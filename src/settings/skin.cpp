// Skin files and the per-operator skin rows of jxc_skin.
#include "settings/skin.h"

#include <QFile>
#include <QSqlQuery>

#include "core/session.h"
#include "database/db.h"

namespace till {

const char* const kDefaultSkin = "iMaginary";

QString skinFilePath(const QString& name)
{
    return tillPath(QStringLiteral("skinfiles/") + name + QStringLiteral(".skinres"));
}

QString firstStoredSkin()
{
    return getFirstValue(QStringLiteral("select skin_name from jxc_skin order by id limit 1")).trimmed();
}

QString availableSkin(const QString& name)
{
    if (!name.isEmpty() && QFile::exists(skinFilePath(name)))
        return name;
    const QString fallback = QString::fromUtf8(kDefaultSkin);
    if (QFile::exists(skinFilePath(fallback)))
        return fallback;
    return QString();
}

QString readSkinSheet(const QString& name)
{
    if (name.isEmpty())
        return QString();
    QFile f(skinFilePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString operatorSkin()
{
    const QString user = session().curUserName;
    const QString fallback = QString::fromUtf8(kDefaultSkin);
    const QString sql = QStringLiteral("select skin_name from jxc_skin where a_name=? order by id limit 1");
    QSqlQuery q = openSelect(sql, {user});
    if (!q.next()) {
        if (tryInsertRow(QStringLiteral("jxc_skin"),
                         {{QStringLiteral("skin_name"), fallback}, {QStringLiteral("a_name"), user}}))
            return fallback;
        // Another till logged the same operator in a moment earlier and wrote the row.
        q = openSelect(sql, {user});
        if (!q.next())
            return fallback;
    }
    const QString name = valueText(q.value(0)).trimmed();
    return name.isEmpty() ? fallback : name;
}

} // namespace till
