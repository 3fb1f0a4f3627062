// System parameters: reading order, defaults and limits, member days, SMS account and font size.
#include <QtTest>

#include "core/clock.h"
#include "core/error.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "testdb.h"

using namespace till;

namespace {

void addCompany()
{
    insertRow("jxc_company", {{"c_name", QString::fromUtf8("康宁大药房")}, {"c_jc", QString::fromUtf8("康宁")}});
}

// A fresh process state: nothing loaded yet.
void resetState()
{
    params() = SystemParams{};
    session().fontSize = 0;
}

} // namespace

class TstParams : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void textSwitches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("on");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("False") << "False" << false;
        QTest::newRow("1") << "1" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("other") << "x" << true;
        QTest::newRow("00") << "00" << true;
    }
    void textSwitches()
    {
        QFETCH(QString, text);
        QTEST(textIsOn(text), "on");
    }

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
        const QVariant null;
        QTest::newRow("own totals") << QVariant("4") << QVariant("1") << QVariant(3) << QVariant(1) << QVariant("0.8")
                                    << "4" << 3 << 1 << "0.8";
        QTest::newRow("jews 9") << QVariant("9") << QVariant("1") << QVariant(3) << QVariant(2) << QVariant("") << "2"
                                << 3 << 2 << "0";
        QTest::newRow("jews -1") << QVariant("-1") << QVariant("1") << QVariant(3) << QVariant(2) << null << "2" << 3
                                 << 2 << "0";
        QTest::newRow("jews not a number")
            << QVariant("x") << QVariant("1") << QVariant(3) << QVariant(2) << null << "2" << 3 << 2 << "0";
        QTest::newRow("jews empty") << null << QVariant("True") << QVariant(3) << QVariant(2) << null << "2" << 3 << 2
                                    << "0";
        QTest::newRow("jews 0") << QVariant("0") << QVariant("1") << QVariant(3) << QVariant(2) << null << "0" << 3 << 2
                                << "0";
        QTest::newRow("zjews off follows xsws")
            << QVariant("4") << QVariant("0") << QVariant(3) << QVariant(2) << null << "3" << 3 << 2 << "0";
        QTest::newRow("zjews False") << QVariant("x") << QVariant("False") << QVariant(5) << QVariant(2) << null << "5"
                                     << 5 << 2 << "0";
        QTest::newRow("zjews empty") << QVariant("9") << null << QVariant(0) << QVariant(2) << null << "0" << 0 << 2
                                     << "0";
        QTest::newRow("xsws 9") << QVariant("4") << QVariant("0") << QVariant(9) << QVariant(8) << null << "2" << 2 << 8
                                << "0";
        QTest::newRow("xsws -1 cbjs 12") << QVariant("4") << QVariant("1") << QVariant(-1) << QVariant(12) << null
                                         << "4" << 2 << 2 << "0";
        QTest::newRow("NULL integers are 0")
            << QVariant("4") << QVariant("1") << null << null << null << "4" << 0 << 0 << "0";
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
        insertRow("jxc_xtcs",
                  {{"cs_jews", jews}, {"cs_zjews", zjews}, {"cs_xsws", xsws}, {"cs_cbjs", cbjs}, {"cs_zdzk", zdzk}});
        loadSystemParams();
        const SystemParams& p = params();
        QTEST(p.cs_jews, "expJews");
        QTEST(p.cs_xsws, "expXsws");
        QTEST(p.cs_cbjs, "expCbjs");
        QTEST(p.cs_zdzk, "expZdzk");
        QCOMPARE(p.totalDecimals(), p.cs_jews.toInt());
    }

    void valuesReadAndDerived()
    {
        TestDb db;
        resetState();
        addCompany();
        insertRow("jxc_xtcs", {{"cs_kc", "1"},
                               {"cs_hbfh", QString::fromUtf8("￥")},
                               {"cs_cs004", "0"},
                               {"cs_posfkws", "1"},
                               {"cs_cgyh", "0"},
                               {"cs_cs031", 4},
                               {"cs_cs032", "1"},
                               {"cs_cs027", "True"}});
        insertRow("jxc_role", {{"r_sn", "200001"}, {"qtcz", "000000001"}});
        session().curRoleSn = "200001";
        loadSystemParams();
        const SystemParams& p = params();
        QCOMPARE(p.c_name, QString::fromUtf8("康宁大药房"));
        QCOMPARE(p.c_jc, QString::fromUtf8("康宁"));
        QCOMPARE(p.cs_kc, QString("1"));
        QCOMPARE(p.cs_hbfh, QString::fromUtf8("￥"));
        QCOMPARE(p.displaySpeed, QString("2400"));
        QCOMPARE(p.paymentDecimals(), 1);
        QCOMPARE(p.cs_cs031, 4);
        QCOMPARE(session().fontSize, 12);
        QCOMPARE(p.cs_cs032, QString("1"));
        QCOMPARE(p.cs_cs027, QString("True"));
        QVERIFY(p.showAmountsRight);
        // a later load replaces the values
        execSql("update jxc_xtcs set cs_cs004=?, cs_posfkws=?, cs_cs031=?", {"1", "x", QVariant()});
        execSql("update jxc_role set qtcz=?", {"00000000"});
        loadSystemParams();
        QCOMPARE(p.displaySpeed, QString("9600"));
        QCOMPARE(p.paymentDecimals(), 2);
        QCOMPARE(session().fontSize, 8); // NULL counts as 0
        QVERIFY(!p.showAmountsRight);
    }

    // An older database stops the reading at its first missing column.
    void missingColumnEndsReading()
    {
        TestDb db;
        resetState();
        addCompany();
        insertRow("jxc_xtcs", {{"cs_xsjgts", "1"},
                               {"cs_cs031", 6},
                               {"cs_cs032", "1"},
                               {"cs_cs027", "1"},
                               {"cs_jews", "3"},
                               {"cs_zjews", "1"}});
        execSql("alter table jxc_xtcs drop column cs_cs031");
        session().fontSize = 11;
        loadSystemParams();
        SystemParams& p = params();
        QCOMPARE(p.cs_xsjgts, QString("1")); // read before the gap
        QCOMPARE(p.cs_jews, QString("3"));
        QCOMPARE(p.cs_cs032, QString());
        QCOMPARE(p.cs_cs027, QString());
        QCOMPARE(session().fontSize, 11);
        // values not read keep what an earlier load gave them
        p.cs_cs032 = "1";
        loadSystemParams();
        QCOMPARE(p.cs_cs032, QString("1"));

        // no switch table at all: the defaults still hold
        resetState();
        execSql("drop table jxc_xtcs");
        loadSystemParams();
        QCOMPARE(p.cs_jews, QString("2"));
        QCOMPARE(p.cs_xsws, 2);
        QCOMPARE(p.cs_cbjs, 2);
        QCOMPARE(p.cs_zdzk, QString("0"));
        QCOMPARE(p.displaySpeed, QString("9600"));
    }

    void companyRowRequired()
    {
        TestDb db;
        resetState();
        QVERIFY_THROWS_EXCEPTION(TillError, loadSystemParams());
    }

    void memberDays_data()
    {
        QTest::addColumn<QString>("hyr");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("memberDay");
        const QString one = "1";
        QTest::newRow("monthly 05-10 first") << "1"
                                             << "05"
                                             << "10" << QDate(2024, 5, 5) << one;
        QTest::newRow("monthly 05-10 last") << "1"
                                            << "05"
                                            << "10" << QDate(2024, 5, 10) << one;
        QTest::newRow("monthly 05-10 before") << "1"
                                              << "05"
                                              << "10" << QDate(2024, 5, 4) << "";
        QTest::newRow("monthly 05-10 after") << "1"
                                             << "05"
                                             << "10" << QDate(2024, 5, 11) << "";
        QTest::newRow("monthly 5-10 inside") << "1"
                                             << "5"
                                             << "10" << QDate(2024, 5, 7) << one;
        QTest::newRow("monthly 5-10 first") << "1"
                                            << "5"
                                            << "10" << QDate(2024, 5, 5) << one;
        QTest::newRow("monthly 5-10 last") << "1"
                                           << "5"
                                           << "10" << QDate(2024, 5, 10) << one;
        QTest::newRow("monthly 5-10 after") << "1"
                                            << "5"
                                            << "10" << QDate(2024, 5, 25) << "";
        QTest::newRow("monthly 5-10 before") << "1"
                                             << "5"
                                             << "10" << QDate(2024, 5, 1) << "";
        QTest::newRow("monthly one day") << "1"
                                         << "1"
                                         << "1" << QDate(2024, 6, 1) << one;
        QTest::newRow("range inside") << "2"
                                      << "2024-05-01"
                                      << "2024-05-31" << QDate(2024, 5, 15) << one;
        QTest::newRow("range ends") << "2"
                                    << "2024-05-01"
                                    << "2024-05-31" << QDate(2024, 5, 31) << one;
        QTest::newRow("range after") << "2"
                                     << "2024-05-01"
                                     << "2024-05-31" << QDate(2024, 6, 1) << "";
        QTest::newRow("range reversed") << "2"
                                        << "2024-05-31"
                                        << "2024-05-01" << QDate(2024, 5, 15) << "";
        QTest::newRow("range reversed bound") << "2"
                                              << "2024-05-31"
                                              << "2024-05-01" << QDate(2024, 5, 31) << "";
        QTest::newRow("off") << "0"
                             << "2024-05-01"
                             << "2024-05-31" << QDate(2024, 5, 15) << "";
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
        Clock::setFixed(QDateTime(today, QTime(9, 30)));
        insertRow("jxc_jfsz", {{"jf_hyr", hyr},
                               {"jf_hyr1", from},
                               {"jf_hyr2", to},
                               {"jf_hyrmy1", from},
                               {"jf_hyrmy2", to},
                               {"jf_hyrzk", "0.9"},
                               {"jf_icktype", "2"}});
        params().memberDay = "1"; // left from an earlier load
        loadSystemParams();
        QTEST(params().memberDay, "memberDay");
        QCOMPARE(params().jf_hyrzk, QString("0.9"));
        QCOMPARE(params().jf_icktype, QString("2"));
    }

    void smsAccount()
    {
        TestDb db;
        resetState();
        addCompany();
        insertRow("jxc_smscs", {{"sms_sign", QString::fromUtf8("【康宁】")},
                                {"sms_user", "u1"},
                                {"sms_pwd", "p1"},
                                {"sms_cznote", "c"},
                                {"sms_xfnote", "x"},
                                {"sms_host", "127.0.0.1:8080"}});
        loadSystemParams();
        QCOMPARE(params().sms_sign, QString::fromUtf8("【康宁】"));
        QCOMPARE(params().sms_user, QString("u1"));
        QCOMPARE(params().sms_xfnote, QString("x"));
        QCOMPARE(params().sms_host, QString("127.0.0.1:8080"));
        // a database from before sms_host, and a broken points table: the account is still read
        execSql("alter table jxc_smscs drop column sms_host");
        execSql("drop table jxc_jfsz");
        resetState();
        loadSystemParams();
        QCOMPARE(params().sms_pwd, QString("p1"));
        QCOMPARE(params().sms_host, QString());
        QCOMPARE(params().memberDay, QString());
    }

    void fontSizeAtLogin()
    {
        TestDb db;
        session().fontSize = 0;
        QCOMPARE(ensureFontSize(), 8); // no row
        session().fontSize = 0;
        insertRow("jxc_xtcs", {{"cs_cs031", 3}});
        QCOMPARE(ensureFontSize(), 11);
        QCOMPARE(session().fontSize, 11);
        execSql("update jxc_xtcs set cs_cs031=?", {5});
        QCOMPARE(ensureFontSize(), 11); // already set
        session().fontSize = 0;
        execSql("drop table jxc_xtcs");
        QCOMPARE(ensureFontSize(), 8); // unreadable
    }
};

QTEST_GUILESS_MAIN(TstParams)
#include "tst_params.moc"
