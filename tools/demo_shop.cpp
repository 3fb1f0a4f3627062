// The demo shop (being filled in).
#include "tools/demo_shop.h"

#include "database/db.h"

namespace till {

void buildDemoShop()
{
    Transaction tx;
    tx.commit();
}

} // namespace till
