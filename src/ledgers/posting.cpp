// Sale posting into the retail ledger: rounding-off spread, the posting chain and running balances.
#include "ledgers/posting.h"

#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/lookups.h"
#include "database/params.h"
#include "ledgers/oplog.h"
#include "ledgers/stockengine.h"

using namespace Qt::StringLiterals;

namespace till {

// Every posting step below serializes on this name through lockForPosting, taken inside the step's
// own transaction before it reads or writes any ledger.
const char* const kPostingLock = "posting";

namespace {

// Goods code of the rounding line that spreadRounding writes in mode "1". The stock re-check, the
// FIFO lines and the stock moves all leave it out.
const QString kPseudoGoods = QStringLiteral("00000000");

void takePostingLock()
{
    lockForPosting(QString::fromLatin1(kPostingLock));
}

// The first value of the query's first row, read as a number, so the SQL must put the wanted sum
// in its first column.
double sumOf(const QString& sql, const QVariantList& p)
{
    return toNum(getFirstValue(sql, p));
}

// The sale lines the rounding may change: sold (not gift) lines with a quantity.
const char* const kSpreadLines = "coalesce(t_zp,'')='' and ls_sl>0 and gl_djh=?";

// Prices of the lines in `extra` (an "and ..." condition) follow their new totals.
void repriceLines(const QString& djh, int decimals, const QString& extra = QString(),
                  const QVariantList& extraArgs = {})
{
    // The order of arguments follows the placeholders in the SQL text: the rounding precision
    // first, then the document number from kSpreadLines, then whatever `extra` binds.
    QVariantList args{decimals, djh};
    args += extraArgs;
    // Tax-inclusive unit price from the line total over the units sold. Lines with ls_dzl 0 are
    // skipped because the divisor would be zero. The tiny addend makes exact halves round up.
    // Example: total 10, ls_dzl 1, quantity 3 at 2 decimals gives 3.333333334, which rounds to
    // 3.33.
    execSql(QStringLiteral("update jxc_lsxssp set ls_taxdj=round(ls_zje/(ls_dzl*ls_sl)+0.000000001,?) where "
                           "%1 and ls_dzl<>0%2")
                .arg(QLatin1String(kSpreadLines), extra),
            args);
    // Net price from the tax-inclusive price. A tax of -100 is skipped because 1+tax/100 would be
    // zero. Example: 3.33 at 13% gives 3.33/1.13 = 2.9469, which rounds to 2.95.
    execSql(QStringLiteral("update jxc_lsxssp set ls_dj=round(ls_taxdj/(1+coalesce(ls_tax,0)/100)+0.000000001,?) "
                           "where %1 and coalesce(ls_tax,0)<>-100%2")
                .arg(QLatin1String(kSpreadLines), extra),
            args);
    // This statement has no precision placeholder, so it binds only the document number and the
    // extra arguments.
    QVariantList plain{djh};
    plain += extraArgs;
    // ls_taxje is computed as whatever the total leaves over the net amount, so net plus tax
    // always equals ls_zje. The filter here is only ls_sl>0, so gift lines with a quantity are
    // recomputed too, from their own ls_dj.
    execSql(QStringLiteral("update jxc_lsxssp set ls_je=ls_dj*ls_sl,ls_taxje=ls_zje-ls_dj*ls_sl where ls_sl>0 and "
                           "gl_djh=?%1")
                .arg(extra),
            plain);
}

// Sums every line of the document, including gift lines and any rounding line, and not only the
// lines the spread may change.
double basketTotal(const QString& djh)
{
    return sumOf(QStringLiteral("select sum(ls_zje) as zje from jxc_lsxssp where gl_djh=?"), {djh});
}

// What the even steps could not take (or took too much) goes onto the largest lines, so the
// lines always end on the target total.
void settleRemainder(const QString& djh, double remainder, int decimals)
{
    // A snapshot of each spreadable line's total, taken before any update made here.
    struct Line {
        qint64 id;
        double amount;
    };
    std::vector<Line> lines;
    {
        // Largest totals come first. Ties go to the lower id, so the same basket always settles
        // onto the same lines.
        QSqlQuery q = openSelect(QStringLiteral("select id,ls_zje from jxc_lsxssp where %1 order by ls_zje desc,id")
                                     .arg(QLatin1String(kSpreadLines)),
                                 {djh});
        while (q.next())
            lines.push_back({q.value(0).toLongLong(), numOf(q.value(1))});
    }
    // With no line to carry it, the remainder stays where it is.
    if (lines.empty())
        return;
    std::vector<qint64> touched;
    // A negative remainder means the lines are below the target. The whole shortfall goes back
    // onto the single largest line. Example: a remainder of -0.02 adds 0.02 to that line.
    if (remainder < 0) {
        execSql(QStringLiteral("update jxc_lsxssp set ls_zje=ls_zje+? where id=?"), {-remainder, lines.front().id});
        touched.push_back(lines.front().id);
    } else {
        // A positive remainder is taken greedily, largest line first, and no line gives more than
        // its whole total. Example: with lines of 0.04 and 0.03 and a remainder of 0.05, the first
        // line gives 0.04 and the second gives 0.01.
        for (const Line& l : lines) {
            if (remainder <= kNoMovement)
                break;
            // Rounding to 8 places keeps floating-point noise out of the stored amounts.
            const double take = roundTo(std::min(l.amount, remainder), 8);
            // A line that already stands at zero or below has nothing to give.
            if (take <= 0)
                continue;
            execSql(QStringLiteral("update jxc_lsxssp set ls_zje=ls_zje-? where id=?"), {take, l.id});
            // The remainder is rounded after each take, so repeated subtraction cannot leave a
            // tiny tail that keeps the loop going.
            remainder = roundTo(remainder - take, 8);
            touched.push_back(l.id);
        }
    }
    // Only the lines changed here are repriced, each one through the " and id=?" condition.
    for (qint64 id : touched)
        repriceLines(djh, decimals, QStringLiteral(" and id=?"), {id});
}

// The text of the current day. It is bound as the checking date of the sales-ledger rows.
QString today()
{
    return todayText();
}

} // namespace

// Brings the document's line totals to targetTotal, according to cs_xsjgts. Mode "1" books the
// whole difference on one rounding line. Mode "0" spreads it over the sold lines and writes the
// result into the head. Any other mode changes nothing.
void spreadRounding(const QString& djh, double currentTotal, double targetTotal)
{
    // A difference below kSameAmount writes nothing, not even the head's amounts.
    if (std::fabs(targetTotal - currentTotal) < kSameAmount)
        return;
    const SystemParams& p = params();
    const QString mode = p.cs_xsjgts.trimmed();
    // Each exit below commits explicitly. A thrown error leaves the transaction uncommitted.
    Transaction tx;
    if (mode == QLatin1String("1")) {
        // A signed difference. Example: current 100.03 and target 100.00 give -0.03.
        const double diff = roundTo(targetTotal - currentTotal, 8);
        // The document keeps at most one rounding line. If it exists, the line's total and net
        // amount are overwritten with this difference rather than added to.
        const QString has = getFirstValue(
            QStringLiteral("select g_sn from jxc_lsxssp where g_sn=? and gl_djh=? limit 1"), {kPseudoGoods, djh});
        if (!has.isEmpty()) {
            execSql(QStringLiteral("update jxc_lsxssp set ls_zje=?,ls_je=? where g_sn=? and gl_djh=?"),
                    {diff, diff, kPseudoGoods, djh});
        } else {
            const QString empty = QStringLiteral("");
            // Quantity 0 keeps this line out of kSpreadLines (ls_sl>0). A factor of 1 and a tax of
            // 0 make its net amount equal its total.
            insertRow(QStringLiteral("jxc_lsxssp"),
                      {{u"gl_djh"_s, djh},        {u"ls_dj"_s, 0},
                       {u"ls_sl"_s, 0},           {u"ls_zje"_s, diff},
                       {u"g_sn"_s, kPseudoGoods}, {u"a_name"_s, bindText(session().curUserName)},
                       {u"ls_dzl"_s, 1},          {u"ls_zhje"_s, 0},
                       {u"t_zp"_s, empty},        {u"ghs_sn"_s, bindText(defaultSupplierSn())},
                       {u"ls_je"_s, diff},        {u"ls_tax"_s, 0},
                       {u"ls_taxdj"_s, 0},        {u"ls_taxje"_s, 0},
                       {u"ls_cksl"_s, 0},         {u"ls_lsj"_s, 0},
                       {u"ls_cbj"_s, 0},          {u"ls_zcb"_s, 0},
                       {u"ls_zsl"_s, 0},          {u"g_zhxs"_s, 1},
                       {u"dw_name"_s, empty},     {u"g_sptm"_s, empty},
                       {u"t_yxq"_s, empty},       {u"t_ph"_s, empty},
                       {u"t_scrq"_s, empty},      {u"t_mjph"_s, empty},
                       {u"ls_cbj2"_s, 0},         {u"g_tmbz"_s, empty},
                       {u"t_udi"_s, empty}});
        }
        // This path leaves ls_yfje and ls_sfje on the head as they were. Only the spread path
        // writes them.
        tx.commit();
        return;
    }
    // An unknown mode commits an empty transaction.
    if (mode != QLatin1String("0")) {
        tx.commit();
        return;
    }

    // k is the number of lines an even step is divided across.
    const int k =
        toIntOr(getFirstValue(
                    QStringLiteral("select count(*) from jxc_lsxssp where %1").arg(QLatin1String(kSpreadLines)), {djh}),
                0);
    // With no spreadable line there is nothing to move, and the head stays untouched.
    if (k == 0) {
        tx.commit();
        return;
    }
    // cs_xsws is the number of decimals used both for the even steps and for the repriced unit
    // prices.
    const int n = p.cs_xsws;
    double total = 0;
    // A target of zero clears every line of the document, gift and rounding lines included. total
    // stays 0, and that is what the head receives below.
    if (std::fabs(targetTotal) < kSameAmount) {
        execSql(QStringLiteral("update jxc_lsxssp set ls_zje=0,ls_je=0,ls_dj=0,ls_taxdj=0,ls_taxje=0 where gl_djh=?"),
                {djh});
    } else {
        // The remainder is positive when the basket is above the target. When the target is
        // higher, the loop below never runs and the negative remainder goes straight to
        // settleRemainder.
        double remainder = currentTotal - targetTotal;
        // The starting total is read back from the lines rather than taken from currentTotal, so
        // every later remainder comes from what is actually stored.
        total = basketTotal(djh);
        // Each pass takes an even step off every line that can carry it. A pass that lowers
        // nothing (the step rounds to 0, or no line reaches it) ends the loop; the rest is settled below.
        while (remainder > kSpreadLeftover) {
            // Example: a remainder of 0.10 over k = 3 at 2 decimals gives 0.0333, which rounds to
            // 0.03. If all three lines carry it, 0.01 is left. The next step is 0.0033, which
            // rounds to 0, and the loop stops.
            const double step = roundTo(remainder / k + kHalfUpNudge, n);
            // A step that rounds to zero means the remainder is under half a unit per line.
            if (step <= 0)
                break;
            // Only lines holding at least one step are lowered, so no line goes below zero. The
            // arguments bind the step twice, then the document number.
            execSql(QStringLiteral("update jxc_lsxssp set ls_zje=ls_zje-(?) where coalesce(t_zp,'')='' and ls_zje>=? "
                                   "and ls_sl>0 and gl_djh=?"),
                    {step, step, djh});
            // All spreadable lines are repriced after each pass, because any of them may have
            // changed.
            repriceLines(djh, n);
            // The drop can be less than step times k, since lines below the step were skipped.
            const double newTotal = basketTotal(djh);
            // A pass that lowers nothing would repeat forever. Ending on it hands the rest to
            // settleRemainder.
            const bool moved = std::fabs(newTotal - total) > kNoMovement;
            total = newTotal;
            remainder = total - targetTotal;
            if (!moved)
                break;
        }
        // A rounded-up step can overshoot. Example: a remainder of 0.05 over 2 lines at 2 decimals
        // gives 0.025, which rounds to 0.03. Both lines drop, for 0.06 in all, and the remainder
        // becomes -0.01.
        remainder = roundTo(total - targetTotal, 8);
        // An even step rounded up can overshoot the target; a stuck pass leaves some over.
        if (std::fabs(remainder) > kSpreadLeftover) {
            settleRemainder(djh, remainder, n);
            total = basketTotal(djh);
        }
    }
    // The head's payable and received amounts both become the final basket total.
    execSql(QStringLiteral("update jxc_lsxsd set ls_yfje=?,ls_sfje=? where gl_djh=?"), {total, total, djh});
    tx.commit();
}

// ---- running balances ----

namespace {

// One running balance: the rows of one party or account in (date, id) order, each holding the
// balance after it in `balance`. A row adds the sum of `changes` (sign +1 or -1 each).
struct BalanceBook {
    QString table;
    QString date;    // the date column
    QString balance; // the running balance column
    // Each pair is a column and its sign. A row's change is the signed sum of these columns.
    std::vector<std::pair<QString, int>> changes;
    // Every query on the book puts this condition first, so its placeholders bind before any
    // others.
    QString rows; // the condition picking the party's or account's rows, "?" bound from `args`
    QVariantList args;
};

// The book's own arguments go first, because `rows` comes right after "where" in every statement
// built from it.
QVariantList withArgs(const BalanceBook& k, const QVariantList& more)
{
    QVariantList a = k.args;
    a += more;
    return a;
}

// Walks the book and stores every balance it passes; returns the last one.
// fromRow 0: every row from `date` on, opening at the last balance before that date (the
// balances of the whole day are recomputed). Otherwise the walk starts at that row, opening at
// the balance of the row just before it in (date, id) order, which every earlier posting left
// right: a new row that is the last of the book walks only itself, a back-dated one walks the
// rows after it. A row that is not in the book falls back to the walk from `date`.
double walkBalance(const BalanceBook& k, const QString& date, qint64 fromRow)
{
    // Yields ",col1,col2,…", so the change columns sit at positions 1 to changes.size() of each
    // row read.
    QString changeCols;
    for (const auto& c : k.changes)
        changeCols += QLatin1Char(',') + c.first;
    const QString head =
        QStringLiteral("select id%1,%4 from %2 where %3 and ").arg(changeCols, k.table, k.rows, k.balance);
    // Example: the receivables book has three changes, so id is at 0, the changes at 1–3 and the
    // stored balance at 4.
    const int balanceAt = int(k.changes.size()) + 1;

    // The running balance, carried from one row to the next across the calls to `add`. It must
    // hold the opening balance before the first row is added.
    double b = 0;
    // The stored value is kept so that rows whose balance has not changed are not rewritten.
    struct Walked {
        qint64 id;
        double balance;
        QVariant stored;
    };
    std::vector<Walked> walked;
    // Example for receivables: an opening of 100 with k_qcje 0, k_yfje 50 and k_sfje 30 gives 100
    // + 0 + 50 - 30 = 120.
    auto add = [&](const QSqlQuery& q) {
        for (int i = 0; i < int(k.changes.size()); ++i)
            b += k.changes[size_t(i)].second * numOf(q.value(i + 1));
        walked.push_back({q.value(0).toLongLong(), b, q.value(balanceAt)});
    };
    // Rows are walked in the order the `where` text asks for, so callers must set `b` and order
    // the rows by (date, id) themselves.
    auto collect = [&](const QString& where, const QVariantList& more) {
        QSqlQuery q = openSelect(head + where, withArgs(k, more));
        while (q.next())
            add(q);
    };

    // Becomes true once either of the two row-based walks has found its row. Otherwise the walk
    // falls back to a full walk from `date`.
    bool walkedFromRow = false;
    if (fromRow != 0) {
        // Usually `date` is the row's own date (the caller has just written it): then the row, the rows
        // after it and the balance of the row just before it (earlier on the same date, else the last
        // of an earlier date) come in one read, through the book's (date, id) index.
        const QString opening =
            QStringLiteral("coalesce((select coalesce(%1,0) from %2 where %3 and %4=? and id<? order by id desc "
                           "limit 1),(select %1 from %2 where %3 and %4<? order by %4 desc,id desc limit 1))")
                .arg(k.balance, k.table, k.rows, k.date);
        // The opening subquery stands in the select list, before the where clause, so its two
        // groups of arguments (the book's arguments with date and fromRow, then with date) bind
        // before the outer filter's date, date and fromRow.
        QVariantList p = withArgs(k, {date, fromRow});
        p += withArgs(k, {date});
        p += withArgs(k, {date, date, fromRow});
        // The filter picks fromRow and every row after it in (date, id) order. The row's date and
        // the opening balance are added after the stored balance.
        QSqlQuery q = openSelect(QStringLiteral("select id%1,%2,%3,%4 from %5 where %6 and %3>=? and (%3>? or id>=?) "
                                                "order by %3,id")
                                     .arg(changeCols, k.balance, k.date, opening, k.table, k.rows),
                                 p);
        // The date sits just after the stored balance, and the opening balance just after the
        // date.
        const int dateAt = balanceAt + 1;
        // This fast path holds only if the first row read is fromRow itself on `date`. A row with
        // another date, or one outside the book, falls through to the next path, and this read is
        // dropped.
        if (q.next() && q.value(0).toLongLong() == fromRow && valueText(q.value(dateAt)) == date) {
            // An earlier row on the same day whose balance is null opens at 0. It does not fall
            // back to the earlier date.
            b = toNum(valueText(q.value(dateAt + 1)));
            // The first row has already been fetched by the check, so the walk begins with it
            // before reading on.
            do
                add(q);
            while (q.next());
            walkedFromRow = true;
        }
    }
    // Finds the row's own date, for when it differs from the `date` the caller passed.
    if (fromRow != 0 && !walkedFromRow) {
        // The row lies elsewhere: from the row's own date, opening at the row just before it.
        const QString rowDate = getFirstValue(
            QStringLiteral("select %1 from %2 where %3 and id=?").arg(k.date, k.table, k.rows), withArgs(k, {fromRow}));
        // An empty date means the row is not in the book, and the walk from `date` is used
        // instead.
        if (!rowDate.isEmpty()) {
            QString opening = getFirstValue(
                QStringLiteral("select coalesce(%1,0) from %2 where %3 and %4=? and id<? order by id desc limit 1")
                    .arg(k.balance, k.table, k.rows, k.date),
                withArgs(k, {rowDate, fromRow}));
            // The same two-step opening as the subquery above: the row just before it on its own
            // day, else the last row of an earlier date.
            if (opening.isEmpty())
                opening =
                    getFirstValue(QStringLiteral("select %1 from %2 where %3 and %4<? order by %4 desc,id desc limit 1")
                                      .arg(k.balance, k.table, k.rows, k.date),
                                  withArgs(k, {rowDate}));
            b = toNum(opening);
            // These two reads together give (date, id) order: first the rest of the row's own day
            // from fromRow on, then every later date.
            collect(QStringLiteral("%1=? and id>=? order by id").arg(k.date), {rowDate, fromRow});
            collect(QStringLiteral("%1>? order by %1,id").arg(k.date), {rowDate});
            walkedFromRow = true;
        }
    }
    // Also the only path taken when fromRow is 0.
    if (!walkedFromRow) {
        // Every row from `date` on, opening at the last balance before that date.
        b = toNum(getFirstValue(QStringLiteral("select %1 from %2 where %3 and %4<? order by %4 desc,id desc limit 1")
                                    .arg(k.balance, k.table, k.rows, k.date),
                                withArgs(k, {date})));
        collect(QStringLiteral("%1>=? order by %1,id").arg(k.date), {date});
    }
    // A row already holding its balance is left as it is.
    const QString store = QStringLiteral("update %1 set %2=? where id=?").arg(k.table, k.balance);
    // Rows are written when their stored balance is null, differs exactly, or has a magnitude of
    // 1e7 or more.
    for (const Walked& w : walked)
        if (w.stored.isNull() || numOf(w.stored) != w.balance || std::fabs(w.balance) >= 1e7)
            execSql(store, {w.balance, w.id});
    // The balance after the last row walked, or the opening balance when no row was walked.
    return b;
}

// A customer's or supplier's running balance, k_ljje: the opening amount plus the amount payable,
// minus the amount received, for rows of one type and party.
BalanceBook receivables(const QString& party, const QString& type)
{
    return {QStringLiteral("jxc_ysyfk"),
            QStringLiteral("k_rq"),
            QStringLiteral("k_ljje"),
            {{QStringLiteral("k_qcje"), 1}, {QStringLiteral("k_yfje"), 1}, {QStringLiteral("k_sfje"), -1}},
            QStringLiteral("k_type=? and k_ghskh=?"),
            {type, party}};
}

// Only checked invoice rows count. The payable amount raises the balance and the invoiced amount
// lowers it.
BalanceBook invoices(const QString& party, const QString& type)
{
    return {QStringLiteral("jxc_fpdjb"),
            QStringLiteral("fp_rq"),
            QStringLiteral("fp_ljje"),
            {{QStringLiteral("fp_qcje"), 1}, {QStringLiteral("fp_yfje"), 1}, {QStringLiteral("fp_kpje"), -1}},
            QStringLiteral("fp_check<>0 and fp_type=? and fp_ghskh=?"),
            {type, party}};
}

// Only rows with xj_chk '1' on this account count, and each adds its xj_je.
BalanceBook cashJournal(const QString& account)
{
    return {QStringLiteral("jxc_xjyh"),
            QStringLiteral("xj_rq"),
            QStringLiteral("xj_ljje"),
            {{QStringLiteral("xj_je"), 1}},
            QStringLiteral("xj_chk='1' and xj_kmmc=?"),
            {bindText(account)}};
}

// For customers ("kh"), the balance after the last row walked is also copied onto the customer's
// kh_lwje.
void recalcBalanceFrom(const QString& party, const QString& type, const QString& date, qint64 fromRow)
{
    Transaction tx;
    takePostingLock();
    const double b = walkBalance(receivables(party, type), date, fromRow);
    if (type == QLatin1String("kh"))
        execSql(QStringLiteral("update jxc_khxx set kh_lwje=? where kh_sn=?"), {b, party});
    tx.commit();
}

void recalcInvoiceBalanceFrom(const QString& party, const QString& type, const QString& date, qint64 fromRow)
{
    Transaction tx;
    takePostingLock();
    walkBalance(invoices(party, type), date, fromRow);
    tx.commit();
}

void recalcCashBalanceFrom(const QString& account, const QString& date, qint64 fromRow)
{
    Transaction tx;
    takePostingLock();
    walkBalance(cashJournal(account), date, fromRow);
    tx.commit();
}

} // namespace

// The balance of the last row dated on or before `date`, by (date, id).
double lastBalance(const QString& party, const QString& type, const QString& date)
{
    return toNum(getFirstValue(QStringLiteral("select k_ljje from jxc_ysyfk where k_type=? and k_ghskh=? and k_rq<=? "
                                              "order by k_rq desc,id desc limit 1"),
                               {type, party, date}));
}

// fromRow 0 recomputes every row from `date` on.
void recalcBalance(const QString& party, const QString& type, const QString& date)
{
    recalcBalanceFrom(party, type, date, 0);
}

double lastInvoiceBalance(const QString& party, const QString& type, const QString& date)
{
    return toNum(getFirstValue(QStringLiteral("select fp_ljje from jxc_fpdjb where fp_check<>0 and fp_type=? and "
                                              "fp_ghskh=? and fp_rq<=? order by fp_rq desc,id desc limit 1"),
                               {type, party, date}));
}

void recalcInvoiceBalance(const QString& party, const QString& type, const QString& date)
{
    recalcInvoiceBalanceFrom(party, type, date, 0);
}

void recalcCashBalance(const QString& account, const QString& date)
{
    recalcCashBalanceFrom(account, date, 0);
}

// ---- shared posting pieces ----

PostingHead readPostingHead(const QString& djh, const QString& kind)
{
    // Any kind except "xt" reads the sale head with the ls_ prefix. "xt" reads jxc_xsthd with th_
    // prefix.
    const bool sale = kind != QLatin1String("xt");
    const QString table = sale ? QStringLiteral("jxc_lsxsd") : QStringLiteral("jxc_xsthd");
    const QString px = sale ? QStringLiteral("ls_") : QStringLiteral("th_");
    // The head and the names of its master rows in one read; a missing master row answers no key.
    QSqlQuery q = openSelect(
        QStringLiteral(
            "select h.kh_sn,h.u_sn,h.ck_sn,h.%1sfje,h.%1yfje,h.%1fpje,h.%1fpno,h.%1kmmc,h.%1note,h.%1xsrq,"
            "(select u_sn from jxc_user where u_sn=coalesce(h.u_sn,'') limit 1),(select u_name from jxc_user where "
            "u_sn=coalesce(h.u_sn,'') limit 1),(select kh_sn from jxc_khxx where kh_sn=coalesce(h.kh_sn,'') limit "
            "1),(select kh_name "
            "from jxc_khxx where kh_sn=coalesce(h.kh_sn,'') limit 1),(select ck_sn from jxc_ckxx where "
            "ck_sn=coalesce(h.ck_sn,'') "
            "limit 1),(select ck_name from jxc_ckxx where ck_sn=coalesce(h.ck_sn,'') limit 1) from %2 h where "
            "h.gl_djh=?")
            .arg(px, table),
        {djh});
    // A document with no head row raises an error that names the document.
    if (!q.next())
        throw TillError(QStringLiteral("找不到单据“%1”，不能审核！").arg(djh));
    PostingHead h;
    h.djh = djh;
    h.customerSn = valueText(q.value(0));
    h.salespersonSn = valueText(q.value(1));
    h.warehouseSn = valueText(q.value(2));
    h.received = numOf(q.value(3));
    h.payable = numOf(q.value(4));
    h.invoiced = numOf(q.value(5));
    h.invoiceNo = valueText(q.value(6));
    h.account = valueText(q.value(7));
    h.note = valueText(q.value(8));
    h.docDate = valueText(q.value(9));
    // The first ten characters of the document date. This is the row date every ledger written
    // below uses.
    h.date = h.docDate.left(10);

    // A head that does not join its master rows would post no goods at all: refuse it.
    auto name = [&](int at, const QString& key, const QString& what) {
        if (q.value(at).isNull())
            throw TillError(QStringLiteral("单据“%1”的%2“%3”不存在，不能审核！").arg(djh, what, key));
        return valueText(q.value(at + 1));
    };
    h.salespersonName = name(10, h.salespersonSn, QStringLiteral("营业员"));
    h.customerName = name(12, h.customerSn, QStringLiteral("客户"));
    h.warehouseName = name(14, h.warehouseSn, QStringLiteral("仓库"));
    return h;
}

// Books the amount received into the cash journal of the head's account, then recomputes that
// account's balances starting from the new row.
void writeCashJournal(const PostingHead& h, const QString& kindText)
{
    Transaction tx;
    takePostingLock();
    // The balance written here is only a placeholder. The walk from the new row replaces it, and
    // shifts the balances of any later rows of the account.
    const qint64 row = insertRow(QStringLiteral("jxc_xjyh"), {{u"xj_rq"_s, h.date},
                                                              {u"gl_djh"_s, h.djh},
                                                              {u"xj_dlx"_s, kindText},
                                                              {u"xj_je"_s, h.received},
                                                              {u"u_name"_s, bindText(h.salespersonName)},
                                                              {u"ghs_name"_s, bindText(h.customerName)},
                                                              {u"ghs_sn"_s, bindText(h.customerSn)},
                                                              {u"ck_name"_s, bindText(h.warehouseName)},
                                                              {u"xj_kmmc"_s, bindText(h.account)},
                                                              {u"xj_note"_s, bindText(h.note)},
                                                              {u"a_name"_s, bindText(session().curUserName)},
                                                              {u"xj_chk"_s, QStringLiteral("1")},
                                                              {u"xj_ljje"_s, 0}});
    recalcCashBalanceFrom(h.account, h.date, row);
    tx.commit();
}

// Writes the customer's receivable row with a provisional balance: the last balance on or before
// the row's date plus balanceChange. recalcBalanceFrom then walks the book from this row and
// rewrites it. Example: a last balance of 200 with payable 50 and received 50 gives 200.
void writeReceivable(const PostingHead& h, const QString& docKind, const QString& docText, double payable,
                     double balanceChange)
{
    Transaction tx;
    takePostingLock();
    const double opening = lastBalance(h.customerSn, QStringLiteral("kh"), h.date) + balanceChange;
    const qint64 row = insertRow(QStringLiteral("jxc_ysyfk"), {{u"k_ghskh"_s, h.customerSn},
                                                               {u"a_name"_s, bindText(session().curUserName)},
                                                               {u"u_sn"_s, bindText(h.salespersonSn)},
                                                               {u"k_fkfs"_s, bindText(h.account)},
                                                               {u"k_sfje"_s, h.received},
                                                               {u"k_yhje"_s, 0},
                                                               {u"k_qcje"_s, 0},
                                                               {u"k_ljje"_s, opening},
                                                               {u"k_yfje"_s, payable},
                                                               {u"k_type"_s, QStringLiteral("kh")},
                                                               {u"k_djlx"_s, docKind},
                                                               {u"k_djtxt"_s, docText},
                                                               {u"k_note"_s, bindText(h.note)},
                                                               {u"k_flag"_s, 1},
                                                               {u"k_rq"_s, h.date},
                                                               {u"gl_djh"_s, h.djh}});
    recalcBalanceFrom(h.customerSn, QStringLiteral("kh"), h.date, row);
    tx.commit();
}

// Works like writeReceivable on the invoice book. The row is inserted already checked, so it
// belongs to that book, and its invoiced amount lowers the balance.
void writeInvoiceRow(const PostingHead& h, const QString& docKind, const QString& docText, double payable,
                     double balanceChange)
{
    Transaction tx;
    takePostingLock();
    const double opening = lastInvoiceBalance(h.customerSn, QStringLiteral("kh"), h.date) + balanceChange;
    const qint64 row = insertRow(QStringLiteral("jxc_fpdjb"), {{u"fp_ghskh"_s, h.customerSn},
                                                               {u"a_name"_s, bindText(session().curUserName)},
                                                               {u"u_sn"_s, bindText(h.salespersonSn)},
                                                               {u"fp_sfje"_s, h.received},
                                                               {u"fp_qcje"_s, 0},
                                                               {u"fp_ljje"_s, opening},
                                                               {u"fp_yfje"_s, payable},
                                                               {u"fp_kpje"_s, h.invoiced},
                                                               {u"fp_no"_s, bindText(h.invoiceNo)},
                                                               {u"fp_type"_s, QStringLiteral("kh")},
                                                               {u"fp_djlx"_s, docKind},
                                                               {u"fp_djtxt"_s, docText},
                                                               {u"fp_note"_s, bindText(h.note)},
                                                               {u"fp_flag"_s, 1},
                                                               {u"fp_rq"_s, h.date},
                                                               {u"gl_djh"_s, h.djh},
                                                               {u"fp_check"_s, 1},
                                                               {u"fp_checker"_s, bindText(session().curUserName)},
                                                               {u"fp_chkrq"_s, h.date.left(10)}});
    recalcInvoiceBalanceFrom(h.customerSn, QStringLiteral("kh"), h.date, row);
    tx.commit();
}

// ---- batch stock re-check ----

namespace {
// How many ShortBatchesAccepted guards are alive on this thread. Guards nest by counting.
thread_local int shortBatchesAccepted = 0;
}

// A scoped guard. While any one exists on this thread, verifyBatchStockForSale returns without
// checking.
ShortBatchesAccepted::ShortBatchesAccepted()
{
    ++shortBatchesAccepted;
}

ShortBatchesAccepted::~ShortBatchesAccepted()
{
    --shortBatchesAccepted;
}

// True while at least one guard on the calling thread has not yet been destroyed.
bool ShortBatchesAccepted::active()
{
    return shortBatchesAccepted > 0;
}

// Refuses a sale when a batch row holds less stock than the sale takes from it. The check is
// skipped when negative stock is allowed or a ShortBatchesAccepted guard is active.
void verifyBatchStockForSale(const QString& djh, const QString& warehouseSn)
{
    if (params().negativeStockAllowed() || ShortBatchesAccepted::active())
        return;
    Transaction tx;
    takePostingLock();
    // An empty warehouse is read from the sale's own head.
    QString warehouse = warehouseSn;
    if (warehouse.isEmpty())
        warehouse = getFirstValue(QStringLiteral("select ck_sn from jxc_lsxsd where gl_djh=?"), {djh});

    struct Need {
        QString goods;
        qint64 row = 0;
        double qty = 0;
    };
    // What each batch row must give, in goods order (the first short goods is the one reported): the
    // sale's batches with, for each, the row deductBatchStock will lower (all attributes, else the batch
    // number; a line without batch number the batch-less row), in one read.
    std::vector<Need> needs;
    {
        // Groups the sale's lines that issue stock (ls_cksl non-zero), leaving out the rounding
        // line, by goods and batch attributes. A line with no batch number has its other
        // attributes blanked, so such lines group together. The arguments are the warehouse twice,
        // then the document number and the rounding goods code.
        QSqlQuery q = openSelect(
            QStringLiteral(
                "select g.g_sn,g.sl,coalesce((select t.id from jxc_tkc t where t.ck_sn=? and t.g_sn=g.g_sn and "
                "coalesce(t.t_ph,'')=g.ph and coalesce(t.t_yxq,'')=g.yxq and coalesce(t.t_scrq,'')=g.scrq and "
                "coalesce(t.t_mjph,'')=g.mjph and coalesce(t.t_udi,'')=g.udi order by t.id limit 1),(select t.id "
                "from jxc_tkc t where t.ck_sn=? and t.g_sn=g.g_sn and coalesce(t.t_ph,'')=g.ph order by t.id limit 1)) "
                "from (select g_sn,coalesce(t_ph,'') as ph,case when coalesce(t_ph,'')='' then '' else "
                "coalesce(t_yxq,'') end as yxq,case when coalesce(t_ph,'')='' then '' else coalesce(t_scrq,'') end as "
                "scrq,case when coalesce(t_ph,'')='' then '' else coalesce(t_mjph,'') end as mjph,case when "
                "coalesce(t_ph,'')='' then '' else coalesce(t_udi,'') end as udi,sum(ls_zsl) as sl from jxc_lsxssp "
                "where gl_djh=? and g_sn<>? and coalesce(ls_cksl,0)<>0 group by g_sn,coalesce(t_ph,''),"
                "coalesce(t_yxq,''),coalesce(t_scrq,''),coalesce(t_mjph,''),coalesce(t_udi,'')) g order by g.g_sn"),
            {warehouse, warehouse, djh, kPseudoGoods});
        while (q.next()) {
            const double qty = numOf(q.value(1));
            // A group with zero or negative quantity takes nothing from stock.
            if (qty <= 0)
                continue;
            const QString goods = valueText(q.value(0));
            // A null id (no stock row found) reads as 0.
            const qint64 id = q.value(2).toLongLong();
            // Groups that fall back to the same stock row add up their quantities, so the row is
            // checked against the combined need. A need with row 0 is never merged.
            auto same = std::find_if(needs.begin(), needs.end(),
                                     [&](const Need& n) { return id != 0 && n.row == id && n.goods == goods; });
            if (same != needs.end())
                same->qty += qty;
            else
                needs.push_back({goods, id, qty});
        }
    }
    // The rows are locked as they are read, so what is read is what the deductions will meet.
    QVariantList ids;
    for (const Need& n : needs)
        if (n.row != 0 && !ids.contains(n.row))
            ids << n.row;
    QHash<qint64, double> onHand;
    if (!ids.isEmpty()) {
        // On SQLite the write transaction holds the whole file already.
        const QString read = Db::isPostgres()
                                 ? QStringLiteral("update jxc_tkc set t_sl=t_sl where id in (%1) returning id,t_sl")
                                 : QStringLiteral("select id,t_sl from jxc_tkc where id in (%1)");
        // One placeholder per id. Example: three ids give "?,?,?".
        QSqlQuery q = openSelect(read.arg(QStringList(ids.size(), QStringLiteral("?")).join(QLatin1Char(','))), ids);
        while (q.next())
            onHand.insert(q.value(0).toLongLong(), toNum(valueText(q.value(1))));
    }
    for (const Need& n : needs) {
        // A need with no stock row, or whose row was not returned, counts as nothing on hand, so
        // any positive need fails.
        const double held = n.row != 0 ? onHand.value(n.row, 0.0) : 0.0;
        // Rounding to 8 places lets an exact match pass despite floating-point noise. The first
        // failing goods, in goods order, is named in the error.
        if (roundTo(held - n.qty, 8) < 0)
            throw TillError(QStringLiteral("该单据对应的批号、有效期、生产日期中至少一种商品库存不足，\r\n\r\n“") +
                            n.goods + QStringLiteral("”：不能销售！"));
    }
    tx.commit();
}

// ---- the sale posting ----

void postPosSale(const QString& djh)
{
    // Checks the sale, then posts it in a fixed order: cash journal, receivable, invoice, costs
    // and profit, FIFO lots, ledger rows, stock and month rows, and the log. All of it runs in one
    // transaction under the posting lock.
    Transaction tx;
    takePostingLock();
    const SystemParams& p = params();
    const PostingHead h = readPostingHead(djh, QStringLiteral("xs"));
    // The first line whose goods has no master row. The rounding line is left out.
    const QString missingGoods =
        getFirstValue(QStringLiteral("select b.g_sn from jxc_lsxssp b where b.gl_djh=? and b.g_sn<>? and not exists "
                                     "(select 1 from jxc_goods d where d.g_sn=b.g_sn) order by b.g_sn limit 1"),
                      {djh, kPseudoGoods});
    if (!missingGoods.isEmpty())
        throw TillError(QStringLiteral("单据“%1”的商品“%2”不存在，不能审核！").arg(djh, missingGoods));
    // Runs before any write made by this function.
    verifyBatchStockForSale(djh, h.warehouseSn);

    const QString op = bindText(session().curUserName);
    countUserDocument(h.salespersonSn);

    // A till sale is a cash sale: what is payable is what was received.
    writeCashJournal(h, QStringLiteral("商品销售"));
    // The amount payable equals the amount received, and balanceChange is 0, so the sale leaves
    // the customer's balance as it was.
    writeReceivable(h, QStringLiteral("XS"), QStringLiteral("商品销售单"), h.received, 0);
    // An invoice row is written only when the invoice register is on.
    if (p.invoiceRegisterOn())
        writeInvoiceRow(h, QStringLiteral("XS"), QStringLiteral("商品销售单"), h.received, 0);

    // The goods codes are collected first, so the select is finished before the updates on the
    // same lines begin.
    if (p.repriceCostOnPosting()) {
        QStringList goods;
        {
            QSqlQuery q =
                openSelect(QStringLiteral("select distinct g_sn from jxc_lsxssp where gl_djh=? order by g_sn"), {djh});
            while (q.next())
                goods << valueText(q.value(0));
        }
        for (const QString& g : goods) {
            // costPrice is per base unit; the line's own cost is per its sales unit.
            const double c = costPrice(g, h.warehouseSn, h.date);
            // ls_cbj is the cost per sales unit (c times g_zhxs, with 0 read as 1). ls_cbj2 keeps
            // the base cost. ls_zcb is ls_zsl times c, rounded. Example: c 2.5 and g_zhxs 12 give
            // ls_cbj 30. A quantity of 24 gives ls_zcb 60.
            execSql(QStringLiteral("update jxc_lsxssp set ls_cbj=?*(case when coalesce(g_zhxs,0)=0 then 1 else g_zhxs "
                                   "end),ls_cbj2=?,ls_zcb=round(ls_zsl*?+0.000000001,?) where gl_djh=? and g_sn=?"),
                    {c, c, c, p.totalDecimals(), djh, g});
        }
    }

    // Profit is the net amount minus total cost over every line, taken after the cost update
    // above.
    const double profit = sumOf(QStringLiteral("select sum(ls_je-ls_zcb) from jxc_lsxssp where gl_djh=?"), {djh});
    execSql(QStringLiteral("update jxc_lsxsd set ls_lr=? where gl_djh=?"), {profit, djh});
    // id2 records each line's own id. The ledger rows copy it, so that the stock moves below can
    // join each ledger row back to its line.
    execSql(QStringLiteral("update jxc_lsxssp set id2=id,ls_qxsl=0 where gl_djh=?"), {djh});

    // Earlier FIFO rows of this document are deleted first, so posting it again does not count the
    // lots twice.
    if (p.cs_cs032.trimmed() == QLatin1String("1")) {
        execSql(QStringLiteral("delete from jxc_cklist where gl_djh=?"), {djh});
        std::vector<FifoLine> lines;
        {
            // The rounding line is no goods: it consumes no lot.
            QSqlQuery q = openSelect(QStringLiteral("select id2,g_sn,ls_zsl from jxc_lsxssp where gl_djh=? and g_sn<>? "
                                                    "order by id"),
                                     {djh, kPseudoGoods});
            while (q.next())
                lines.push_back({valueText(q.value(1)), numOf(q.value(2)), q.value(0).toLongLong()});
        }
        fifoCosts(djh, lines, h.warehouseSn, h.date);
    }

    // One ledger row per line. The rounding line has no goods master row of its own to join.
    const QString factor = QStringLiteral("(case when coalesce(b.g_zhxs,0)=0 then 1 else b.g_zhxs end)");
    // The goods table is joined with a left join, so the rounding line still gets a row; its
    // profit is its whole net amount. The arguments are the rounding goods code, the operator,
    // today's date and the document number.
    execSql(
        QStringLiteral(
            "insert into jxc_goodslist (gl_flag,gl_djh,gl_kdrq,g_sn,g_name,g_jm,dw_name,gl_dj,gl_sl,gl_zje,gl_lr,"
            "gl_dzl,u_name,a_name,ck_sn,ck_name,ghs_sn,ghs_name,gg_name,color_name,gl_sysl,gl_fdmc,gl_dqkc,t_yxq,"
            "t_ph,t_mjph,gl_kc,gl_pjjj,gl_kczje,gl_checker,gl_chkrq,gl_sqsl,gl_sqje,gl_bz,gl_note,t_scrq,gl_tax,"
            "gl_taxdj,gl_taxje,gl_je,gl_lsj,gl_cbj,gl_zcb,id2,gl_djh2,t_udi,gl_bz2) "
            "select 'xs',b.gl_djh,c.ls_xsrq,b.g_sn,coalesce(d.g_name,'')||coalesce(b.g_tmbz,'')||coalesce(b.t_zp,''),"
            "d.g_jm,d.dw_name,b.ls_dj/%1,b.ls_zsl,b.ls_zje,case when b.g_sn=? then b.ls_je else b.ls_je-b.ls_zcb end,"
            "b.ls_dzl,e.u_name,b.a_name,c.ck_sn,f.ck_name,c.kh_sn,g.kh_name,d.gg_name,d.color_name,b.ls_sl,'99',0,"
            "b.t_yxq,b.t_ph,b.t_mjph,0,"
            "coalesce(d.g_pjjj,0),b.ls_je,cast(? as varchar(64)),cast(? as varchar(32)),0,0,b.ls_bz,c.ls_note,"
            "b.t_scrq,b.ls_tax,b.ls_taxdj/%1,b.ls_taxje,b.ls_je,b.ls_lsj/%1,b.ls_cbj/%1,b.ls_zcb,b.id2,c.gl_djh2,"
            "b.t_udi,b.ls_bz2 "
            "from jxc_lsxssp b join jxc_lsxsd c on b.gl_djh=c.gl_djh left join jxc_goods d on b.g_sn=d.g_sn "
            "join jxc_user e on c.u_sn=e.u_sn join jxc_ckxx f on c.ck_sn=f.ck_sn join jxc_khxx g on c.kh_sn=g.kh_sn "
            "where b.gl_djh=? order by b.id")
            .arg(factor),
        {kPseudoGoods, op, today(), djh});

    // One move per ledger row, leaving out the rounding line. issued is the line's base quantity
    // only when the line issues stock.
    std::vector<LedgerStockMove> moves;
    {
        QSqlQuery q = openSelect(
            QStringLiteral("select distinct a.id,a.g_sn,a.gl_sl,a.t_ph,a.t_scrq,a.t_yxq,a.t_mjph,a.t_udi,a.gl_cbj,"
                           "case when coalesce(c.ls_cksl,0)=0 then 0 else c.ls_zsl end as ls_cksl,a.gl_kdrq,a.ck_sn "
                           "from jxc_goodslist a,jxc_lsxssp c where a.g_sn<>? and a.gl_flag='xs' and "
                           "a.gl_djh=c.gl_djh and a.id2=c.id2 and a.g_sn=c.g_sn and a.gl_djh=? order by a.id"),
            {kPseudoGoods, djh});
        while (q.next()) {
            LedgerStockMove m;
            m.ledgerId = q.value(0).toLongLong();
            m.goods = valueText(q.value(1));
            m.warehouse = h.warehouseSn;
            m.quantity = numOf(q.value(2));
            m.batch = valueText(q.value(3));
            m.productionDate = valueText(q.value(4));
            m.expiry = valueText(q.value(5));
            m.sterileBatch = valueText(q.value(6));
            m.udi = valueText(q.value(7));
            m.cost = numOf(q.value(8));
            m.issued = numOf(q.value(9));
            m.changeBatch = m.issued > 0;
            // The row's own warehouse is the head's; otherwise the move goes alone (no date).
            if (valueText(q.value(11)) == m.warehouse)
                m.date = valueText(q.value(10));
            moves.push_back(m);
        }
    }
    const QString month = h.date.left(7);
    // The keeper is built over the moved goods before the stock moves are applied, and applied
    // after them. That order must be kept.
    MonthStockKeeper monthRow(h.warehouseSn, month, goodsOf(moves));
    applyLedgerStocks(moves);
    monthRow.apply();

    // The count in the log is the number of ledger rows moved, so the rounding line is not
    // counted.
    addLog(QStringLiteral("审核销售单") + djh + QStringLiteral("，共") + QString::number(moves.size()) +
           QStringLiteral("种商品"));

    // The rows carry the till's mark (gl_fdmc '99') from their insert.
    tx.commit();
}

} // namespace till
