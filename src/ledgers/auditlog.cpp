// Audit notes of the operation log, written through addLog.
#include "ledgers/auditlog.h"

#include "core/numbers.h"
#include "ledgers/oplog.h"

namespace till {

QString withSupervisor(const QString& note, const QString& supervisor)
{
    // An empty supervisor means nobody else allowed the act, so the note is returned unchanged
    // rather than ending in an empty "授权柜长：" suffix.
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

void recordDrawerWithoutSale(const QString& docNumber, bool paymentLeft)
{
    // The prefix tells a drawer key press from a payment that was started and then left; the sale
    // number follows it directly.
    addLog((paymentLeft ? QStringLiteral("打开钱箱（付款未完成）：当前单号")
                        : QStringLiteral("打开钱箱（非收款）：当前单号")) +
           docNumber);
}

QString logNumber(double v)
{
    // Rounding first drops floating-point noise from the log text, so 0.1+0.2 is logged as 0.3.
    return numText(roundTo(v, 8));
}

} // namespace till
