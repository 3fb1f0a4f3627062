// Default master rows, list loaders with the warehouse rules, role rights and the salesperson counter.
#include <QtTest>

#include "core/session.h"
#include "database/db.h"
#include "database/lookups.h"
#include "database/params.h"
#include "testdb.h"

using namespace till;

namespace {

QStringList codesOf(const EntryList& list)
{
    QStringList codes;
    for (const ListEntry& e : list)
        codes << e.code;
    return codes;
}

// Two warehouses; operator A01 is assigned to CK1 only. Salespersons of all warehouses, of
// CK1 and of CK2, and one disabled.
void addStaff()
{
    insertRow("jxc_ckxx", {{"ck_sn", "CK1"}, {"ck_name", QString::fromUtf8("一号库")}, {"ck_asn", "A01,A02"}});
    insertRow("jxc_ckxx",
              {{"ck_sn", "CK2"}, {"ck_name", QString::fromUtf8("二号库")}, {"ck_asn", "A03"}, {"ck_default", 1}});
    insertRow("jxc_user",
              {{"u_sn", "U1"}, {"u_name", QString::fromUtf8("王")}, {"ck_sn", "-1"}, {"u_jy", 0}, {"u_xs", 1}});
    insertRow("jxc_user",
              {{"u_sn", "U2"}, {"u_name", QString::fromUtf8("李")}, {"ck_sn", "CK1"}, {"u_jy", 0}, {"u_xs", 0}});
    insertRow("jxc_user",
              {{"u_sn", "U3"}, {"u_name", QString::fromUtf8("赵")}, {"ck_sn", "CK2"}, {"u_jy", 0}, {"u_xs", 1}});
    insertRow("jxc_user",
              {{"u_sn", "U4"}, {"u_name", QString::fromUtf8("钱")}, {"ck_sn", "CK1"}, {"u_jy", 1}, {"u_xs", 1}});
}

void operatorIs(const QString& sn, const QString& role)
{
    session().curUserSn = sn;
    session().curRoleSn = role;
}

} // namespace

