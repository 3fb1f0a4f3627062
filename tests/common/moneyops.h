// The money operations of the crash tests (kill -9, power cut), done on the demo shop through the routines the
// windows call, and what must hold of the books afterwards: every document whole or absent, stock, cash and
// stored value agreeing with their ledgers.
#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

namespace till::test {

enum class MoneyOp {
    Sale,          // three lines paid in cash
    MemberSale,    // two lines of member 8800002, paid by stored value and cash
    WholeReturn,   // every line of an earlier cash sale
    PartialReturn, // one unit of an earlier sale's first line
    MemberReturn,  // every line of an earlier member sale, stored value refunded to the card
    Recharge,      // member 8800002, an amount no bonus rule knows
    Redemption,    // one gift for member 8800001's points
    CashIn,
    CashOut,
    Handover,
};
QString moneyOpName(MoneyOp op);
QList<MoneyOp> allMoneyOps();

extern const char* const kCrashCashier; // "收银员"
extern const char* const kCrashTill;    // the till id the crashing process works under

// Logs the cashier in on the open database under kCrashTill and prepares the shop once (negative stock
// allowed, no redemption period limit, plenty of points): safe to call again after every restart.
void prepareCrashShop();
void logInCrashCashier();

// One operation about to be done: what identifies it afterwards, known before anything is written.
struct PlannedOp {
    MoneyOp op = MoneyOp::Sale;
    QString key;       // unique per operation: a note, an amount, a number of working rows
    QString source;    // the sale a return takes back
    QString docNumber; // the number of its working rows (basket, return, redemption), when it has them
};

// Picks what the next operation works on (the sale a return takes back); empty key when there is nothing
// for it (no sale left to return). `serial` makes keys unique.
PlannedOp planMoneyOp(MoneyOp op, int serial);
// Writes the working rows of the operation (a basket, return or redemption lines) and answers the plan with
// their number; then `doMoneyOp` posts it. Each is its own transaction, as at the counter.
PlannedOp prepareMoneyOp(PlannedOp plan);
// Posts the operation in its one transaction; answers the number of the document it stored.
QString doMoneyOp(const PlannedOp& plan);
// Whether the operation's document is in the books.
bool moneyOpBooked(const PlannedOp& plan);
// The interrupted operation, as the cashier finds it after the restart: not booked, it is done again (from
// the till's open working rows when they are still there); booked, nothing is done. Answers whether it was
// redone; `plan` then names the working rows it was done from.
bool redoMoneyOp(PlannedOp& plan);
// "op|key|source|doc" and back, for a child process to tell its parent what it does.
QString moneyOpText(const PlannedOp& plan);
PlannedOp moneyOpFromText(const QString& text);
// How many documents the operation booked (1 once done, 0 before).
int moneyOpBookings(const PlannedOp& plan);

// Every document of the books is whole: answers what is wrong (empty when all holds). Documents written
// before prepareCrashShop are the demo shop's and are not looked at.
QStringList wholeDocumentProblems();
// Stock per batch, the cash account's running balance and every member's stored value against their
// ledgers since prepareCrashShop: answers what does not agree.
QStringList ledgerProblems();

// The numbers of every document of the books written since prepareCrashShop, by kind ("XS", "XT", ...).
QStringList bookedDocuments();

} // namespace till::test
