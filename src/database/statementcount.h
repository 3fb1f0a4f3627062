// How many statements the calling thread sent to its database: the bench prints them beside each measure.
#pragma once
#include <QStringList>
#include <QtGlobal>

namespace till {

// Statements this thread has run on its connections so far (selects, writes, begin, commit, rollback,
// savepoints, advisory locks); compare two readings around an operation.
quint64 statementsSent();
// While `into` is set, the text of every statement this thread runs is appended to it as well (nullptr stops).
void traceStatements(QStringList* into);

} // namespace till
