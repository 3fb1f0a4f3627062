// The session values and product texts.
#include "core/session.h"

namespace till {

namespace {
thread_local Session* threadSession = nullptr;
}

Session& session()
{
    static Session s;
    // A thread's own Session, when set, wins. Otherwise every caller shares one static Session
    // created on first use.
    return threadSession ? *threadSession : s;
}

void useSessionForThisThread(Session* own)
{
    threadSession = own;
}

QString productShortName()
{
    return QStringLiteral("康铺");
}
QString productVersion()
{
    return QStringLiteral("V1.0");
}

} // namespace till
