// Member windows on the demo shop: registration with an opening value (and cancelled at the charge window), the photo
// from a file and without a camera, redemption at the points limit and on two tills at once, and one run through the
// menu.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <barrier>
#include <functional>
#include <memory>

#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "counter/ui/posmainform.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "fixture.h"
#include "linesgrid.h"
#include "members/memberphoto.h"
#include "members/recharge.h"
#include "members/redemption.h"
#include "members/registration.h"
#include "members/ui/dhzp.h"
#include "members/ui/hygl_add.h"
#include "members/ui/hygl_sf.h"
#include "members/ui/hyxf.h"
#include "members/ui/posxs_selehy.h"
#include "members/ui/spxxgl_pic.h"
#include "messagelog.h"
#include "report/report.h"
#include "report/ui/reportprint.h"
#include "shell/ui/posxs_login.h"
#include "testdb.h"
#include "widgets/ui/linesmodel.h"
#include "widgets/ui/moneyedit.h"

using namespace Qt::StringLiterals;

using namespace till;
using till::test::MessageLog;

namespace {

// The operator every test logs in as; expected in log rows (a_name), redemption owners and the
// two-till sessions.
const QString kOp = QStringLiteral("收银员");

// Runs `act` on the next modal dialog, from inside its exec().
double num(const QString& sql, const QVariantList& p = {})
{
    // Takes the first value of the query, converts it to a number and rounds it to 6 decimals, so
    // stored sums such as four times 10.5 compare equal to exact doubles in QCOMPARE.
    return roundTo(toNum(getFirstValue(sql, p)), 6);
}

int rows(const char* table)
{
    // The table name is spliced into the SQL text with arg() rather than bound, so only the fixed
    // literal names used in these tests are passed.
    return int(num(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))));
}

void start()
{
    // Fixes the clock at 10:00 on 2026-12-11, so charge document numbers start with XF261211 and
    // the join date reads 2026-12-11. It then logs in as kOp and loads the system parameters.
    // Tests that change params() do so after start(), so the loaded values do not overwrite their
    // changes.
    Clock::setFixed(QDateTime(QDate(2026, 12, 11), QTime(10, 0)));
    TestDb::loginAs(kOp);
    loadSystemParams();
}

// Fills the registration form of a new member with an opening value.
void fillForm(TF_Hygl_Add& d, const QString& card, double opening, int points = 0)
{
    // The card number and passwords are typed key by key so the widgets' edit handlers run; name,
    // points and opening value are set directly. Both password fields get "1" so they match.
    // Points above 0 make the save ask for a supervisor, as openingPointsNeedASupervisor shows.
    QTest::keyClicks(d.hy_bh, card);
    d.hy_name->setText(QStringLiteral("新会员"));
    d.hy_jf->setValue(points);
    QTest::keyClicks(d.hy_mm, u"1"_s);
    QTest::keyClicks(d.hy_mm1, u"1"_s);
    QTest::keyClicks(d.hy_mobile, u"13800000009"_s);
    d.hy_zhje->setValue(opening);
}

// The charge window of the next save: confirmed as it comes, or left.
void answerCharge(bool confirm, double* shownAmount = nullptr)
{
    // Must be called before the key that opens the charge window, since that window's exec()
    // blocks until answered. Any other modal dialog that comes first is rejected so the test
    // cannot hang on it. shownAmount is copied as a pointer, so the caller's variable must still
    // exist when the window appears.
    test::whenModal([=](QWidget* m) {
        auto* sf = qobject_cast<TF_Hygl_Sf*>(m);
        if (!sf) {
            static_cast<QDialog*>(m)->reject();
            return;
        }
        if (shownAmount)
            *shownAmount = toNum(sf->yfje->text());
        // F5 confirms the charge and Escape leaves it; registrationCancelledAtChargeLeavesNothing
        // relies on Escape storing nothing.
        QTest::keyClick(sf, confirm ? Qt::Key_F5 : Qt::Key_Escape);
    });
}

// The gift worth 100 points and how much of it the till's warehouse holds.
QString giftOf100()
{
    // Picks the gift (g_iszp nonzero) priced at exactly 100 points with the lowest g_sn, so every
    // test and both threads of twoTillsOneMember use the same goods row.
    return getFirstValue(u"select g_sn from jxc_goods where g_iszp<>0 and g_zpjf=100 order by g_sn limit 1"_s);
}

// The text of a PDF file, whitespace removed.
QString pdfText(const QString& path)
{
    // pdftotext writes to standard output because of the "-" argument. The call is allowed 30 s; a
    // timeout or non-zero exit yields a marker text that no expected string matches, so the checks
    // fail and print it.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    QString t = QString::fromUtf8(p.readAllStandardOutput());
    // All whitespace goes, so layout line breaks or spacing in the PDF cannot split an expected
    // phrase such as the recharge amount.
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    return t;
}

} // namespace

