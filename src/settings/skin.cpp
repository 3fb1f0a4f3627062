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
    QSqlQuery q =
        openSelect(QStringLiteral("select skin_name from jxc_skin where a_name=? order by id limit 1"), {user});
    if (q.next()) {
        const QString name = valueText(q.value(0)).trimmed();
        return name.isEmpty() ? QString::fromUtf8(kDefaultSkin) : name;
    }
    insertRow(QStringLiteral("jxc_skin"),
              {{QStringLiteral("skin_name"), QString::fromUtf8(kDefaultSkin)}, {QStringLiteral("a_name"), user}});
    return QString::fromUtf8(kDefaultSkin);
}

} // namespace till
