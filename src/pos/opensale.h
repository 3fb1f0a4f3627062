// The open sale of the selling window as one value: its number, who sells, from where, to which member.
#pragma once
#include <QString>

#include "pos/basket.h"
#include "pos/heldorders.h"
#include "pos/salemember.h"

namespace till {

// Whether the open sale has basket lines yet; with lines the warehouse can no longer change.
enum class SaleState { Idle, Selling };

// The selling window owns one OpenSale; its labels only show it, and every logic call of the
// window takes its values from here (never from label text).
struct OpenSale {
    QString docNumber;     // gl_djh the basket lines are rung up under
    QString operatorName;  // the logged-in cashier (a_name)
    QString salespersonSn; // key of the salesperson chosen in comUser ("-1" or empty: none)
    QString warehouseSn;   // key of the warehouse chosen in comCk
    // The attached member as the member panel shows it; hy_bh empty: no member.
    MemberPanel member;
    // The member was confirmed for this sale (member dialog, recall or recharge): the panel shows
    // it and payment may draw on its balance. Leaving the member dialog with Esc withdraws the
    // confirmation but keeps the member's rate on the lines.
    bool memberConfirmed = false;
    SaleState state = SaleState::Idle;

    bool hasMember() const { return !member.hy_bh.isEmpty(); }
    // The balance payment may draw on: the member's when confirmed, else empty.
    QString payableBalance() const { return memberConfirmed ? member.hy_zhye : QString(); }
    // Takes the member away (and its confirmation).
    void clearMember();
    // Attaches `m` as chosen in the member dialog or brought back by a recall; confirmed when it
    // is a member with a balance to show.
    void attachMember(const MemberPanel& m);

    // What the logic takes for the open sale.
    PriceInput priceInput(const GoodsCandidate& goods) const;
    HoldInput holdInput() const;
};

} // namespace till
