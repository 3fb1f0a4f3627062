// The application-wide error rule: a broken database file ends the program, anything else is shown.
#include "core/error.h"

namespace till {

const char* const kDatabaseUnreadable = "数据库格式不可识别！\r\n\r\n系统将退出！";

ErrorReport reportFor(const QString& message, bool fatal)
{
    const QString lower = message.toLower();
    if (fatal || lower.contains(QStringLiteral("jxc.db")))
        return {QString::fromUtf8(kDatabaseUnreadable), true};
    return {lower, false};
}

ErrorReport reportFor(const std::exception& e)
{
    if (auto p = dynamic_cast<const PlainError*>(&e))
        return {p->message(), p->fatal()};
    if (auto t = dynamic_cast<const TillError*>(&e))
        return reportFor(t->message(), t->fatal());
    return reportFor(QString::fromUtf8(e.what()), false);
}

} // namespace till
