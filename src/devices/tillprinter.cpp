// The till's receipt printer from its row of jxc_posprint.
#include "devices/tillprinter.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "core/numbers.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"

namespace till {

namespace {

QString text(const QSqlRecord& r, const char* column)
{
    return valueText(r.value(QLatin1String(column)));
}

} // namespace

QString ownPosPrintRow()
{
    // This till's own row first, else the row without a till.
    return QStringLiteral("from jxc_posprint where coalesce(pp_till,'') in (?,'') "
                          "order by case when coalesce(pp_till,'')='' then 1 else 0 end, id limit 1");
}

ReceiptPrinter receiptPrinterOf(const QSqlRecord& r)
{
    ReceiptPrinter p;
    const int kind = toIntOr(text(r, "pp_rawkind"), 0);
    p.kind = kind >= 0 && kind <= 3 ? ReceiptPrinterKind(kind) : ReceiptPrinterKind::System;
    p.address = text(r, "pp_rawaddr").trimmed();
    const int port = toIntOr(text(r, "pp_rawport"), 0);
    p.port = port > 0 && port < 65536 ? port : 9100;
    p.drawer = textIsOn(text(r, "pp_rawqx"));
    // Absent from the row (an older select) means the status request stays on.
    p.askStatus = !textIsOn(text(r, "pp_rawnozt"));
    const int code = toIntOr(text(r, "pp_rawcode"), 0);
    p.foot = code >= 0 && code <= 2 ? ReceiptFootCode(code) : ReceiptFootCode::None;
    return p;
}

ReceiptPrinter tillReceiptPrinter()
{
    QSqlQuery q = openSelect(QStringLiteral("select pp_rawkind,pp_rawaddr,pp_rawport,pp_rawqx,pp_rawcode,pp_rawnozt ") +
                                 ownPosPrintRow(),
                             {tillId()});
    if (!q.next())
        return {};
    return receiptPrinterOf(q.record());
}

} // namespace till