// Each slot builds its own demo database through TestDb, so the tests share no stored rows; only
// process-wide settings are reset in cleanup().
class TstMemberWindows : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Stops the application from quitting when a test's last visible dialog closes, which would
    // end the event loop in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void cleanup()
    {
        // Runs after every test function. The picture chooser set in photoFromFileStoredAndShown
        // captures a local by reference, so it must not outlive that test.
        Clock::clearFixed();
        TF_Hygl_Add::setPictureChooser({});
    }

    void registrationWithOpeningValue()
    {
        // A fresh copy of the demo database; the row counts taken below are the baseline for the
        // "one more row" checks.
        TestDb db(TestDb::Demo);
        start();
        MessageLog boxes;
        const int ledger = rows("jxc_hyxf"), cash = rows("jxc_xjyh");
        TF_Hygl_Add d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // The default discount mode of a new member. The ×1.05 means 100 paid becomes 105 on the
        // card.
        QCOMPARE(d.comHyyh->currentText(), QStringLiteral("储值九五折")); // ×1.05
        fillForm(d, QStringLiteral("9900001"), 100);
        double shown = 0;
        answerCharge(true, &shown);
        // F5 saves; the charge handler registered just before answers the charge window inside
        // this call.
        QTest::keyClick(&d, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList());
        // The charge window shows what is paid (100), not the 105 credited.
        QCOMPARE(shown, 100.0);
        QCOMPARE(d.QDialog::result(), int(QDialog::Accepted));
        const QString sn = d.registered().memberSn;
        // The member number the demo data gives the next new member; photoFromFileStoredAndShown
        // expects the same number in its file name.
        QCOMPARE(sn, QStringLiteral("100006"));

        QSqlQuery m =
            openSelect(u"select hy_bh,hy_name,hy_zhje,hy_jf,hl_sn,hh_sn,hy_status,hy_sj,hy_qx,hy_dqrq,hy_mobile,"_s
                       u"hy_mm,hy_jrrq from jxc_hyxx where hy_sn=?"_s,
                       {sn});
        QVERIFY(m.next());
        QCOMPARE(valueText(m.value(0)), QStringLiteral("9900001"));
        QCOMPARE(valueText(m.value(1)), QStringLiteral("新会员"));
        // Balance 105 = 100 paid + 5 bonus, matching xf_yhje of 5 in the ledger row below.
        QCOMPARE(toNum(valueText(m.value(2))), 105.0);
        QCOMPARE(toNum(valueText(m.value(3))), 0.0);
        QCOMPARE(valueText(m.value(4)), QStringLiteral("100001")); // the band holding 0 points
        QCOMPARE(valueText(m.value(5)), QStringLiteral("100001"));
        QCOMPARE(int(toNum(valueText(m.value(6)))), 1);
        QCOMPARE(int(toNum(valueText(m.value(7)))), 1);
        QCOMPARE(int(toNum(valueText(m.value(8)))), 0);
        // No expiry date is stored for a new member.
        QCOMPARE(valueText(m.value(9)), QString());
        QCOMPARE(valueText(m.value(10)), QStringLiteral("13800000009"));
        QCOMPARE(valueText(m.value(11)), QStringLiteral("1"));
        // The join date comes from the fixed clock, not the machine's date.
        QCOMPARE(valueText(m.value(12)), QStringLiteral("2026-12-11"));

        QCOMPARE(rows("jxc_hyxf"), ledger + 1);
        QSqlQuery x =
            openSelect(u"select gl_djh,xf_je,xf_yhje,xf_xj,xf_note,xf_zt,hs_zsfs from jxc_hyxf where hy_sn=?"_s, {sn});
        QVERIFY(x.next());
        QCOMPARE(valueText(x.value(0)), d.registered().chargeDocNumber);
        // Charge numbers are XF followed by yymmdd of the fixed date, 2026-12-11 giving XF261211.
        QVERIFY(valueText(x.value(0)).startsWith(QLatin1String("XF261211")));
        // Amount paid 100, bonus 5 and cash 100: the bonus appears only in xf_yhje, while cash
        // stays at the amount received.
        QCOMPARE(toNum(valueText(x.value(1))), 100.0);
        QCOMPARE(toNum(valueText(x.value(2))), 5.0);
        QCOMPARE(toNum(valueText(x.value(3))), 100.0);
        QCOMPARE(valueText(x.value(4)), QStringLiteral("会员开户时充值"));
        QCOMPARE(valueText(x.value(5)), QStringLiteral("储值卡续费"));
        // Exactly one cash journal row, found by the charge number, with the member number and
        // name filling the customer fields.
        QCOMPARE(rows("jxc_xjyh"), cash + 1);
        QSqlQuery j = openSelect(u"select xj_je,xj_dlx,ghs_sn,ghs_name,xj_kmmc from jxc_xjyh where gl_djh=?"_s,
                                 {d.registered().chargeDocNumber});
        QVERIFY(j.next());
        QCOMPARE(toNum(valueText(j.value(0))), 100.0);
        QCOMPARE(valueText(j.value(1)), QStringLiteral("会员开户时充值"));
        QCOMPARE(valueText(j.value(2)), sn);
        QCOMPARE(valueText(j.value(3)), QStringLiteral("新会员"));
        QCOMPARE(valueText(j.value(4)), QStringLiteral("现金"));
        // The newest log row is the member creation note, naming the card number rather than the
        // member number.
        QCOMPARE(getFirstValue(u"select log_note from jxc_log order by id desc limit 1"_s),
                 QStringLiteral("新添加会员：9900001"));
    }

    void registrationCancelledAtChargeLeavesNothing()
    {
        TestDb db(TestDb::Demo);
        start();
        MessageLog boxes;
        // Baselines for all four tables a completed registration writes to: members, ledger, cash
        // journal and log.
        const int members = rows("jxc_hyxx"), ledger = rows("jxc_hyxf"), cash = rows("jxc_xjyh"), log = rows("jxc_log");
        TF_Hygl_Add d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        fillForm(d, QStringLiteral("9900002"), 50);
        answerCharge(false);
        QTest::keyClick(&d, Qt::Key_F5);
        // After Escape at the charge window the form stays open with its input, so the operator
        // can save again without retyping.
        QVERIFY(d.isVisible());
        QCOMPARE(d.hy_bh->text(), QStringLiteral("9900002"));
        QCOMPARE(d.hy_zhje->value(), 50.0);
        // None of the four tables grew: leaving the charge window stores no member, ledger, cash
        // or log row.
        QCOMPARE(rows("jxc_hyxx"), members);
        QCOMPARE(rows("jxc_hyxf"), ledger);
        QCOMPARE(rows("jxc_xjyh"), cash);
        QCOMPARE(rows("jxc_log"), log);
        // the same form saved again goes through: nothing was left half stored
        answerCharge(true);
        QTest::keyClick(&d, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(rows("jxc_hyxx"), members + 1);
        // a second member with the card number is refused before any charge
        TF_Hygl_Add again;
        again.show();
        // The card is typed with surrounding spaces and still counts as a duplicate of 9900002.
        fillForm(again, QStringLiteral(" 9900002 "), 50);
        // No charge handler is registered: the duplicate refusal comes before a charge window
        // would open, so the only dialog is the message box captured by boxes.
        QTest::keyClick(&again, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("会员卡号不能重复！")});
        QCOMPARE(rows("jxc_hyxx"), members + 1);
    }

    // Points are value: opening points above 0 need a supervisor, refused means nothing stored.
    void openingPointsNeedASupervisor()
    {
        TestDb db(TestDb::Demo);
        start();
        MessageLog boxes;
        const int members = rows("jxc_hyxx");
        TF_Hygl_Add d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        fillForm(d, QStringLiteral("9900020"), 0, 50);
        QString caption;
        // The typed whenModal variant hands the handler the supervisor login window; cancelling it
        // must leave the form open and store nothing.
        test::whenModal<TF_Posxs_Login>([&caption](TF_Posxs_Login* a) {
            caption = a->windowTitle();
            a->btnCancelClick();
        });
        QTest::keyClick(&d, Qt::Key_F5);
        QCOMPARE(caption, QStringLiteral("会员积分-柜长授权"));
        QVERIFY(d.isVisible());
        QCOMPARE(rows("jxc_hyxx"), members);
        QCOMPARE(boxes.texts, QStringList());

        // The logic refuses them too without a supervisor.
        RegistrationForm f;
        f.cardNumber = QStringLiteral("9900021");
        f.name = QStringLiteral("直接登记");
        f.points = 99999;
        f.modeSn = QStringLiteral("100001");
        try {
            registerMember(f, {}, kOp);
            QFAIL("opening points without a supervisor were stored");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QStringLiteral("会员积分大于0，需要柜长授权！"));
        }
        QCOMPARE(rows("jxc_hyxx"), members);

        // A supervisor is chosen by name and the password is typed with 60 ms between keys.
        test::whenModal<TF_Posxs_Login>([](TF_Posxs_Login* a) {
            a->comAdmin->setCurrentIndex(a->comAdmin->findText(QStringLiteral("店长")));
            // Typed as a person types: a password and Enter at a scanner's pace would be a scan.
            QTest::keyClicks(a->tpwd, u"8888"_s, {}, 60);
            QTest::keyClick(a->tpwd, Qt::Key_Return, {}, 60);
        });
        QTest::keyClick(&d, Qt::Key_F5);
        // Accepted without any charge handler, since the opening value is 0 and no charge window
        // is expected.
        QCOMPARE(d.QDialog::result(), int(QDialog::Accepted));
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_bh='9900020'"_s), 50.0);
        // The two newest log rows, newest first: the supervisor's points note is written after the
        // member creation note.
        QSqlQuery q = openSelect(u"select a_name,log_note from jxc_log order by id desc limit 2"_s);
        QStringList notes;
        while (q.next())
            notes << valueText(q.value(0)) + u":"_s + valueText(q.value(1));
        QCOMPARE(notes, QStringList({kOp + QStringLiteral(":新会员开户积分：会员9900020，积分50，授权柜长：店长"),
                                     kOp + QStringLiteral(":新添加会员：9900020")}));
    }

    // Redemption spends the member's points only with the member's password, when there is one.
    void redemptionNeedsTheMember()
    {
        TestDb db(TestDb::Demo);
        start();
        // Set after start() so that loadSystemParams() does not reset it; each redemption test
        // here sets the same value.
        params().jf_icktype = QStringLiteral("0");
        MessageLog boxes;
        TF_Dhzp d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // Member 8800003 has a password: Return leaves the name empty and moves focus to the
        // password field instead of showing the member.
        QTest::keyClicks(d.thybh, u"8800003"_s);
        QTest::keyClick(d.thybh, Qt::Key_Return);
        QCOMPARE(d.hy_name->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.thymm));
        QCOMPARE(boxes.texts, QStringList());
        QTest::keyClicks(d.thymm, u"999999"_s);
        QTest::keyClick(d.thymm, Qt::Key_Return);
        // A wrong password gives one message, clears the password field and keeps focus there for
        // another try.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("会员不存在或密码错误，请重新输入！")});
        QCOMPARE(d.hy_name->text(), QString());
        QCOMPARE(d.thymm->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.thymm));
        QTest::keyClicks(d.thymm, u"123456"_s);
        QTest::keyClick(d.thymm, Qt::Key_Return);
        QCOMPARE(d.hy_name->text(), QStringLiteral("王秀英"));
        // Another number: the password does not carry over; a member without one is found at once.
        d.thybh->setFocus();
        d.thybh->selectAll();
        QTest::keyClicks(d.thybh, u"8800005"_s);
        // Typing a new member number clears the password already entered, so it cannot be reused
        // for another member.
        QCOMPARE(d.thymm->text(), QString());
        QTest::keyClick(d.thybh, Qt::Key_Return);
        QCOMPARE(d.hy_name->text(), QStringLiteral("孙丽娟"));
        // Still only the wrong-password message; 8800005 was shown without any prompt.
        QCOMPARE(boxes.texts.size(), 1);
        d.done(QDialog::Rejected);

        // The confirmation checks the password again: a window cannot spend the points without it.
        const QString gift = giftOf100();
        // A warehouse holding at least one unit of the gift, so stock does not refuse the
        // redemption.
        const QString ck = getFirstValue(u"select ck_sn from jxc_kcsp where g_sn=? and kc_sl>=1 limit 1"_s, {gift});
        // Member 100003 gets exactly the gift's price in points, so the password check is the only
        // possible reason for refusal.
        execSql(u"update jxc_hyxx set hy_jf=100 where hy_sn='100003'"_s);
        // Working gift lines belong to this triple of document number, operator and till id.
        const RedemptionOwner me{newRedemptionNumber(), kOp, tillId()};
        addGift(me, gift, ck, false);
        // Both an empty password and a wrong one are refused with the same message, and neither
        // spends points.
        for (const QString& wrong : {QString(), u"999999"_s}) {
            try {
                confirmRedemption({me, QStringLiteral("100003"), false, false, ck, Clock::today(), wrong});
                QFAIL("points spent without the member's password");
            } catch (const TillError& e) {
                QCOMPARE(e.message(), QStringLiteral("会员不存在或密码错误，请重新输入！"));
            }
        }
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='100003'"_s), 100.0);
        QCOMPARE(rows("jxc_dhd"), 0);
        // With the right password the 100 points are spent: 100 − 100 = 0.
        QVERIFY(!confirmRedemption({me, QStringLiteral("100003"), false, false, ck, Clock::today(), u"123456"_s})
                     .docNumber.isEmpty());
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='100003'"_s), 0.0);
    }

    void photoFromFileStoredAndShown()
    {
        TestDb db(TestDb::Demo);
        start();
        MessageLog boxes;
        // A half-transparent 40×50 PNG; the stored photo must come out as JPEG with the same size.
        QImage png(40, 50, QImage::Format_ARGB32);
        png.fill(QColor(200, 30, 30, 128));
        const QString source = db.home() + QStringLiteral("/face.png");
        QVERIFY(png.save(source, "PNG"));
        // Replaces the file dialog with a lambda that returns the PNG path; cleanup() clears it
        // because it refers to this test's local.
        TF_Hygl_Add::setPictureChooser([&] { return source; });
        TF_Hygl_Add d;
        d.show();
        fillForm(d, QStringLiteral("9900003"), 0);
        // Loading from a file puts the path in tpic and shows the preview before anything is
        // saved.
        d.btnRLlClick();
        QCOMPARE(d.tpic->text(), source);
        QVERIFY(!d.Image_Pic->pixmap().isNull());
        QTest::keyClick(&d, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList());
        const QString photo = memberPhotoPath(d.registered().memberSn);
        // The photo is stored under picture/ in the database home as HY plus the member number,
        // with a .jpg name.
        QCOMPARE(photo, db.home() + QStringLiteral("/picture/HY100006.jpg"));
        QCOMPARE(QImageReader(photo).format(), QByteArray("jpeg"));
        QCOMPARE(QImage(photo).size(), QSize(40, 50));
        // No jxc.bmp is left under picture/ after a photo taken from a file.
        QVERIFY(!QFileInfo::exists(db.home() + QStringLiteral("/picture/jxc.bmp")));
        QCOMPARE(memberPhotoForCard(QStringLiteral("9900003")), photo);
        // another extension stores nothing
        QVERIFY(!savePic(source + QStringLiteral(".jpeg"), QStringLiteral("HY1.jpg")));

        // the selling window's member panel shows it
        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        QTRY_VERIFY(w->activated());
        test::whenModal([](QWidget* m) {
            auto* s = qobject_cast<TF_Posxs_SeleHy*>(m);
            QTest::keyClicks(s->tbh, u"9900003"_s);
            QTest::keyClicks(s->tpwd, u"1"_s);
            QTest::keyClick(s, Qt::Key_F5);
        });
        // F2 in the code field opens the member picker that the handler above fills in and
        // confirms.
        QTest::keyClick(w->tbh, Qt::Key_F2);
        QCOMPARE(w->hy_bh->text(), QStringLiteral("9900003"));
        QVERIFY(w->hy_photo->isVisible());
        QVERIFY(!w->hy_photo->pixmap().isNull());
    }

    void noCameraMessage()
    {
        TestDb db(TestDb::Demo);
        start();
        MessageLog boxes;
        // The test machine has no camera: the capture button is disabled, yet a direct call to its
        // handler still shows the message with the system title.
        TF_Spxxgl_Pic pic(QStringLiteral("jxc"));
        pic.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pic));
        QVERIFY(!pic.cameraReady());
        QVERIFY(!pic.btnGet->isEnabled());
        pic.btnGetClick();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("不能拍照，请检查摄像头！")});
        QCOMPARE(boxes.titles, QStringList{QStringLiteral("系统提示")});
        pic.btnSaveClick(); // nothing captured: nothing handed back
        QCOMPARE(pic.picturePath(), QString());

        // Registration's 拍照(&X) on a machine without a camera says so instead of a black view.
        QVERIFY(!TF_Spxxgl_Pic::cameraPresent());
        boxes.clear();
        TF_Hygl_Add add;
        add.show();
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        bool viewOpened = false;
        // The watch is kept so it can be stopped; if no view opens, a still-armed handler would
        // catch a later, unrelated dialog.
        test::ModalWatch watch = test::whenModal<TF_Spxxgl_Pic>([&](TF_Spxxgl_Pic* d) {
            viewOpened = true;
            d->reject();
        });
        add.btnRPzClick(); // a view opened would be up (and closed by the watch) before this returns
        watch.stop();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("不能拍照，请检查摄像头！")});
        QVERIFY(!viewOpened);
    }

    // The recharge receipt from report/hyxf and report/hyxf58, as printed by the recharge dialog.
    void rechargeReceipt_data()
    {
        // One run per receipt width: false prints the 80 mm layout, true the 58 mm layout.
        QTest::addColumn<bool>("narrow");
        QTest::newRow("80 mm") << false;
        QTest::newRow("58 mm") << true;
    }

    void rechargeReceipt()
    {
        QFETCH(bool, narrow);
        TestDb db(TestDb::Demo);
        start();
        MessageLog boxes;
        TF_Hyxf x(QStringLiteral("100003"));
        x.show();
        QVERIFY(QTest::qWaitForWindowExposed(&x));
        QTest::keyClicks(x.tje, u"100"_s);
        QTest::keyClick(x.tje, Qt::Key_Return);
        QTest::keyClick(&x, Qt::Key_F4);
        // Registered after F4 and before F5, so the charge window that F5 opens is the next modal
        // dialog it answers.
        answerCharge(true);
        QTest::keyClick(&x, Qt::Key_F5);
        QCOMPARE(boxes.texts, QStringList());
        const QString number = x.recharged().docNumber;
        QVERIFY(QFileInfo::exists(db.home() + QStringLiteral("/report/hyxf58.html")));
        // Builds the receipt from the stored charge number, separately from the dialog, as a roll
        // page 58 or 80 mm wide.
        const FilledReport report = till::rechargeReceipt(number, narrow);
        QVERIFY(report.page.roll());
        QCOMPARE(report.page.widthMm, narrow ? 58.0 : 80.0);
        const QString pdf = db.home() + QStringLiteral("/hyxf.pdf");
        writeReportPdf(report, pdf);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("会员储值小票")), qPrintable(text));
        QVERIFY2(text.contains(number), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("充值金额：100.00")), qPrintable(text));
        // A recharge of 100 gets a bonus of 5, the same ×1.05 as the opening value.
        QVERIFY2(text.contains(QStringLiteral("赠送金额：5.00")), qPrintable(text));
        // The balance is taken from the dialog's result and formatted to 2 decimals, as the
        // receipt prints it.
        QVERIFY2(text.contains(QStringLiteral("卡内余额：") + fmtNum(x.recharged().balance, 2)), qPrintable(text));
        // the dialog's print box sent it to the printer as well
        QVERIFY(!QDir(printToPdfFolder()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    }

    void redemptionAtThePointsLimit_data()
    {
        // The points value is not the gift's price itself: 100 keeps the price at 100, and any
        // other value sets it to 101, one more than the member's 100.
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("100 of 100") << 100.0 << true;
        QTest::newRow("101 wanted, 100 held") << 99.0 << false;
    }

    void redemptionAtThePointsLimit()
    {
        QFETCH(double, points);
        QFETCH(bool, accepted);
        TestDb db(TestDb::Demo);
        start();
        params().jf_icktype = QStringLiteral("0");
        const QString gift = giftOf100();
        // Price 100 for the accepted case, 101 otherwise, against the member's 100 points set on
        // the next line.
        execSql(u"update jxc_goods set g_zpjf=? where g_sn=?"_s, {points == 100.0 ? 100.0 : 101.0, gift});
        execSql(u"update jxc_hyxx set hy_jf=100 where hy_sn='100003'"_s);
        const QString ck = getFirstValue(u"select ck_sn from jxc_kcsp where g_sn=? and kc_sl>=1 limit 1"_s, {gift});
        // Stock before the redemption; the accepted case must take one unit from it.
        const double stock = num(u"select kc_sl from jxc_kcsp where g_sn=? and ck_sn=?"_s, {gift, ck});
        const RedemptionOwner me{newRedemptionNumber(), kOp, tillId()};
        addGift(me, gift, ck, false);
        RedemptionInput in{me, QStringLiteral("100003"), false, false, ck, Clock::today(), u"123456"_s};
        if (accepted) {
            const RedemptionResult r = confirmRedemption(in);
            QCOMPARE(r.docNumber, me.docNumber);
            QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='100003'"_s), 0.0);
            QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn=? and ck_sn=?"_s, {gift, ck}), stock - 1);
            QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_flag='dh' and gl_djh=?"_s, {r.docNumber}), 1.0);
            // The stored gift row carries an empty dh_till, unlike working lines, which belong to
            // a till.
            QCOMPARE(getFirstValue(u"select dh_till from jxc_dhzp where gl_djh=?"_s, {r.docNumber}), QString());
            // A confirmed redemption leaves no working lines for its owner.
            QCOMPARE(redemptionLines(me).size(), 0);
        } else {
            // Checked once for the exception type and again for its text; the second call is only
            // possible because the first left points, stock and lines unchanged.
            QVERIFY_THROWS_EXCEPTION(TillError, confirmRedemption(in));
            try {
                confirmRedemption(in);
            } catch (const TillError& e) {
                QCOMPARE(e.message(), QStringLiteral("积分不足，不能兑换！"));
            }
            QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='100003'"_s), 100.0);
            QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn=? and ck_sn=?"_s, {gift, ck}), stock);
            QCOMPARE(rows("jxc_dhd"), 0);
            QCOMPARE(redemptionLines(me).size(), 1); // the lines wait to be changed
        }
    }

    void walkInWithoutItsMemberRowIsRefused()
    {
        TestDb db(TestDb::Demo);
        start();
        const QString gift = giftOf100();
        // Price 0 points, so only the walk-in member row can make this redemption fail.
        execSql(u"update jxc_goods set g_zpjf=0 where g_sn=?"_s, {gift});
        const QString ck = getFirstValue(u"select ck_sn from jxc_kcsp where g_sn=? and kc_sl>=1 limit 1"_s, {gift});
        const RedemptionOwner me{newRedemptionNumber(), kOp, tillId()};
        // Empty member number and true in the input are the walk-in case; its refusal names member
        // row 100001.
        addGift(me, gift, ck, true);
        RedemptionInput in{me, QString(), true, false, ck, Clock::today(), QString()};
        // Temporarily moves the 100001 row away; it is restored before the second attempt, which
        // must then succeed.
        execSql(u"update jxc_hyxx set hy_sn='900001' where hy_sn='100001'"_s);
        try {
            confirmRedemption(in);
            QFAIL("a walk-in redemption without its member row was stored");
        } catch (const TillError& e) {
            QCOMPARE(e.message(), QStringLiteral("普通顾客的会员账户（100001）不存在，不能兑换！"));
        }
        QCOMPARE(rows("jxc_dhd"), 0);
        execSql(u"update jxc_hyxx set hy_sn='100001' where hy_sn='900001'"_s);
        QVERIFY(!confirmRedemption(in).docNumber.isEmpty());
        // The stored redemption is booked on member row 100001.
        QCOMPARE(getFirstValue(u"select hy_sn from jxc_dhd"_s), QStringLiteral("100001"));
    }

    // Two tills recharge and redeem for one member at the same moment: each redemption wants 100
    // of the member's 250 points, so only two of four go through; balance and points are exact.
    void twoTillsOneMember()
    {
        TestDb db(TestDb::Demo);
        start();
        params().jf_icktype = QStringLiteral("0");
        const QString gift = giftOf100();
        const QString ck = getFirstValue(u"select ck_sn from jxc_kcsp where g_sn=? and kc_sl>=1 limit 1"_s, {gift});
        // Stock is set to 10 so stock is never the limit; only the points decide the outcome.
        execSql(u"update jxc_kcsp set kc_sl=10,kc_zsl=10 where g_sn=? and ck_sn=?"_s, {gift, ck});
        // 250 points covers two redemptions of 100 but not a third; the balance starts at 0 so the
        // four recharges can be summed exactly.
        execSql(u"update jxc_hyxx set hy_jf=250,hy_zhje=0 where hy_sn='100003'"_s);
        constexpr int kTills = 2, kRounds = 2;
        // Both threads wait here each round after preparing their lines, so their recharges and
        // redemptions overlap in time.
        std::barrier go(kTills);
        std::vector<QStringList> refusals(kTills), faults(kTills);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int t = 0; t < kTills; ++t) {
            // Each thread opens its own database connection and session with its own till id; t is
            // captured by value, so each thread keeps its own index.
            threads.emplace_back(QThread::create([&, t] {
                const QString connection = QStringLiteral("till%1").arg(t);
                Db::openExtra(connection);
                Db::useForThisThread(connection);
                Session own;
                own.curUserName = kOp; // the same operator on both tills
                own.tillId = QStringLiteral("till-%1").arg(t);
                useSessionForThisThread(&own);
                // Each of the two rounds on each till does one recharge of 10 (credited 10.5) and
                // one redemption of the 100-point gift.
                for (int round = 0; round < kRounds; ++round) {
                    try {
                        RechargeInput r;
                        r.memberSn = QStringLiteral("100003");
                        r.amount = 10;
                        r.actual = 10.5;
                        r.tenders.cash = 10;
                        r.operatorName = kOp;
                        RedemptionOwner me{newRedemptionNumber(), kOp, own.tillId};
                        // The document number returned by addGift replaces the one first drawn,
                        // and confirmation and discard use that number.
                        me.docNumber = addGift(me, gift, ck, false).docNumber;
                        go.arrive_and_wait();
                        saveRecharge(r);
                        try {
                            confirmRedemption(
                                {me, QStringLiteral("100003"), false, false, ck, QDate(2026, 12, 11), u"123456"_s});
                        } catch (const TillError& e) {
                            refusals[size_t(t)] << e.message();
                            // A refused redemption's working lines are dropped, so later rounds
                            // start clean and no stray lines are left behind.
                            discardRedemption(me);
                        }
                    } catch (const std::exception& e) {
                        faults[size_t(t)] << QString::fromUtf8(e.what());
                    }
                }
                // Detaches the session and connection from the thread before closing and removing
                // the connection, which must happen in the thread that used it.
                useSessionForThisThread(nullptr);
                Db::useForThisThread(QString());
                QSqlDatabase::database(connection, false).close();
                QSqlDatabase::removeDatabase(connection);
            }));
            threads.back()->start();
        }
        for (auto& th : threads)
            QVERIFY(th->wait(600000));
        QStringList all;
        for (int t = 0; t < kTills; ++t) {
            QCOMPARE(faults[size_t(t)], QStringList());
            all += refusals[size_t(t)];
        }
        // Exactly two refusals: 250 → 150 → 50, and the third and fourth find 50 < 100, whichever
        // till they run on.
        QCOMPARE(all, (QStringList{QStringLiteral("积分不足，不能兑换！"), QStringLiteral("积分不足，不能兑换！")}));
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn='100003'"_s), 50.0);
        // Four recharges of 10.5 credited each: 4 × 10.5 = 42.
        QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_sn='100003'"_s), 4 * 10.5);
        QCOMPARE(rows("jxc_dhd"), 2);
        QCOMPARE(num(u"select count(distinct gl_djh) from jxc_dhd"_s), 2.0);
        // Two gifts left the warehouse: 10 − 2 = 8.
        QCOMPARE(num(u"select kc_sl from jxc_kcsp where g_sn=? and ck_sn=?"_s, {gift, ck}), 8.0);
        QCOMPARE(num(u"select count(*) from jxc_goodslist where gl_flag='dh'"_s), 2.0);
        // No stored gift row is left marked with a till.
        QCOMPARE(num(u"select count(*) from jxc_dhzp where dh_till<>''"_s), 0.0);
    }

    // Gifts an interrupted redemption left as this till's working lines are never added to
    // unasked: the window asks first; No drops them, Yes goes on with them as one line per gift.
    void leftLinesAskedFirst()
    {
        TestDb db(TestDb::Demo);
        start();
        const QString gift = giftOf100();
        const QString ck = getFirstValue(u"select ck_sn from jxc_kcsp where g_sn=? and kc_sl>=1 limit 1"_s, {gift});
        const QString first = newRedemptionNumber();
        // Three lines under one number: this operator on this till, another operator on this till,
        // and this operator on another till; only the first is asked about.
        addGift({first, kOp, tillId()}, gift, ck, false);
        // Another operator's lines on this till, and this operator's on another till, are not asked about.
        addGift({first, QStringLiteral("店长"), tillId()}, gift, ck, false);
        addGift({first, kOp, QStringLiteral("another-till")}, gift, ck, false);

        // The window runs with exec(); the handler fires once the window is up, after any question
        // box, records the rows, the number and the quantity in column 3, then closes it.
        auto openWindow = [&](int* lines, QString* number, double* quantity) {
            TF_Dhzp d;
            test::whenModal<TF_Dhzp>([&](TF_Dhzp* w) {
                *lines = w->Q_Dhzp->rowCount();
                *number = w->gldjh->text();
                *quantity = *lines > 0 ? toNum(w->Q_Dhzp->index(0, 3).data().toString()) : 0;
                w->done(QDialog::Rejected);
            });
            d.exec();
        };
        int lines = -1;
        QString number;
        double quantity = -1;
        {
            MessageLog boxes;
            // No drops this operator's lines on this till; the other two lines remain.
            boxes.answers = {Answer::No};
            openWindow(&lines, &number, &quantity);
            // The question text comes from leftRedemptionQuestion with the document number and 1.
            QCOMPARE(boxes.texts, QStringList{leftRedemptionQuestion({first, 1})});
            QCOMPARE(boxes.titles, QStringList{QStringLiteral("信息提醒")});
        }
        QCOMPARE(lines, 0);
        QCOMPARE(num(u"select count(*) from jxc_dhzp where a_name=? and dh_till=?"_s, {kOp, tillId()}), 0.0);
        QCOMPARE(rows("jxc_dhzp"), 2);

        // Two attempts left lines under two numbers: going on joins them.
        addGift({first, kOp, tillId()}, gift, ck, false);
        const QString second = QStringLiteral("DH26121199999");
        addGift({second, kOp, tillId()}, gift, ck, false);
        {
            MessageLog boxes;
            boxes.answers = {Answer::Yes};
            openWindow(&lines, &number, &quantity);
            QCOMPARE(boxes.texts, QStringList{leftRedemptionQuestion({second, 1})});
        }
        QCOMPARE(lines, 1);
        QCOMPARE(number, second);
        // The joined line holds one unit from each number, 2 in all, and its points add up to 2 ×
        // 100 = 200.
        QCOMPARE(quantity, 2.0);
        QCOMPARE(num(u"select sum(dh_jf) from jxc_dhzp where a_name=? and dh_till=?"_s, {kOp, tillId()}), 200.0);
        // Lines kept by Yes and left again are asked about again by the next window.
        MessageLog boxes;
        boxes.answers = {Answer::Yes};
        openWindow(&lines, &number, &quantity);
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(quantity, 2.0);
    }

    // A gift added, another unit of it, a quantity and a deletion change the one row they touched,
    // also after the lines moved to a new number; the grid then stands as one whole read shows it.
    void giftsChangeOneRow()
    {
        TestDb db(TestDb::Demo);
        start();
        params().jf_icktype = QStringLiteral("0");
        // Answers Yes to every question box the window may show.
        MessageLog boxes(Answer::Yes);
        TF_Dhzp d;
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClicks(d.thybh, u"8800005"_s);
        QTest::keyClick(d.thybh, Qt::Key_Return);
        QCOMPARE(d.hy_name->text(), QStringLiteral("孙丽娟"));
        d.btnGoodsClick();
        // Gifts with at least 2 in stock (column 6) in the window's warehouse, so a second unit
        // and a quantity can be added; column 0 holds the gift code.
        QStringList gifts; // in stock in the window's warehouse
        for (int r = 0; r < d.cxGrid6->rowCount(); ++r)
            if (toNum(d.cxGrid6->item(r, 6)->text()) >= 2)
                gifts << d.cxGrid6->item(r, 0)->text();
        d.btnKhExitClick();
        QVERIFY(gifts.size() >= 2);
        // Opens the picker, selects the row with the given code and confirms, as an operator
        // would.
        const auto pick = [&d](const QString& gift) {
            d.btnGoodsClick();
            for (int r = 0; r < d.cxGrid6->rowCount(); ++r)
                if (d.cxGrid6->item(r, 0)->text() == gift)
                    d.cxGrid6->selectRow(r);
            d.btnKhOKClick();
        };
        // The spies show whether each change touched single rows or reset the whole model.
        QSignalSpy resets(d.Q_Dhzp, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(d.Q_Dhzp, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(d.Q_Dhzp, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(d.Q_Dhzp, &QAbstractItemModel::rowsRemoved);
        // Reloading everything from the database; changedByReadingWhole compares grid and footer
        // before and after it, so an empty result means the row-by-row updates matched a full
        // read.
        const auto readWhole = [&d] { d.openLines(); };

        pick(gifts[0]);
        // Another till stores a redemption under the number shown: the next gift moves the lines.
        const QString first = d.gldjh->text();
        // A stored redemption under the number shown makes that number taken, so the next gift
        // moves the lines to a new number.
        insertRow(u"jxc_dhd"_s, {{u"gl_djh"_s, first}});
        pick(gifts[1]);
        QVERIFY(d.gldjh->text() != first);
        // The first gift again raises its quantity on row 0 through one dataChanged: two inserts,
        // one change, no reset.
        pick(gifts[0]);
        QCOMPARE(boxes.texts, QStringList());
        QCOMPARE(resets.size(), 0);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);
        QCOMPARE(changed[0][1].toModelIndex().row(), 0);
        QCOMPARE(d.Q_Dhzp->value(0, u"dh_sl"_s).toDouble(), 2.0);
        // The warehouse cannot be changed while gift lines exist.
        QVERIFY(!d.comCk->isEnabled());
        QString diff = test::changedByReadingWhole(d.cxGrid, d.cxGridFooter, readWhole);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        resets.clear();
        changed.clear();
        // Sets the quantity of row 1 to 5; only that row is reported changed.
        d.cxGrid->selectRow(1);
        d.btnSlClick();
        d.txsl->setValue(5);
        d.btnOk2Click();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(d.Q_Dhzp->value(1, u"dh_sl"_s).toDouble(), 5.0);
        diff = test::changedByReadingWhole(d.cxGrid, d.cxGridFooter, readWhole);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));

        // Deleting both lines one by one: the warehouse may be chosen again once none is left.
        resets.clear();
        // The database id of row 1, which must become row 0 once row 0 is deleted.
        const qint64 second = d.Q_Dhzp->idOf(1);
        d.cxGrid->selectRow(0);
        d.btnDelClick();
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(d.Q_Dhzp->rowCount(), 1);
        QCOMPARE(d.Q_Dhzp->idOf(0), second);
        QCOMPARE(d.cxGridFooter->text(), QStringLiteral("记录数：1"));
        QVERIFY(!d.comCk->isEnabled());
        diff = test::changedByReadingWhole(d.cxGrid, d.cxGridFooter, readWhole);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        d.btnDelClick();
        QCOMPARE(resets.size(), 1); // the whole read just above
        QCOMPARE(removed.size(), 2);
        QCOMPARE(d.cxGridFooter->text(), QStringLiteral("记录数：0"));
        // With no lines left, the warehouse may be chosen again.
        QVERIFY(d.comCk->isEnabled());
        QCOMPARE(num(u"select count(*) from jxc_dhzp"_s), 0.0);
        d.done(QDialog::Rejected);
    }

    // Register, recharge, select the member with F2, pay by stored value, redeem a gift: all from
    // the selling window's menu and keys.
    void throughTheMenu()
    {
        TestDb db(TestDb::Demo);
        start();
        params().jf_icktype = QStringLiteral("0");
        // Answers No to questions; success messages are still recorded in texts.
        MessageLog boxes(Answer::No);
        auto w = std::make_unique<TF_PosMainForm>();
        w->resize(1200, 800);
        w->show();
        QTRY_VERIFY(w->activated());

        // 增加会员(&T): 200 points (a supervisor allows them), 100 stored
        QString caption;
        // Handlers are nested because each window opens from inside the previous one's exec():
        // registration, then supervisor login, then the charge window that follows authorization.
        test::whenModal([&caption](QWidget* m) {
            auto* d = qobject_cast<TF_Hygl_Add*>(m);
            QVERIFY(d);
            fillForm(*d, QStringLiteral("9900010"), 100, 200);
            test::whenModal<TF_Posxs_Login>([&caption](TF_Posxs_Login* a) {
                caption = a->windowTitle();
                a->comAdmin->setCurrentIndex(a->comAdmin->findText(QStringLiteral("店长")));
                QTest::keyClicks(a->tpwd, u"8888"_s, {}, 60); // as a person types, not a scan
                // the charge window follows the authorization
                test::whenModal<TF_Hygl_Sf>([](TF_Hygl_Sf* sf) { QTest::keyClick(sf, Qt::Key_F5); });
                QTest::keyClick(a->tpwd, Qt::Key_Return, {}, 60);
            });
            QTest::keyClick(d, Qt::Key_F5);
        });
        // Triggers the menu action for adding a member; the handlers above do all the typing.
        w->btnRhyadd->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("会员添加成功！")});
        QCOMPARE(caption, QStringLiteral("会员积分-柜长授权"));
        QCOMPARE(getFirstValue(u"select a_name||':'||log_note from jxc_log order by id desc limit 1"_s),
                 kOp + QStringLiteral(":新会员开户积分：会员9900010，积分200，授权柜长：店长"));
        const QString sn = getFirstValue(u"select hy_sn from jxc_hyxx where hy_bh='9900010'"_s);
        // 100 paid plus the 5 bonus: 105 on the card.
        QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {sn}), 105.0);

        // 会员充值(&U) needs the member on the sale first
        boxes.clear();
        // Without a member on the sale, recharge is refused before any window opens.
        w->btnRhyxf->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("请先选中会员，然后才能充值！")});
        test::whenModal([](QWidget* m) {
            auto* s = qobject_cast<TF_Posxs_SeleHy*>(m);
            QVERIFY(s);
            QTest::keyClicks(s->tbh, u"9900010"_s);
            QTest::keyClicks(s->tpwd, u"1"_s);
            QTest::keyClick(s, Qt::Key_F5);
        });
        QTest::keyClick(w->tbh, Qt::Key_F2);
        QCOMPARE(w->hy_bh->text(), QStringLiteral("9900010"));
        boxes.clear();
        test::whenModal([](QWidget* m) {
            auto* x = qobject_cast<TF_Hyxf*>(m);
            QVERIFY(x);
            QCOMPARE(x->hy_bh->text(), QStringLiteral("9900010"));
            QTest::keyClicks(x->tje, u"100"_s);
            QTest::keyClick(x->tje, Qt::Key_Return);
            // The actual amount shown for 100 entered is 105.
            QCOMPARE(x->tsjje->value(), 105.0);
            answerCharge(true);
            QTest::keyClick(x, Qt::Key_F5);
        });
        w->btnRhyxf->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("会员充值成功！")});
        // The panel shows 105 + 105 = 210 without decimals.
        QCOMPARE(w->hy_zhye->text(), QStringLiteral("210"));
        QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {sn}), 210.0);

        // a sale paid by stored value
        QTest::keyClicks(w->tbh, u"6927268101512"_s);
        QTest::keyClick(w->tbh, Qt::Key_Return);
        bool paid = false;
        double due = 0;
        test::whenModal([&](QWidget* m) {
            auto* fk = qobject_cast<TF_Posxs_Fk*>(m);
            QVERIFY(fk);
            due = toNum(fk->yfje->text());
            // The cash field is emptied and the amount due is typed into the stored-value field,
            // so the whole sale is paid from the card.
            fk->tfkje->clear();
            QTest::keyClicks(fk->tczk, fk->yfje->text());
            QTest::keyClick(fk->focusWidget(), Qt::Key_F5);
            // Read before the window is closed; the window may already be gone if the sale
            // completed.
            paid = fk->saleCompleted();
            if (m->isVisible())
                static_cast<QDialog*>(m)->reject();
        });
        QTest::keyClick(w->tbh, Qt::Key_F5);
        QVERIFY(paid);
        QVERIFY(due > 0);
        // The card balance falls by exactly the amount due, rounded to 2 decimals.
        QCOMPARE(num(u"select hy_zhje from jxc_hyxx where hy_sn=?"_s, {sn}), roundTo(210 - due, 2));

        // 兑换赠品(&S): the member, one gift of 100 points, F5
        const double pointsBefore = num(u"select hy_jf from jxc_hyxx where hy_sn=?"_s, {sn});
        boxes.clear();
        test::whenModal([&](QWidget* m) {
            auto* d = qobject_cast<TF_Dhzp*>(m);
            QVERIFY(d);
            QTest::keyClicks(d->thybh, u"9900010"_s);
            QTest::keyClick(d->thybh, Qt::Key_Return);
            // The member has a password: it is asked before the member is shown.
            QCOMPARE(d->hy_name->text(), QString());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->thymm));
            QTest::keyClicks(d->thymm, u"1"_s);
            QTest::keyClick(d->thymm, Qt::Key_Return);
            QCOMPARE(d->hy_name->text(), QStringLiteral("新会员"));
            QCOMPARE(d->cxGridFooter->text(), QStringLiteral("记录数：0"));
            d->btnGoodsClick();
            for (int r = 0; r < d->cxGrid6->rowCount(); ++r)
                if (d->cxGrid6->item(r, 0)->text() == giftOf100())
                    d->cxGrid6->selectRow(r);
            d->btnKhOKClick();
            QCOMPARE(d->Q_Dhzp->rowCount(), 1);
            QCOMPARE(d->cxGridFooter->text(), QStringLiteral("记录数：1"));
            QTest::keyClick(d, Qt::Key_F5);
            QTest::keyClick(d, Qt::Key_Escape);
        });
        w->N6->trigger();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("赠品兑换成功！")});
        // Exactly 100 points were spent for the one gift.
        QCOMPARE(num(u"select hy_jf from jxc_hyxx where hy_sn=?"_s, {sn}), pointsBefore - 100);
        QCOMPARE(rows("jxc_dhd"), 1);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs the private slots in order,
// calling cleanup() after each one.
QTEST_MAIN(TstMemberWindows)
#include "tst_member_windows.moc"
