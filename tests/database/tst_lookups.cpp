// Default master rows, list loaders with the warehouse rules, role rights and the salesperson counter.
#include <QtTest>

#include "core/session.h"
#include "database/db.h"
#include "database/lookups.h"
#include "database/params.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// Keeps only each entry's code, in list order, so the tests compare order and membership without
// depending on display text.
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
    // CK1 lists its assigned operators comma-separated in ck_asn, so A01 is assigned to CK1 only.
    // CK2 carries ck_default=1 and is the warehouse the default lookup must return. U1 is stored
    // with ck_sn "-1" (every warehouse). U4 has u_jy=1, and no expected user list includes it.
    insertRow(u"jxc_ckxx"_s,
              {{u"ck_sn"_s, u"CK1"_s}, {u"ck_name"_s, QString::fromUtf8("一号库")}, {u"ck_asn"_s, u"A01,A02"_s}});
    insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, u"CK2"_s},
                              {u"ck_name"_s, QString::fromUtf8("二号库")},
                              {u"ck_asn"_s, u"A03"_s},
                              {u"ck_default"_s, 1}});
    insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"U1"_s},
                              {u"u_name"_s, QString::fromUtf8("王")},
                              {u"ck_sn"_s, u"-1"_s},
                              {u"u_jy"_s, 0},
                              {u"u_xs"_s, 1}});
    insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"U2"_s},
                              {u"u_name"_s, QString::fromUtf8("李")},
                              {u"ck_sn"_s, u"CK1"_s},
                              {u"u_jy"_s, 0},
                              {u"u_xs"_s, 0}});
    insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"U3"_s},
                              {u"u_name"_s, QString::fromUtf8("赵")},
                              {u"ck_sn"_s, u"CK2"_s},
                              {u"u_jy"_s, 0},
                              {u"u_xs"_s, 1}});
    insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"U4"_s},
                              {u"u_name"_s, QString::fromUtf8("钱")},
                              {u"ck_sn"_s, u"CK1"_s},
                              {u"u_jy"_s, 1},
                              {u"u_xs"_s, 1}});
}

// Sets the operator and role that the list, warehouse and right lookups read from the session, so
// call it after params() has been reset for the row.
void operatorIs(const QString& sn, const QString& role)
{
    session().curUserSn = sn;
    session().curRoleSn = role;
}

} // namespace

