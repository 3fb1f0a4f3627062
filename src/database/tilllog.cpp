// Appending to data/till.log.
#include "database/tilllog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include "database/db.h"

namespace till {

QString tillLogPath()
{
    return tillPath(QStringLiteral("data/till.log"));
}

void writeTillLog(const QString& text)
{
    // Wall-clock time, not the business clock: the log is read against what happened at the till.
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
        QStringLiteral(" [%1] ").arg(QCoreApplication::applicationPid()) +
        QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
        QLatin1Char('\n');
    QFile f(tillLogPath());
    const QByteArray bytes = line.toUtf8();
    // The log names tables, operators and failures: the till's user alone reads it.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        f.write(bytes) == bytes.size() && f.flush())
        return;
    qWarning("%s", bytes.constData());
}

} // namespace till
