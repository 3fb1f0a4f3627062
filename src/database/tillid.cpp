// The till identity file data/till.id.
#include "database/tillid.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

#include "core/session.h"
#include "database/db.h"

namespace till {

QString tillId()
{
    Session& s = session();
    if (!s.tillId.isEmpty())
        return s.tillId;
    const QString path = tillPath(QStringLiteral("data/till.id"));
    QFile in(path);
    if (in.open(QIODevice::ReadOnly)) {
        const QString id = QString::fromUtf8(in.readAll()).trimmed();
        if (!id.isEmpty())
            return s.tillId = id;
    }
    // First start of this till: a new identity. When it cannot be stored (a read-only folder)
    // the till still works with it for this run.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(tillPath(QStringLiteral("data")));
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(id.toUtf8() + '\n');
        out.commit();
    }
    return s.tillId = id;
}

} // namespace till
