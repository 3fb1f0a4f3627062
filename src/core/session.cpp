// The session values and product texts.
#include "core/session.h"

namespace till {

Session& session()
{
    static Session s;
    return s;
}

QString productShortName() { return QStringLiteral("康铺"); }
QString productVersion() { return QStringLiteral("V1.0"); }

} // namespace till