// Each test builds its own TestDb, so no rows or parameters carry over between slots. Each *_data
// slot feeds its same-named test once per row.
class TstLookups : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void defaults()
    {
        TestDb db;
        // With empty tables every default lookup must return an empty QString rather than fail.
        QCOMPARE(defaultCustomerSn(), QString());
        QCOMPARE(defaultCustomerName(), QString());
        QCOMPARE(defaultUserSn(), QString());
        QCOMPARE(defaultSupplierSn(), QString());
        QCOMPARE(defaultWarehouseName(), QString());
        // a default customer that is forbidden is skipped
        insertRow(u"jxc_khxx"_s,
                  {{u"kh_sn"_s, u"K1"_s}, {u"kh_name"_s, u"k1"_s}, {u"kh_default"_s, 1}, {u"kh_forbid"_s, 1}});
        // K1 is flagged default but forbidden, so the lookup falls back to K2, which is neither
        // default nor forbidden.
        insertRow(u"jxc_khxx"_s,
                  {{u"kh_sn"_s, u"K2"_s}, {u"kh_name"_s, u"k2"_s}, {u"kh_default"_s, 0}, {u"kh_forbid"_s, 0}});
        QCOMPARE(defaultCustomerSn(), QString(u"K2"_s));
        insertRow(u"jxc_khxx"_s,
                  {{u"kh_sn"_s, u"K3"_s}, {u"kh_name"_s, u"k3"_s}, {u"kh_default"_s, 1}, {u"kh_forbid"_s, 0}});
        // Once an allowed row carries kh_default=1 it wins over the earlier fallback K2, and the
        // name lookup follows the same row.
        QCOMPARE(defaultCustomerSn(), QString(u"K3"_s));
        QCOMPARE(defaultCustomerName(), QString(u"k3"_s));
        insertRow(u"jxc_ghsxx"_s, {{u"ghs_sn"_s, u"G1"_s}, {u"ghs_default"_s, 0}, {u"ghs_forbid"_s, 0}});
        insertRow(u"jxc_ghsxx"_s, {{u"ghs_sn"_s, u"G2"_s}, {u"ghs_default"_s, 1}, {u"ghs_forbid"_s, 0}});
        // G2 wins over G1, which comes first, only because its ghs_default is 1.
        QCOMPARE(defaultSupplierSn(), QString(u"G2"_s));
        // the salesperson without a name is the default one, else the first
        insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"D1"_s}, {u"u_name"_s, u"a"_s}});
        // D1 is the only salesperson, so it is returned as the first one even though it has a
        // name.
        QCOMPARE(defaultUserSn(), QString(u"D1"_s));
        QCOMPARE(defaultUserName(), QString(u"a"_s));
        // D2 has no u_name, so it takes precedence over D1, which was inserted earlier.
        insertRow(u"jxc_user"_s, {{u"u_sn"_s, u"D2"_s}});
        QCOMPARE(defaultUserSn(), QString(u"D2"_s));
        addStaff();
        // CK2 is chosen over CK1, which comes first, because its ck_default is 1.
        QCOMPARE(defaultWarehouseName(), QString::fromUtf8("二号库"));
        QVERIFY(recordExists(u"jxc_ckxx"_s, u"ck_sn"_s, u"where ck_name=?"_s, {QString::fromUtf8("一号库")}));
        // The where value is passed in the bound list. A value holding quotes and an or-clause
        // must match no row, which shows it is compared as text and not spliced into the SQL.
        QVERIFY(!recordExists(u"jxc_ckxx"_s, u"ck_sn"_s, u"where ck_name=?"_s, {u"x' or '1'='1"_s}));
    }

    // shtc goes to params().cs_shtc, and flag names a user column that must be set (u_xs) or is
    // empty for no filter. In "by warehouse", A01 sees U1 (all warehouses) and U2 (CK1) but no
    // "-1" row. Role 100001 ignores the warehouse rule and keeps the "-1" row.
    void userList_data()
    {
        QTest::addColumn<QString>("shtc");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("allText");
        QTest::addColumn<QStringList>("codes");
        const QString all = QString::fromUtf8("全部");
        QTest::newRow("all staff") << u"0"_s << u"200001"_s << u""_s << all
                                   << QStringList{u"-1"_s, u"U1"_s, u"U2"_s, u"U3"_s};
        QTest::newRow("sellers") << u"0"_s << u"200001"_s << u"u_xs"_s << all << QStringList{u"-1"_s, u"U1"_s, u"U3"_s};
        QTest::newRow("no all text") << u""_s << u"200001"_s << u"u_xs"_s << u""_s << QStringList{u"U1"_s, u"U3"_s};
        QTest::newRow("by warehouse") << u"1"_s << u"200001"_s << u""_s << all << QStringList{u"U1"_s, u"U2"_s};
        QTest::newRow("by warehouse sellers") << u"1"_s << u"200001"_s << u"u_xs"_s << all << QStringList{u"U1"_s};
        QTest::newRow("administrator") << u"1"_s << u"100001"_s << u""_s << all
                                       << QStringList{u"-1"_s, u"U1"_s, u"U2"_s, u"U3"_s};
    }
    void userList()
    {
        TestDb db;
        addStaff();
        QFETCH(QString, shtc);
        QFETCH(QString, role);
        QFETCH(QString, flag);
        QFETCH(QString, allText);
        // Resets every parameter before setting the one under test, so values from a previous data
        // row cannot leak in.
        params() = SystemParams{};
        params().cs_shtc = shtc;
        operatorIs(u"A01"_s, role);
        const EntryList list = fillUserList(flag, allText);
        QTEST(codesOf(list), "codes");
        // The "-1" row exists only when an all-text was asked for. When present it must carry that
        // text rather than a user name.
        if (!list.isEmpty() && list.first().code == u"-1"_s)
            QCOMPARE(list.first().text, allText);
        // Every data row ends with a real user, so the last entry's text is checked against that
        // user's u_name.
        QCOMPARE(list.last().text, getFirstValue(u"select u_name from jxc_user where u_sn=?"_s, {list.last().code}));
    }

    void listForms()
    {
        TestDb db;
        insertRow(u"jxc_admin"_s, {{u"a_sn"_s, u"1"_s}, {u"a_name"_s, QString::fromUtf8("甲")}, {u"a_jyt"_s, 0}});
        insertRow(u"jxc_admin"_s, {{u"a_sn"_s, u"2"_s}, {u"a_name"_s, QString::fromUtf8("乙")}, {u"a_jyt"_s, 1}});
        const QString all = QString::fromUtf8("所有操作员");
        // Form A puts the "-1" all-entry first and then the rows in id order, giving codes -1, 1,
        // 2 with the all-text at index 0.
        const EntryList a = fillList(u"jxc_admin"_s, u"a_name"_s, all, u"id"_s, u"a_sn"_s);
        QCOMPARE(codesOf(a), (QStringList{u"-1"_s, u"1"_s, u"2"_s}));
        QCOMPARE(a[0].text, all);
        QCOMPARE(a[2].text, QString::fromUtf8("乙"));
        // Indexes the entry list directly. Index 3 is past the three entries, and the lookup
        // returns an empty string instead of failing.
        QCOMPARE(listItemCode(a, 1), QString(u"1"_s));
        QCOMPARE(listItemCode(a, 3), QString());
        // form B: the "all" entry last, only with a condition
        QCOMPARE(codesOf(fillList(u"jxc_admin"_s, u"a_name"_s, all, u"where a_name=?"_s, {QString::fromUtf8("乙")},
                                  u"id"_s, u"a_sn"_s)),
                 (QStringList{u"2"_s, u"-1"_s}));
        // Form B with an empty condition drops the all-entry even though all-text is given, so
        // only 1 and 2 come back.
        QCOMPARE(codesOf(fillList(u"jxc_admin"_s, u"a_name"_s, all, u""_s, {}, u"id"_s, u"a_sn"_s)),
                 (QStringList{u"1"_s, u"2"_s}));
        // An empty all-text adds no "-1" row, and a_jyt=0 keeps only admin 1.
        QCOMPARE(codesOf(fillList(u"jxc_admin"_s, u"a_name"_s, u""_s, u"where a_jyt=?"_s, {0}, u"id"_s, u"a_sn"_s)),
                 (QStringList{u"1"_s}));
        // plain lists
        const QString j = QString::fromUtf8("甲"), y = QString::fromUtf8("乙");
        // Without a condition and with the flag true, the extra text "x" comes first, then an
        // empty entry, then the names in id order.
        QCOMPARE(fillPlainList(u"jxc_admin"_s, u"a_name"_s, u"id"_s, u"x"_s, true), (QStringList{u"x"_s, u""_s, j, y}));
        QCOMPARE(fillPlainList(u"jxc_admin"_s, u"a_name"_s, u"id"_s, u""_s, false), (QStringList{j, y}));
        // The conditional form with the flag true starts with the empty entry, then the matching
        // names, and puts "x" last.
        QCOMPARE(fillPlainList(u"jxc_admin"_s, u"a_name"_s, u"where a_jyt=?"_s, {0}, u"id"_s, u"x"_s, true),
                 (QStringList{u""_s, j, u"x"_s}));
        // An empty condition in the conditional form gives "", "x", then the names: the extra text
        // sits after the empty entry but ahead of the rows.
        QCOMPARE(fillPlainList(u"jxc_admin"_s, u"a_name"_s, u""_s, {}, u"id"_s, u"x"_s, true),
                 (QStringList{u""_s, u"x"_s, j, y}));
        // With no extra text and the flag false, only the rows matching a_jyt<>0 remain, which is
        // admin 2.
        QCOMPARE(fillPlainList(u"jxc_admin"_s, u"a_name"_s, u"where a_jyt<>?"_s, {0}, u"id"_s, u""_s, false),
                 (QStringList{y}));
    }

    // cgyh goes to params().cs_cgyh. With "1" a non-administrator sees only warehouses whose
    // ck_asn lists them. For "A%" the percent sign must not act as a wildcard against "A01,A02",
    // so nothing matches.
    void warehouseList_data()
    {
        QTest::addColumn<QString>("cgyh");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("userSn");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("all") << u"0"_s << u"200001"_s << u"A01"_s << QStringList{u"CK1"_s, u"CK2"_s};
        QTest::newRow("assigned") << u"1"_s << u"200001"_s << u"A01"_s << QStringList{u"CK1"_s};
        QTest::newRow("administrator") << u"1"_s << u"100001"_s << u"A01"_s << QStringList{u"CK1"_s, u"CK2"_s};
        QTest::newRow("none assigned") << u"1"_s << u"200001"_s << u"B09"_s << QStringList{};
        QTest::newRow("like characters") << u"1"_s << u"200001"_s << u"A%"_s << QStringList{};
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
        // CK1 was inserted first, so any non-empty result must start with its name.
        if (!list.isEmpty())
            QCOMPARE(list.first().text, QString::fromUtf8("一号库"));
    }

    // Positions are 1-based into the role column's text. Role 200001 has '1' only at position 9 of
    // qtcz and 19 of xsgl, so 8 is false. Position 20 lies past the 19-character xsgl text, so it
    // is false. Position 0 is false. A role with no jxc_role row is false. With cgyh "1", a
    // granted right still fails for B09, which has no warehouse, unless the role is 100001.
    void rights_data()
    {
        QTest::addColumn<QString>("cgyh");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("userSn");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("right");
        QTest::newRow("qtcz 9") << u"0"_s << u"200001"_s << u"A01"_s << u"qtcz"_s << 9 << true;
        QTest::newRow("qtcz 8") << u"0"_s << u"200001"_s << u"A01"_s << u"qtcz"_s << 8 << false;
        QTest::newRow("beyond the text") << u"0"_s << u"200001"_s << u"A01"_s << u"xsgl"_s << 20 << false;
        QTest::newRow("xsgl 19") << u"0"_s << u"200001"_s << u"A01"_s << u"xsgl"_s << 19 << true;
        QTest::newRow("position 0") << u"0"_s << u"200001"_s << u"A01"_s << u"qtcz"_s << 0 << false;
        QTest::newRow("unknown role") << u"0"_s << u"300001"_s << u"A01"_s << u"qtcz"_s << 9 << false;
        QTest::newRow("with a warehouse") << u"1"_s << u"200001"_s << u"A01"_s << u"qtcz"_s << 9 << true;
        QTest::newRow("without a warehouse") << u"1"_s << u"200001"_s << u"B09"_s << u"qtcz"_s << 9 << false;
        QTest::newRow("administrator without a warehouse")
            << u"1"_s << u"100001"_s << u"B09"_s << u"qtcz"_s << 1 << true;
    }
    void rights()
    {
        TestDb db;
        addStaff();
        insertRow(
            u"jxc_role"_s,
            {{u"r_sn"_s, u"200001"_s}, {u"qtcz"_s, u"000000001"_s}, {u"xsgl"_s, u"0000000000000000001"_s}}); // 19 long
        insertRow(u"jxc_role"_s,
                  {{u"r_sn"_s, u"100001"_s}, {u"qtcz"_s, u"111111111"_s}, {u"xsgl"_s, u"11111111111111111111"_s}});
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

    // Counts documents per salesperson in u_xspl.
    void salespersonCounter()
    {
        TestDb db;
        addStaff();
        countUserDocument(u"U1"_s);
        countUserDocument(u"U1"_s);
        countUserDocument(u""_s);
        // Two calls for U1 give 2.
        QCOMPARE(getFirstValue(u"select u_xspl from jxc_user where u_sn=?"_s, {u"U1"_s}), QString(u"2"_s));
        // The call with an empty code must leave every row, including all other salespersons, with
        // u_xspl null, so exactly one row is counted.
        QCOMPARE(getFirstValue(u"select count(*) from jxc_user where u_xspl is not null"_s), QString(u"1"_s));
    }
};

QTEST_GUILESS_MAIN(TstLookups)
#include "tst_lookups.moc"
