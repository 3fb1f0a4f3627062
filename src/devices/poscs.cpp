// Loading the till settings row.
#include "devices/poscs.h"

#include <QSqlQuery>

#include "core/numbers.h"
#include "database/db.h"
#include "database/params.h"

namespace till {

bool PosSettings::drawerOnPayment() const
{
    return textIsOn(pos_dkqx);
}

// One process-wide instance. It keeps its default values until setPoscs stores a loaded row into
// it.
PosSettings& poscs()
{
    static PosSettings s;
    return s;
}

// Only the row with the lowest id is read. An empty table stores all defaults, replacing earlier
// values. Numeric columns holding non-numeric text become 0 through toIntOr.
PosSettings setPoscs()
{
    PosSettings s;
    QSqlQuery q = openSelect(QStringLiteral("select pos_qxjk,pos_jkzl,pos_kxjk,pos_tmlx,pos_jews,pos_djws,pos_zlws,"
                                            "pos_jzqz,pos_jsqz,pos_dkqx from jxc_poscs order by id limit 1"));
    if (q.next()) {
        const auto num = [&q](int i) { return toIntOr(valueText(q.value(i)), 0); };
        s.pos_qxjk = num(0);
        s.pos_jkzl = num(1);
        s.pos_kxjk = num(2);
        s.pos_tmlx = num(3);
        s.pos_jews = num(4);
        s.pos_djws = num(5);
        s.pos_zlws = num(6);
        s.pos_jzqz = valueText(q.value(7));
        s.pos_jsqz = valueText(q.value(8));
        s.pos_dkqx = valueText(q.value(9));
    }
    // The whole struct is overwritten, so nothing from an earlier load survives.
    poscs() = s;
    return s;
}

} // namespace till