class TstLookups : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void defaults()
    {
        TestDb db;
        QCOMPARE(defaultCustomerSn(), QString());
        QCOMPARE(defaultCustomerName(), QString());
        QCOMPARE(defaultUserSn(), QString());
        QCOMPARE(defaultSupplierSn(), QString());
        QCOMPARE(defaultWarehouseName(), QString());
        // a default customer that is forbidden is skipped
        insertRow("jxc_khxx", {{"kh_sn", "K1"}, {"kh_name", "k1"}, {"kh_default", 1}, {"kh_forbid", 1}});
        insertRow("jxc_khxx", {{"kh_sn", "K2"}, {"kh_name", "k2"}, {"kh_default", 0}, {"kh_forbid", 0}});
        QCOMPARE(defaultCustomerSn(), QString("K2"));
        insertRow("jxc_khxx", {{"kh_sn", "K3"}, {"kh_name", "k3"}, {"kh_default", 1}, {"kh_forbid", 0}});
        QCOMPARE(defaultCustomerSn(), QString("K3"));
        QCOMPARE(defaultCustomerName(), QString("k3"));
        insertRow("jxc_ghsxx", {{"ghs_sn", "G1"}, {"ghs_default", 0}, {"ghs_forbid", 0}});
        insertRow("jxc_ghsxx", {{"ghs_sn", "G2"}, {"ghs_default", 1}, {"ghs_forbid", 0}});
        QCOMPARE(defaultSupplierSn(), QString("G2"));
        // the salesperson without a name is the default one, else the first
        insertRow("jxc_user", {{"u_sn", "D1"}, {"u_name", "a"}});
        QCOMPARE(defaultUserSn(), QString("D1"));
        QCOMPARE(defaultUserName(), QString("a"));
        insertRow("jxc_user", {{"u_sn", "D2"}});
        QCOMPARE(defaultUserSn(), QString("D2"));
        addStaff();
        QCOMPARE(defaultWarehouseName(), QString::fromUtf8("二号库"));
        QVERIFY(recordExists("jxc_ckxx", "ck_sn", "where ck_name=?", {QString::fromUtf8("一号库")}));
        QVERIFY(!recordExists("jxc_ckxx", "ck_sn", "where ck_name=?", {"x' or '1'='1"}));
    }

    void userList_data()
    {
        QTest::addColumn<QString>("shtc");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("allText");
        QTest::addColumn<QStringList>("codes");
        const QString all = QString::fromUtf8("全部");
        QTest::newRow("all staff") << "0"
                                   << "200001"
                                   << "" << all << QStringList{"-1", "U1", "U2", "U3"};
        QTest::newRow("sellers") << "0"
                                 << "200001"
                                 << "u_xs" << all << QStringList{"-1", "U1", "U3"};
        QTest::newRow("no all text") << ""
                                     << "200001"
                                     << "u_xs"
                                     << "" << QStringList{"U1", "U3"};
        QTest::newRow("by warehouse") << "1"
                                      << "200001"
                                      << "" << all << QStringList{"U1", "U2"};
        QTest::newRow("by warehouse sellers") << "1"
                                              << "200001"
                                              << "u_xs" << all << QStringList{"U1"};
        QTest::newRow("administrator") << "1"
                                       << "100001"
                                       << "" << all << QStringList{"-1", "U1", "U2", "U3"};
    }
    void userList()
    {
        TestDb db;
        addStaff();
        QFETCH(QString, shtc);
        QFETCH(QString, role);
        QFETCH(QString, flag);
        QFETCH(QString, allText);
        params() = SystemParams{};
        params().cs_shtc = shtc;
        operatorIs("A01", role);
        const EntryList list = fillUserList(flag, allText);
        QTEST(codesOf(list), "codes");
        if (!list.isEmpty() && list.first().code == "-1")
            QCOMPARE(list.first().text, allText);
        QCOMPARE(list.last().text, getFirstValue("select u_name from jxc_user where u_sn=?", {list.last().code}));
    }

    void listForms()
    {
        TestDb db;
        insertRow("jxc_admin", {{"a_sn", "1"}, {"a_name", QString::fromUtf8("甲")}, {"a_jyt", 0}});
        insertRow("jxc_admin", {{"a_sn", "2"}, {"a_name", QString::fromUtf8("乙")}, {"a_jyt", 1}});
        const QString all = QString::fromUtf8("所有操作员");
        const EntryList a = fillList("jxc_admin", "a_name", all, "id", "a_sn");
        QCOMPARE(codesOf(a), (QStringList{"-1", "1", "2"}));
        QCOMPARE(a[0].text, all);
        QCOMPARE(a[2].text, QString::fromUtf8("乙"));
        QCOMPARE(listItemCode(a, 1), QString("1"));
        QCOMPARE(listItemCode(a, 3), QString());
        // form B: the "all" entry last, only with a condition
        QCOMPARE(
            codesOf(fillList("jxc_admin", "a_name", all, "where a_name=?", {QString::fromUtf8("乙")}, "id", "a_sn")),
            (QStringList{"2", "-1"}));
        QCOMPARE(codesOf(fillList("jxc_admin", "a_name", all, "", {}, "id", "a_sn")), (QStringList{"1", "2"}));
        QCOMPARE(codesOf(fillList("jxc_admin", "a_name", "", "where a_jyt=?", {0}, "id", "a_sn")), (QStringList{"1"}));
        // plain lists
        const QString j = QString::fromUtf8("甲"), y = QString::fromUtf8("乙");
        QCOMPARE(fillPlainList("jxc_admin", "a_name", "id", "x", true), (QStringList{"x", "", j, y}));
        QCOMPARE(fillPlainList("jxc_admin", "a_name", "id", "", false), (QStringList{j, y}));
        QCOMPARE(fillPlainList("jxc_admin", "a_name", "where a_jyt=?", {0}, "id", "x", true),
                 (QStringList{"", j, "x"}));
        QCOMPARE(fillPlainList("jxc_admin", "a_name", "", {}, "id", "x", true), (QStringList{"", "x", j, y}));
        QCOMPARE(fillPlainList("jxc_admin", "a_name", "where a_jyt<>?", {0}, "id", "", false), (QStringList{y}));
    }

    void warehouseList_data()
    {
        QTest::addColumn<QString>("cgyh");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("userSn");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("all") << "0"
                             << "200001"
                             << "A01" << QStringList{"CK1", "CK2"};
        QTest::newRow("assigned") << "1"
                                  << "200001"
                                  << "A01" << QStringList{"CK1"};
        QTest::newRow("administrator") << "1"
                                       << "100001"
                                       << "A01" << QStringList{"CK1", "CK2"};
        QTest::newRow("none assigned") << "1"
                                       << "200001"
                                       << "B09" << QStringList{};
        QTest::newRow("like characters") << "1"
                                         << "200001"
                                         << "A%" << QStringList{};
    }
    void warehouseList()
    {
        TestDb db;
        addStaff();
        QFETCH(QString, cgyh);
        QFETCH(QString, role);
        QFETCH(QString, userSn);
        params() = SystemParams{};
        params().cs_cgyh = cgyh;
        operatorIs(userSn, role);
        const EntryList list = fillWarehouseList();
        QTEST(codesOf(list), "codes");
        if (!list.isEmpty())
            QCOMPARE(list.first().text, QString::fromUtf8("一号库"));
    }

    void rights_data()
    {
        QTest::addColumn<QString>("cgyh");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("userSn");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("right");
        QTest::newRow("qtcz 9") << "0"
                                << "200001"
                                << "A01"
                                << "qtcz" << 9 << true;
        QTest::newRow("qtcz 8") << "0"
                                << "200001"
                                << "A01"
                                << "qtcz" << 8 << false;
        QTest::newRow("beyond the text") << "0"
                                         << "200001"
                                         << "A01"
                                         << "xsgl" << 20 << false;
        QTest::newRow("xsgl 19") << "0"
                                 << "200001"
                                 << "A01"
                                 << "xsgl" << 19 << true;
        QTest::newRow("position 0") << "0"
                                    << "200001"
                                    << "A01"
                                    << "qtcz" << 0 << false;
        QTest::newRow("unknown role") << "0"
                                      << "300001"
                                      << "A01"
                                      << "qtcz" << 9 << false;
        QTest::newRow("with a warehouse") << "1"
                                          << "200001"
                                          << "A01"
                                          << "qtcz" << 9 << true;
        QTest::newRow("without a warehouse") << "1"
                                             << "200001"
                                             << "B09"
                                             << "qtcz" << 9 << false;
        QTest::newRow("administrator without a warehouse") << "1"
                                                           << "100001"
                                                           << "B09"
                                                           << "qtcz" << 1 << true;
    }
    void rights()
    {
        TestDb db;
        addStaff();
        insertRow("jxc_role", {{"r_sn", "200001"}, {"qtcz", "000000001"}, {"xsgl", "0000000000000000001"}}); // 19 long
        insertRow("jxc_role", {{"r_sn", "100001"}, {"qtcz", "111111111"}, {"xsgl", "11111111111111111111"}});
        QFETCH(QString, cgyh);
        QFETCH(QString, role);
        QFETCH(QString, userSn);
        QFETCH(QString, column);
        QFETCH(int, position);
        params() = SystemParams{};
        params().cs_cgyh = cgyh;
        operatorIs(userSn, role);
        QTEST(hasRight(column, position), "right");
    }

    void salespersonCounter()
    {
        TestDb db;
        addStaff();
        countUserDocument("U1");
        countUserDocument("U1");
        countUserDocument("");
        QCOMPARE(getFirstValue("select u_xspl from jxc_user where u_sn=?", {"U1"}), QString("2"));
        QCOMPARE(getFirstValue("select count(*) from jxc_user where u_xspl is not null"), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TstLookups)
#include "tst_lookups.moc"
