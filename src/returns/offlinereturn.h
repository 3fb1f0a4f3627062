// Returns taken while the till sells offline: only of sales this till made offline (the copy holds no
// other sale). Each is posted into the copy and queued behind the sale it takes back, and handed to
// the server after it, as the server then holds the sale.
#pragma once
#include <QString>

#include "checkout/offlinesale.h"
#include "returns/returnposting.h"

namespace till {

// "服务器连接中断，本机正在离线销售，不能退款到储值卡，请改用现金、银行卡、微信或支付宝！"
extern const char* const kMsgOfflineStoredValueRefund;

// The queue's record of a return being confirmed offline (JSON): the sale it takes back, each
// returned line by its place among the sale's lines with its quantity, the tenders, the note and
// the supervisor. Read on the copy inside the confirmation's transaction, from the working rows.
QString offlineReturnRecord(const ReturnConfirmation& in);

// Posts a queued return on the server (the thread on the server connection), in one transaction:
// its identity, then the sale as the server holds it loaded into a return, its lines set to what
// was returned offline, and the return confirmed with the tenders paid out, the supervisor and the
// time it was made.
HandOverResult postOfflineReturnOnServer(const OfflineSaleRecord& rec);

} // namespace till
