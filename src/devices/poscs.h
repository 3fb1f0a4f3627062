// The till settings row (jxc_poscs): display port, drawer connection and their companions.
#pragma once
#include <QString>

namespace till {

struct PosSettings {
    int pos_qxjk = 0; // cash drawer: 0 none, 1 through the default printer, 2 through LPT1
    int pos_jkzl = 0;
    int pos_kxjk = 0; // customer display: 0 none, 1..8 COM1..COM8
    int pos_tmlx = 0;
    int pos_jews = 0;
    int pos_djws = 0;
    int pos_zlws = 0;
    QString pos_jzqz;
    QString pos_jsqz;
    QString pos_dkqx; // a switch: open the drawer when payment starts

    bool drawerOnPayment() const;
};

// The settings the running till acts on (loaded by setPoscs; all zero before).
PosSettings& poscs();

// Reads the first row of jxc_poscs into poscs() and answers it. Without a row every value is
// zero / empty: no display, no drawer. The till never writes this table.
PosSettings setPoscs();

} // namespace till
