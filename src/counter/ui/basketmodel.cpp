// The basket grid's model: the basket query's columns and captions over the shared lines model.
#include "counter/ui/basketmodel.h"

#include "pos/basketrows.h"

namespace till {

BasketModel::BasketModel(QObject* parent)
    : LinesModel(fields(), captions(),
                 {QStringLiteral("ls_dj"), QStringLiteral("ls_dzl"), QStringLiteral("ls_dhdj"), QStringLiteral("ls_sl"),
                  QStringLiteral("ls_zje")},
                 parent)
{
}

const QStringList& BasketModel::fields()
{
    static const QStringList f = {
        QStringLiteral("g_sn"),   QStringLiteral("g_name"), QStringLiteral("dw_name"),    QStringLiteral("gg_name"),
        QStringLiteral("g_sccs"), QStringLiteral("ls_dj"),  QStringLiteral("ls_dzl"),     QStringLiteral("ls_dhdj"),
        QStringLiteral("ls_sl"),  QStringLiteral("ls_zje"), QStringLiteral("color_name"), QStringLiteral("t_ph"),
        QStringLiteral("t_scrq"), QStringLiteral("t_yxq"),  QStringLiteral("t_mjph"),     QStringLiteral("t_udi"),
    };
    return f;
}

const QStringList& BasketModel::captions()
{
    static const QStringList c = {
        QStringLiteral("商品编号"), QStringLiteral("商品名称"), QStringLiteral("单位"),     QStringLiteral("规格型号"),
        QStringLiteral("生产厂商"), QStringLiteral("单价"),     QStringLiteral("折扣"),     QStringLiteral("折后价"),
        QStringLiteral("数量"),     QStringLiteral("金额"),     QStringLiteral("注册证号"), QStringLiteral("生产批号"),
        QStringLiteral("生产日期"), QStringLiteral("有效期至"), QStringLiteral("灭菌批号"), QStringLiteral("UDI编号"),
    };
    return c;
}

void BasketModel::readFrom(const QString& docNumber, const QString& operatorName)
{
    setReader([docNumber, operatorName](qint64 id) { return basketGridRows(docNumber, operatorName, id); });
}

void BasketModel::open(const QString& docNumber, const QString& operatorName)
{
    readFrom(docNumber, operatorName);
    readAll();
}

int BasketModel::refreshLine(const QString& docNumber, const QString& operatorName, qint64 id)
{
    // The basket may stand under another number since it was read (the number was taken): the
    // same lines, read under the new one.
    readFrom(docNumber, operatorName);
    return readLine(id);
}

} // namespace till
