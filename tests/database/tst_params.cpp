// System parameters: reading order, defaults and limits, member days, SMS account and font size.
#include <QtTest>

#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Inserts the single company row that every loading test needs; companyRowRequired shows that
// loadSystemParams throws TillError when jxc_company is empty.
void addCompany()
{
    insertRow(u"jxc_company"_s,
              {{u"c_name"_s, QString::fromUtf8("康宁大药房")}, {u"c_jc"_s, QString::fromUtf8("康宁")}});
}

// A fresh process state: nothing loaded yet.
void resetState()
{
    // Both the parameters and the session font size are process-wide, so each test clears them
    // first. A font size of 0 is what ensureFontSize treats as not yet set.
    params() = SystemParams{};
    session().fontSize = 0;
}

} // namespace

class TstParams : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // The switch rule works on the text, not on a number. Empty, "0" and "False" are off, and
    // every other text is on. So "00" counts as on even though it reads as zero.
    void textSwitches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("empty") << u""_s << false;
        QTest::newRow("0") << u"0"_s << false;
        QTest::newRow("False") << u"False"_s << false;
        QTest::newRow("1") << u"1"_s << true;
        QTest::newRow("True") << u"True"_s << true;
        QTest::newRow("other") << u"x"_s << true;
        QTest::newRow("00") << u"00"_s << true;
    }
    void textSwitches()
    {
        QFETCH(QString, text);
        QTEST(textIsOn(text), "on");
    }

    // Each row is one jxc_xtcs row and the values expected after loading. cs_jews "9", "-1", "x"
    // or NULL fall back to "2", while "0" and "4" are kept. When cs_zjews is off ("0", "False" or
    // NULL), cs_jews is replaced by cs_xsws whatever it held, as in the "zjews False" row where
    // "x" with cs_xsws 5 gives "5". cs_xsws 9 or -1 becomes 2. cs_cbjs 8 is kept but 12 becomes 2.
    // An empty or NULL cs_zdzk reads as "0".
    void defaultsAndLimits_data()
    {
        QTest::addColumn<QVariant>("jews");
        QTest::addColumn<QVariant>("zjews");
        QTest::addColumn<QVariant>("xsws");
        QTest::addColumn<QVariant>("cbjs");
        QTest::addColumn<QVariant>("zdzk");
        QTest::addColumn<QString>("expJews");
        QTest::addColumn<int>("expXsws");
        QTest::addColumn<int>("expCbjs");
        QTest::addColumn<QString>("expZdzk");
        // A default QVariant is stored as SQL NULL, which is what the NULL rows exercise.
        const QVariant null;
        QTest::newRow("own totals") << QVariant(u"4"_s) << QVariant(u"1"_s) << QVariant(3) << QVariant(1)
                                    << QVariant(u"0.8"_s) << u"4"_s << 3 << 1 << u"0.8"_s;
        QTest::newRow("jews 9") << QVariant(u"9"_s) << QVariant(u"1"_s) << QVariant(3) << QVariant(2) << QVariant(u""_s)
                                << u"2"_s << 3 << 2 << u"0"_s;
        QTest::newRow("jews -1") << QVariant(u"-1"_s) << QVariant(u"1"_s) << QVariant(3) << QVariant(2) << null
                                 << u"2"_s << 3 << 2 << u"0"_s;
        QTest::newRow("jews not a number")
            << QVariant(u"x"_s) << QVariant(u"1"_s) << QVariant(3) << QVariant(2) << null << u"2"_s << 3 << 2 << u"0"_s;
        QTest::newRow("jews empty") << null << QVariant(u"True"_s) << QVariant(3) << QVariant(2) << null << u"2"_s << 3
                                    << 2 << u"0"_s;
        QTest::newRow("jews 0") << QVariant(u"0"_s) << QVariant(u"1"_s) << QVariant(3) << QVariant(2) << null << u"0"_s
                                << 3 << 2 << u"0"_s;
        // cs_xsws 3 is in range, so cs_jews follows it to "3" and the "4" is dropped.
        QTest::newRow("zjews off follows xsws")
            << QVariant(u"4"_s) << QVariant(u"0"_s) << QVariant(3) << QVariant(2) << null << u"3"_s << 3 << 2 << u"0"_s;
        QTest::newRow("zjews False") << QVariant(u"x"_s) << QVariant(u"False"_s) << QVariant(5) << QVariant(2) << null
                                     << u"5"_s << 5 << 2 << u"0"_s;
        QTest::newRow("zjews empty") << QVariant(u"9"_s) << null << QVariant(0) << QVariant(2) << null << u"0"_s << 0
                                     << 2 << u"0"_s;
        // cs_xsws 9 is first limited to 2, and cs_jews then copies the limited 2, not the 9.
        QTest::newRow("xsws 9") << QVariant(u"4"_s) << QVariant(u"0"_s) << QVariant(9) << QVariant(8) << null << u"2"_s
                                << 2 << 8 << u"0"_s;
        QTest::newRow("xsws -1 cbjs 12") << QVariant(u"4"_s) << QVariant(u"1"_s) << QVariant(-1) << QVariant(12) << null
                                         << u"4"_s << 2 << 2 << u"0"_s;
        QTest::newRow("NULL integers are 0")
            << QVariant(u"4"_s) << QVariant(u"1"_s) << null << null << null << u"4"_s << 0 << 0 << u"0"_s;
    }
    void defaultsAndLimits()
    {
        TestDb db;
        resetState();
        addCompany();
        QFETCH(QVariant, jews);
        QFETCH(QVariant, zjews);
        QFETCH(QVariant, xsws);
        QFETCH(QVariant, cbjs);
        QFETCH(QVariant, zdzk);
        insertRow(u"jxc_xtcs"_s, {{u"cs_jews"_s, jews},
                                  {u"cs_zjews"_s, zjews},
                                  {u"cs_xsws"_s, xsws},
                                  {u"cs_cbjs"_s, cbjs},
                                  {u"cs_zdzk"_s, zdzk}});
        loadSystemParams();
        const SystemParams& p = params();
        QTEST(p.cs_jews, "expJews");
        QTEST(p.cs_xsws, "expXsws");
        QTEST(p.cs_cbjs, "expCbjs");
        QTEST(p.cs_zdzk, "expZdzk");
        // totalDecimals must agree with the stored text in every row, including rows where the
        // text came from cs_xsws.
        QCOMPARE(p.totalDecimals(), p.cs_jews.toInt());
    }

    // The derived values are worked through here. cs_cs004 "0" gives speed 2400 and "1" gives
    // 9600. cs_posfkws "1" gives 1 payment decimal and "x" gives 2. cs_cs031 4 gives font size 12
    // and NULL gives 8, so the size is the stored number plus 8.
    void valuesReadAndDerived()
    {
        TestDb db;
        resetState();
        addCompany();
        insertRow(u"jxc_xtcs"_s, {{u"cs_kc"_s, u"1"_s},
                                  {u"cs_hbfh"_s, QString::fromUtf8("￥")},
                                  {u"cs_cs004"_s, u"0"_s},
                                  {u"cs_posfkws"_s, u"1"_s},
                                  {u"cs_cgyh"_s, u"0"_s},
                                  {u"cs_cs031"_s, 4},
                                  {u"cs_cs032"_s, u"1"_s},
                                  {u"cs_cs027"_s, u"True"_s}});
        // showAmountsRight comes from the qtcz of the role whose r_sn matches session().curRoleSn.
        // That is why the role is set before loading.
        insertRow(u"jxc_role"_s, {{u"r_sn"_s, u"200001"_s}, {u"qtcz"_s, u"000000001"_s}});
        session().curRoleSn = u"200001"_s;
        loadSystemParams();
        const SystemParams& p = params();
        QCOMPARE(p.c_name, QString::fromUtf8("康宁大药房"));
        QCOMPARE(p.c_jc, QString::fromUtf8("康宁"));
        QCOMPARE(p.cs_kc, QString(u"1"_s));
        QCOMPARE(p.cs_hbfh, QString::fromUtf8("￥"));
        QCOMPARE(p.displaySpeed, QString(u"2400"_s));
        QCOMPARE(p.paymentDecimals(), 1);
        QCOMPARE(p.cs_cs031, 4);
        // The load writes the font size straight into the session, overwriting the 0 that
        // resetState left.
        QCOMPARE(session().fontSize, 12);
        QCOMPARE(p.cs_cs032, QString(u"1"_s));
        QCOMPARE(p.cs_cs027, QString(u"True"_s));
        QVERIFY(p.showAmountsRight);
        // a later load replaces the values
        execSql(u"update jxc_xtcs set cs_cs004=?, cs_posfkws=?, cs_cs031=?"_s, {u"1"_s, u"x"_s, QVariant()});
        // An eight-character qtcz turns showAmountsRight off, where the nine-character one ending
        // in 1 turned it on.
        execSql(u"update jxc_role set qtcz=?"_s, {u"00000000"_s});
        loadSystemParams();
        QCOMPARE(p.displaySpeed, QString(u"9600"_s));
        QCOMPARE(p.paymentDecimals(), 2);
        // Unlike ensureFontSize, a full load sets the font size again even though the session
        // already holds 12.
        QCOMPARE(session().fontSize, 8); // NULL counts as 0
        QVERIFY(!p.showAmountsRight);
    }

    // An older database stops the reading at its first missing column.
    void missingColumnEndsReading()
    {
        TestDb db;
        resetState();
        addCompany();
        insertRow(u"jxc_xtcs"_s, {{u"cs_xsjgts"_s, u"1"_s},
                                  {u"cs_cs031"_s, 6},
                                  {u"cs_cs032"_s, u"1"_s},
                                  {u"cs_cs027"_s, u"1"_s},
                                  {u"cs_jews"_s, u"3"_s},
                                  {u"cs_zjews"_s, u"1"_s}});
        // Drops cs_cs031 so that the columns the load reads after it become unreachable.
        execSql(u"alter table jxc_xtcs drop column cs_cs031"_s);
        // The font size is preset to 11 so the test can show that the load leaves it alone when
        // cs_cs031 is missing.
        session().fontSize = 11;
        loadSystemParams();
        // A non-const reference, so the test can plant a value in the live parameters and watch
        // whether a reload keeps it.
        SystemParams& p = params();
        QCOMPARE(p.cs_xsjgts, QString(u"1"_s)); // read before the gap
        QCOMPARE(p.cs_jews, QString(u"3"_s));
        // cs_cs032 and cs_cs027 are expected empty even though the row holds "1": the load did not
        // reach them.
        QCOMPARE(p.cs_cs032, QString());
        QCOMPARE(p.cs_cs027, QString());
        QCOMPARE(session().fontSize, 11);
        // values not read keep what an earlier load gave them
        p.cs_cs032 = u"1"_s;
        loadSystemParams();
        QCOMPARE(p.cs_cs032, QString(u"1"_s));

        // no switch table at all: the defaults still hold
        resetState();
        // Without the switch table the load still succeeds, because the company row exists. Only
        // the built-in defaults remain.
        execSql(u"drop table jxc_xtcs"_s);
        loadSystemParams();
        QCOMPARE(p.cs_jews, QString(u"2"_s));
        QCOMPARE(p.cs_xsws, 2);
        QCOMPARE(p.cs_cbjs, 2);
        QCOMPARE(p.cs_zdzk, QString(u"0"_s));
        // The default speed is 9600, the same value cs_cs004 "1" gives.
        QCOMPARE(p.displaySpeed, QString(u"9600"_s));
    }

    void companyRowRequired()
    {
        TestDb db;
        resetState();
        QVERIFY_THROWS_EXCEPTION(TillError, loadSystemParams());
    }

    // Mode "1" compares the day of the month with both ends inclusive, and "05" and "5" mean the
    // same day. Mode "2" compares whole dates inclusive. A reversed range matches nothing, even on
    // its end date. Mode "0" is always off.
    void memberDays_data()
    {
        QTest::addColumn<QString>("hyr");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("memberDay");
        const QString one = u"1"_s;
        QTest::newRow("monthly 05-10 first") << u"1"_s << u"05"_s << u"10"_s << QDate(2024, 5, 5) << one;
        QTest::newRow("monthly 05-10 last") << u"1"_s << u"05"_s << u"10"_s << QDate(2024, 5, 10) << one;
        QTest::newRow("monthly 05-10 before") << u"1"_s << u"05"_s << u"10"_s << QDate(2024, 5, 4) << u""_s;
        QTest::newRow("monthly 05-10 after") << u"1"_s << u"05"_s << u"10"_s << QDate(2024, 5, 11) << u""_s;
        QTest::newRow("monthly 5-10 inside") << u"1"_s << u"5"_s << u"10"_s << QDate(2024, 5, 7) << one;
        QTest::newRow("monthly 5-10 first") << u"1"_s << u"5"_s << u"10"_s << QDate(2024, 5, 5) << one;
        QTest::newRow("monthly 5-10 last") << u"1"_s << u"5"_s << u"10"_s << QDate(2024, 5, 10) << one;
        QTest::newRow("monthly 5-10 after") << u"1"_s << u"5"_s << u"10"_s << QDate(2024, 5, 25) << u""_s;
        QTest::newRow("monthly 5-10 before") << u"1"_s << u"5"_s << u"10"_s << QDate(2024, 5, 1) << u""_s;
        QTest::newRow("monthly one day") << u"1"_s << u"1"_s << u"1"_s << QDate(2024, 6, 1) << one;
        QTest::newRow("range inside") << u"2"_s << u"2024-05-01"_s << u"2024-05-31"_s << QDate(2024, 5, 15) << one;
        QTest::newRow("range ends") << u"2"_s << u"2024-05-01"_s << u"2024-05-31"_s << QDate(2024, 5, 31) << one;
        QTest::newRow("range after") << u"2"_s << u"2024-05-01"_s << u"2024-05-31"_s << QDate(2024, 6, 1) << u""_s;
        QTest::newRow("range reversed") << u"2"_s << u"2024-05-31"_s << u"2024-05-01"_s << QDate(2024, 5, 15) << u""_s;
        QTest::newRow("range reversed bound")
            << u"2"_s << u"2024-05-31"_s << u"2024-05-01"_s << QDate(2024, 5, 31) << u""_s;
        QTest::newRow("off") << u"0"_s << u"2024-05-01"_s << u"2024-05-31"_s << QDate(2024, 5, 15) << u""_s;
    }
    void memberDays()
    {
        TestDb db;
        resetState();
        addCompany();
        QFETCH(QString, hyr);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QDate, today);
        // Fixing the clock makes the row's date the "today" the load compares against.
        Clock::setFixed(QDateTime(today, QTime(9, 30)));
        // Both pairs of bound columns get the same values, so every case holds whichever pair the
        // load reads for its mode.
        insertRow(u"jxc_jfsz"_s, {{u"jf_hyr"_s, hyr},
                                  {u"jf_hyr1"_s, from},
                                  {u"jf_hyr2"_s, to},
                                  {u"jf_hyrmy1"_s, from},
                                  {u"jf_hyrmy2"_s, to},
                                  {u"jf_hyrzk"_s, u"0.9"_s},
                                  {u"jf_icktype"_s, u"2"_s}});
        // A stale "1" is planted so that the rows expecting "" prove a load clears it rather than
        // leaving it.
        params().memberDay = u"1"_s; // left from an earlier load
        loadSystemParams();
        QTEST(params().memberDay, "memberDay");
        QCOMPARE(params().jf_hyrzk, QString(u"0.9"_s));
        QCOMPARE(params().jf_icktype, QString(u"2"_s));
    }

    void smsAccount()
    {
        TestDb db;
        resetState();
        addCompany();
        insertRow(u"jxc_smscs"_s, {{u"sms_sign"_s, QString::fromUtf8("【康宁】")},
                                   {u"sms_user"_s, u"u1"_s},
                                   {u"sms_pwd"_s, u"p1"_s},
                                   {u"sms_cznote"_s, u"c"_s},
                                   {u"sms_xfnote"_s, u"x"_s},
                                   {u"sms_host"_s, u"127.0.0.1:8080"_s}});
        loadSystemParams();
        QCOMPARE(params().sms_sign, QString::fromUtf8("【康宁】"));
        QCOMPARE(params().sms_user, QString(u"u1"_s));
        QCOMPARE(params().sms_xfnote, QString(u"x"_s));
        QCOMPARE(params().sms_host, QString(u"127.0.0.1:8080"_s));
        // a database from before sms_host, and a broken points table: the account is still read
        execSql(u"alter table jxc_smscs drop column sms_host"_s);
        // A missing points table neither throws nor blocks the account, and memberDay stays empty.
        execSql(u"drop table jxc_jfsz"_s);
        resetState();
        loadSystemParams();
        QCOMPARE(params().sms_pwd, QString(u"p1"_s));
        QCOMPARE(params().sms_host, QString());
        QCOMPARE(params().memberDay, QString());
    }

    // ensureFontSize reads cs_cs031 only while the session size is 0. It stores and returns the
    // value plus 8, for example 3 gives 11. With no row or no table it returns 8. Once the size is
    // set, a changed column is ignored until the size is cleared again.
    void fontSizeAtLogin()
    {
        TestDb db;
        session().fontSize = 0;
        QCOMPARE(ensureFontSize(), 8); // no row
        session().fontSize = 0;
        insertRow(u"jxc_xtcs"_s, {{u"cs_cs031"_s, 3}});
        QCOMPARE(ensureFontSize(), 11);
        QCOMPARE(session().fontSize, 11);
        execSql(u"update jxc_xtcs set cs_cs031=?"_s, {5});
        QCOMPARE(ensureFontSize(), 11); // already set
        session().fontSize = 0;
        execSql(u"drop table jxc_xtcs"_s);
        QCOMPARE(ensureFontSize(), 8); // unreadable
    }
};

// Runs without a widget application, since these tests touch only the database and the session.
QTEST_GUILESS_MAIN(TstParams)
#include "tst_params.moc"
