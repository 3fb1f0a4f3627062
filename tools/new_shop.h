// A new shop's first rows: what its till needs before it can sell, and nothing of any demo.
#pragma once
#include <QString>

namespace till {

struct NewShop {
    QString name;          // the shop's name (company name and short name, receipt title)
    QString adminPassword; // password of the operator "admin"
};

// Writes into the open, empty catalogue: the shop's parameters with the till's defaults, an
// administrator role and a cashier role, the operator "admin" (code 100001, a supervisor), the
// till's warehouse "门店仓", a salesperson, the retail customer, a default supplier, one member
// level and one discount mode, and the default keys. Goods, members and stock come from imports.
// Throws TillError when the database already holds a shop or the password is empty.
void buildNewShop(const NewShop& shop);

} // namespace till
