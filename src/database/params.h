// System parameters: read once per selling-window activation into process-wide values.
#pragma once
#include <QString>

namespace till {

// A text switch is on when it is neither empty, nor "0", nor "False".
bool textIsOn(const QString& text);

struct SystemParams {
    // jxc_company
    QString c_name, c_tele, c_lxr, c_address, c_jc, c_note;
    // jxc_xtcs (texts unless noted)
    QString cs_xsdj, cs_kc, cs_posdj, cs_hbfh, cs_cs004, cs_cs008, cs_cs009, cs_cs013, cs_cs014, cs_cs017, cs_tjcyjf,
        cs_posfkws, cs_zjews, cs_jews;
    int cs_xsws = 2; // decimal places of prices and money entry fields, 0..8
    int cs_cbjs = 2; // decimal places of quantities, 0..8
    QString cs_kp, cs_spck, cs_sms, cs_zdzk, cs_possk, cs_fzdw, cs_poshooktoday, cs_shtc, cs_cgyh, cs_xsjgts;
    int cs_cs031 = 0;
    QString cs_cs032, cs_cs027;
    // jxc_jfsz
    QString jf_jfgz, jf_mfje, jf_dbjf, jf_dbrq1, jf_dbrq2, jf_yelj, jf_icktype, jf_srjflx, jf_srjfbs, jf_srjfts, jf_hyr,
        jf_hyr1, jf_hyr2, jf_hyrmy1, jf_hyrmy2, jf_hyrzk;
    // jxc_smscs
    QString sms_sign, sms_user, sms_pwd, sms_cznote, sms_xfnote, sms_host;

    // Derived values
    QString memberDay;             // "1" when today is a member day
    bool showAmountsRight = false; // qtcz position 9
    QString displaySpeed;          // "2400" or "9600" from cs_cs004

    int totalDecimals() const { return cs_jews.toInt(); } // cs_jews after the defaults
    int paymentDecimals() const;                          // cs_posfkws, 2 when not a number
};

SystemParams& params();

// Fills params() from the parameter tables with every default and limit applied.
void loadSystemParams();
// The SMS account only (called at the end of loadSystemParams).
void loadSmsParams();
// The dialog font size: when session().fontSize is 0, cs_cs031 + 8 (8 when it cannot be read).
int ensureFontSize();

} // namespace till
