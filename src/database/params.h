// System parameters: read once per selling-window activation into process-wide values.
#pragma once
#include <QString>

namespace till {

// A text switch is on when it is neither empty, nor "0", nor "False".
bool textIsOn(const QString& text);

// The shop's settings as read from the one-row parameter tables. The fields keep the column names
// (and their raw text) so that a reader can find them in the database; the switches are read through
// the named accessors below.
struct SystemParams {
    // jxc_company: the shop itself
    QString c_name;    // shop name, printed on held-order and cashier detail lists
    QString c_tele;    // shop telephone, printed on those lists
    QString c_lxr;     // shop contact person, printed on those lists
    QString c_address; // shop address, printed on those lists
    QString c_jc;      // shop short name, shown on the selling window
    QString c_note;    // shop remark, printed on those lists

    // jxc_xtcs: system switches (texts unless noted)
    QString cs_xsdj;         // "1": the price proposal starts from the last retail price of the goods in that unit
    QString cs_kc;           // switch: a sale may make a batch's stock negative (after a question)
    QString cs_posdj;        // switch: discount columns shown and discounts need no supervisor
    QString cs_hbfh;         // currency sign put before displayed prices and amounts ("#" when empty)
    QString cs_cs004;        // customer display speed: "0" is 2400 baud, anything else 9600
    QString cs_cs008;        // read for the back office; nothing here acts on it
    QString cs_cs009;        // switch: the cost-price lookup skips the goods ledger
    QString cs_cs013;        // switch: customer-type price levels (g_sj1 ...) take part in the price proposal
    QString cs_cs014;        // switch: the retail sale head keeps the sale time, not only the date
    QString cs_cs017;        // switch: expired batches are refused (off: the operator is asked)
    QString cs_tjcyjf;       // "0"/"False": special-price goods are left out of the points base
    QString cs_posfkws;      // decimal places of payment amounts (see paymentDecimals())
    QString cs_zjews;        // switch: totals use their own decimal places (cs_jews)
    QString cs_jews;         // decimal places of totals, "2" by default, 0..8; cs_xsws when cs_zjews is off
    int cs_xsws = 2;         // decimal places of prices and money entry fields, 0..8
    int cs_cbjs = 2;         // decimal places of quantities, 0..8
    QString cs_kp;           // switch: sales and returns are entered in the invoice register (jxc_fpdjb)
    QString cs_spck;         // read for the back office; nothing here acts on it
    QString cs_sms;          // switch: SMS notices to members
    QString cs_zdzk;         // lowest discount rate allowed on a line, "0" by default
    QString cs_possk;        // switch: basket lines of the same goods and unit post as one POS sale line
    QString cs_fzdw;         // switch: extra sale units with their own barcodes (jxc_goodsdw)
    QString cs_poshooktoday; // anything but "0"/"False": held orders from before today are purged
    QString cs_shtc;         // switch: the salesperson list is limited by warehouse
    QString cs_cgyh;         // "1": operators other than the administrator see only their own warehouses
    QString cs_xsjgts;       // rounding-off of a sale: "1" a separate line, "0" spread over the lines, else none
    int cs_cs031 = 0;        // dialog font size minus 8 (NULL reads as 0)
    QString cs_cs032;        // "1": first-in-first-out cost lots are kept (jxc_cklist, jxc_rklist)
    QString cs_cs027;        // switch: sale posting re-prices each line's cost for the sale date

    // jxc_jfsz: points and member-day rules
    QString jf_jfgz;    // points rule: "0" points are earned on recharges, otherwise on purchases
    QString jf_mfje;    // money spent per point
    QString jf_dbjf;    // multiple-points factor inside the jf_dbrq1..jf_dbrq2 period
    QString jf_dbrq1;   // first day of the multiple-points period
    QString jf_dbrq2;   // last day of the multiple-points period
    QString jf_yelj;    // switch: the spending that did not make a whole point is carried over
    QString jf_icktype; // how often points may be redeemed: "0" no limit, "2" weekly, "3" monthly, else daily
    QString jf_srjflx;  // birthday points kind: "0" on the birthday, "1" within jf_srjfts days of it
    QString jf_srjfbs;  // birthday points factor
    QString jf_srjfts;  // days around the birthday that count for birthday points
    QString jf_hyr;     // member-day rule: "0" none, "1" days of every month, "2" a date range
    QString jf_hyr1;    // first date of the member-day range (rule "2")
    QString jf_hyr2;    // last date of the member-day range (rule "2")
    QString jf_hyrmy1;  // first day of the month ("dd") of monthly member days (rule "1")
    QString jf_hyrmy2;  // last day of the month ("dd") of monthly member days (rule "1")
    QString jf_hyrzk;   // discount rate applied on member days

    // jxc_smscs: SMS account
    QString sms_sign;   // signature added to every message
    QString sms_user;   // provider account
    QString sms_pwd;    // provider password
    QString sms_cznote; // recharge message text
    QString sms_xfnote; // purchase message text
    QString sms_host;   // provider address

    // Derived values
    QString memberDay;             // "1" when today is a member day
    bool showAmountsRight = false; // qtcz position 9
    QString displaySpeed;          // "2400" or "9600" from cs_cs004

    int totalDecimals() const { return cs_jews.toInt(); } // cs_jews after the defaults
    int paymentDecimals() const;                          // cs_posfkws, 2 when not a number

    // The switches, by what they mean.
    bool negativeStockAllowed() const { return textIsOn(cs_kc); }
    bool discountsWithoutSupervisor() const { return textIsOn(cs_posdj); }
    bool costSkipsGoodsLedger() const { return textIsOn(cs_cs009); }
    bool customerPriceLevels() const { return textIsOn(cs_cs013); }
    bool saleHeadKeepsTime() const { return textIsOn(cs_cs014); }
    bool expiredBatchesRefused() const { return textIsOn(cs_cs017); }
    bool totalsOwnDecimals() const { return textIsOn(cs_zjews); }
    bool invoiceRegisterOn() const { return textIsOn(cs_kp); }
    bool smsNoticesOn() const { return textIsOn(cs_sms); }
    bool mergeSameGoodsLines() const { return textIsOn(cs_possk); }
    bool extraSaleUnits() const { return textIsOn(cs_fzdw); }
    bool salespersonsByWarehouse() const { return textIsOn(cs_shtc); }
    bool repriceCostOnPosting() const { return textIsOn(cs_cs027); }
    bool pointRemainderCarried() const { return textIsOn(jf_yelj); }
};

SystemParams& params();

// Fills params() from the parameter tables with every default and limit applied.
void loadSystemParams();
// The SMS account only (called at the end of loadSystemParams).
void loadSmsParams();
// The dialog font size: when session().fontSize is 0, cs_cs031 + 8 (8 when it cannot be read).
int ensureFontSize();

} // namespace till
