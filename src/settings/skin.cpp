// Skin files and the per-operator skin rows of jxc_skin.
#include "settings/skin.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
    const QString path = skinFilePath(name);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString sheet = QString::fromUtf8(f.readAll());
    // A picture the skin names by a relative path (the tick of a check box) lies beside the skin
    // file, wherever the program was started from.
    static const QRegularExpression relativeUrl(QStringLiteral(R"(url\(\s*(['"]?)(?![:/])([^'")]+)\1\s*\))"));
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    QString resolved;
    qsizetype from = 0;
    for (auto it = relativeUrl.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        resolved += sheet.mid(from, m.capturedStart() - from);
        resolved += QStringLiteral("url(") + m.captured(1) + folder + m.captured(2) + m.captured(1) + QLatin1Char(')');
        from = m.capturedEnd();
    }
    resolved += sheet.mid(from);
    return resolved;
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
