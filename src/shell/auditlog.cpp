// Audit notes of the operation log, written through addLog.
#include "shell/auditlog.h"

#include "core/numbers.h"
#include "shell/oplog.h"

namespace till {

// With no supervisor the note is returned unchanged; otherwise the supervisor's name is appended
// after the authorizing-supervisor text.
QString withSupervisor(const QString& note, const QString& supervisor)
{
    if (supervisor.isEmpty())
        return note;
    return note + QStringLiteral("，授权柜长：") + supervisor;
}

void addAuthorizedLog(const QString& note, const QString& supervisor)
{
    addLog(withSupervisor(note, supervisor));
}

QString changedText(const QString& before, const QString& after)
{
    return before + QStringLiteral("→") + after;
}

QString logNumber(double v)
{
    // The value is rounded to 8 decimal places before numText formats it.
    return numText(roundTo(v, 8));
}

} // namespace till
