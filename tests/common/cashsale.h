// A sale of the demo shop rung up and paid the way the counter does it, on the calling thread's connection.
#pragma once
#include <QStringList>

#include "checkout/payment.h"
#include "core/error.h"
#include "core/session.h"
#include "database/docnumber.h"
#include "pos/basket.h"
#include "pos/goodslookup.h"

namespace till::test {

// Rings the codes up in the demo shop's till warehouse (each scan binds the batch the counter would) and pays
// the sale, in cash but for `storedValue`; answers the number it is stored under.
inline QString sellDemoGoods(const QStringList& codes, double storedValue = 0)
{
    const QString warehouse = QStringLiteral("100001");
    const QString op = session().curUserName;
    QString doc = newDocNumber(QStringLiteral("jxc_lsxsd"), QStringLiteral("gl_djh"), QStringLiteral("XS"));
    for (const QString& code : codes) {
        const LookupResult r = setFilterGoods(code, warehouse);
        if (!r.autoPick())
            throw TillError(QStringLiteral("nothing found for ") + code);
        RingUpInput in;
        in.docNumber = doc;
        in.operatorName = op;
        in.price.goods = r.rows.at(r.pickRow);
        in.price.warehouseSn = warehouse;
        const RingUpResult added = selectGoods(in);
        if (!added.added())
            throw TillError(QStringLiteral("not added: ") + code);
        doc = added.line.docNumber;
    }
    PaidSale sale;
    sale.docNumber = doc;
    sale.operatorName = op;
    sale.warehouseSn = warehouse;
    sale.salespersonSn = QStringLiteral("100001"); // the demo shop's first salesperson
    const double due = basketAmountDue(doc, op);
    sale.tenders[Tender::Cash] = due - storedValue;
    sale.tenders[Tender::StoredValue] = storedValue;
    return savePaidSale(sale).docNumber;
}

} // namespace till::test
