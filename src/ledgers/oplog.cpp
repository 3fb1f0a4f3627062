// Writing the operation log.
#include "ledgers/oplog.h"

#include <QVariantMap>

#include "core/clock.h"
#include "core/session.h"
#include "database/db.h"

namespace till {

namespace {
// The first `count` characters, never splitting a character outside the basic plane.
QString firstChars(const QString& text, int count)
{
    qsizetype units = 0;
    for (int n = 0; n < count && units < text.size(); ++n)
        units += (text.at(units).isHighSurrogate() && units + 1 < text.size()) ? 2 : 1;
    return text.left(units);
}
} // namespace

void addLog(const QString& note)
{
    insertRow(QStringLiteral("jxc_log"), {{QStringLiteral("log_time"), nowText()},
                                          {QStringLiteral("a_name"), session().curUserName},
                                          {QStringLiteral("log_note"), firstChars(note, 200)}});
}

} // namespace till
