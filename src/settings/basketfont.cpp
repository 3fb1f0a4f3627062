// Reading and storing the basket font size.
#include "settings/basketfont.h"

#include <QString>

#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "ledgers/auditlog.h"
#include "ledgers/oplog.h"

namespace till {

int basketFontSize()
{
    const QString stored = getFirstValue(QStringLiteral("select font_size from jxc_posfont order by id limit 1"));
    const int size = toIntOr(stored, kDefaultBasketFontSize);
    return size > 0 ? size : kDefaultBasketFontSize;
}

void storeBasketFontSize(int pointSize)
{
    if (pointSize <= 0)
        throw TillError(QStringLiteral("字体大小无效：%1").arg(pointSize));
    Transaction tx;
    // Two tills storing at once must still leave one row (PostgreSQL would let both inserts through).
    lockForPosting(QStringLiteral("jxc_posfont"));
    const int before = basketFontSize();
    execSql(QStringLiteral("delete from jxc_posfont"));
    insertRow(QStringLiteral("jxc_posfont"), {{QStringLiteral("font_size"), QString::number(pointSize)}});
    addLog(QStringLiteral("商品列表字体设置：") + changedText(QString::number(before), QString::number(pointSize)));
    tx.commit();
}

} // namespace till
