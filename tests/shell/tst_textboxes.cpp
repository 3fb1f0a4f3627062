// Typed and pasted text: control characters taken out of every box and every stored member field; box lengths.
#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>
#include <memory>

#include "checkout/ui/posprinset.h"
#include "core/cleantext.h"
#include "core/session.h"
#include "core/ui/tillapplication.h"
#include "database/catalogue.h"
#include "database/db.h"
#include "fixture.h"
#include "members/registration.h"
#include "members/ui/dhzp.h"
#include "members/ui/hygl_add.h"
#include "members/ui/hyxf.h"
#include "members/ui/posxs_selehy.h"
#include "pos/ui/posxs_jg.h"
#include "returns/ui/posxs_th.h"
#include "returns/ui/posxs_thimport.h"
#include "shell/ui/login.h"
#include "shell/ui/posxs_login.h"
#include "shell/ui/pwdmodi.h"
#include "shell/ui/xtsd.h"
#include "shift/ui/posxs_hb.h"
#include "testdb.h"
#include "widgets/ui/moneyedit.h"

using namespace Qt::StringLiterals;

using namespace till;
using namespace till::test;

namespace {

// ESC p NUL ? ? is the drawer pulse; BEL rings, GS V cuts the paper; RLO prints backwards.
const QString kDirt = u"\x1bp\x00??\x07\x1dV\x01\u202e\u0085\u2066"_s;

// Sends Ctrl+V to the focused box instead of calling setText, so the text goes through the same
// typed-input path a cashier's paste takes; setText is left alone, as the end of
// pastedControlCharactersAreTakenOut shows.
void paste(QLineEdit* box, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

// Checks cleanText on its own first, then what reaches widgets through a paste, what the member
// registration stores, and how long each box may grow; each widget case builds its own TestDb.
class TstTextBoxes : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Each row pairs a typed text with what cleanText keeps; a row where the two differ is also
    // one where hasControlChars must answer true.
    void cleanText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << u"陈晓梅 8800001"_s << u"陈晓梅 8800001"_s;
        // The literal is split after each escape because \x takes every hex digit that follows:
        // "\x01b" would read as the single character 0x1b, not 0x01 then 'b'.
        QTest::newRow("C0 with NUL") << u"a\x01"
                                        "b\x07"
                                        "c\x00"
                                        "d\x1f"
                                        "e"_s
                                     << u"abcde"_s;
        QTest::newRow("drawer pulse") << u"备注\x1bp\x00??"_s << u"备注p??"_s;
        QTest::newRow("DEL and C1") << u"x\x7f"
                                       "y\u0085\u009b"
                                       "z"_s
                                    << u"xyz"_s;
        // Tab, CR, LF and the Unicode line and paragraph separators count as control characters
        // too, so a pasted multi-line text becomes one run: abcde.
        QTest::newRow("line breaks and tab") << u"a\tb\r\nc\u2028d\u2029e"_s << u"abcde"_s;
        QTest::newRow("bidi") << u"\u202eevil\u202c \u2066iso\u2069 \u200fm\u200e \u061c"_s << u"evil iso m "_s;
        QTest::newRow("byte order mark") << u"\ufeffbom\ufffb"_s << u"bom"_s;
        // Emoji and CJK extension characters are stored as surrogate pairs; a whole pair is kept,
        // while a lone high or low surrogate, as in the next row, is removed.
        QTest::newRow("outside the basic plane kept") << u"药😀𠀀"_s << u"药😀𠀀"_s;
        QTest::newRow("broken surrogates") << QString(QChar(0xd800)) + u"x"_s + QChar(0xdc00) << u"x"_s;
        QTest::newRow("full-width and symbols kept") << u"（ＡＢ）￥‘’—…"_s << u"（ＡＢ）￥‘’—…"_s;
    }
    void cleanText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(till::cleanText(typed), kept);
        // Ties the two functions together: hasControlChars is true exactly for the rows where
        // cleaning changed the text.
        QCOMPARE(hasControlChars(typed), typed != kept);
    }

    // Every box of the till, whichever dialog made it: pasted dirt is gone before anything reads it.
    void pastedControlCharactersAreTakenOut()
    {
        TestDb db;
        TestDb::loginAs(u"收银员"_s);
        TF_Hygl_Add dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        paste(dlg.hy_note, u"老顾客"_s + kDirt + u"末"_s);
        QCOMPARE(dlg.hy_note->text(), u"老顾客p??V末"_s);
        QCOMPARE(dlg.hy_note->cursorPosition(), int(dlg.hy_note->text().size()));
        // In the middle of a text the cursor stays where the paste ended.
        dlg.hy_name->setText(u"张三"_s);
        dlg.hy_name->setCursorPosition(1);
        // The pasted text is two characters, but only 小 is kept, so the cursor moves one place,
        // from 1 to 2.
        paste(dlg.hy_name, u"\u202e小"_s);
        QCOMPARE(dlg.hy_name->text(), u"张小三"_s);
        QCOMPARE(dlg.hy_name->cursorPosition(), 2);

        // A box made anywhere, an editable list's box too.
        QWidget w;
        // A bare QLineEdit and an editable combo's inner box, made outside any till dialog, are
        // cleaned too; the cleaning is not tied to the dialog classes.
        auto* plain = new QLineEdit(&w);
        auto* combo = new QComboBox(&w);
        combo->setEditable(true);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        paste(plain, kDirt);
        QCOMPARE(plain->text(), u"p??V"_s);
        paste(combo->lineEdit(), u"甲"_s + kDirt);
        QCOMPARE(combo->currentText(), u"甲p??V"_s);
        // The program's own texts are its business.
        plain->setText(u"a\tb"_s);
        QCOMPARE(plain->text(), u"a\tb"_s);
    }

    // The registration stores clean texts even when handed dirt directly.
    void storedMemberFieldsAreClean()
    {
        TestDb db;
        TestDb::loginAs(u"收银员"_s);
        memberLevel(u"1"_s, u"普通会员"_s, 1);
        RegistrationForm f;
        // The form is filled directly, with no box in between, so registerMember itself must clean
        // each field; the stored values then show ? turned into ？ by sqlSafeInput.
        f.cardNumber = u"8800"_s + kDirt;
        f.name = u"王\u202e五"_s;
        // Split for the same reason as above: "\x0034" would be a single character.
        f.password = f.passwordAgain = u"12\x00"
                                       "34"_s;
        f.autoLevel = false;
        f.levelSn = u"1"_s;
        f.address = u"中山路\r\n1号"_s + kDirt;
        f.note = kDirt + u"VIP"_s;
        f.mobile = u"139\x07"
                   "00000000"_s;
        registerMember(f, ChargeTenders{}, u"收银员"_s);
        const TextRows rows =
            selectRows(u"select hy_bh,hy_name,hy_mm,hy_address,hy_note,hy_mobile,hy_jm from jxc_hyxx"_s);
        QCOMPARE(rows.size(), 1);
        const TextRow& r = rows.first();
        QCOMPARE(r.value(u"hy_bh"_s), u"8800p？？V"_s); // then through sqlSafeInput, as registration does
        QCOMPARE(r.value(u"hy_name"_s), u"王五"_s);
        QCOMPARE(r.value(u"hy_mm"_s), u"1234"_s);
        QCOMPARE(r.value(u"hy_address"_s), u"中山路1号p？？V"_s);
        QCOMPARE(r.value(u"hy_note"_s), u"p？？VVIP"_s);
        QCOMPARE(r.value(u"hy_mobile"_s), u"13900000000"_s);
        // Checks every selected column, hy_jm as well, not just the fields given dirt.
        for (const QString& v : r)
            QVERIFY2(!hasControlChars(v), qPrintable(v));
    }

    // Each box takes no more than its column holds; search boxes are long enough to say a
    // search is too long instead of cutting it.
    void boxesFitTheirColumns()
    {
        TestDb db;
        TF_Hygl_Add add;
        // The limit comes from the column's width as textWidth reads it, and the next line pins
        // that width at 32.
        QCOMPARE(add.hy_bh->maxLength(), textWidth(u"jxc_hyxx"_s, u"hy_bh"_s));
        QCOMPARE(add.hy_bh->maxLength(), 32);
        QCOMPARE(add.hy_name->maxLength(), 32);
        QCOMPARE(add.hy_mm->maxLength(), 16);
        QCOMPARE(add.hy_mm1->maxLength(), 16);
        QCOMPARE(add.hy_mobile->maxLength(), 16);
        QCOMPARE(add.hy_address->maxLength(), 64);
        QCOMPARE(add.hy_note->maxLength(), 64);
        TF_PosPrinSet printer;
        QCOMPARE(printer.pp_bt1->maxLength(), textWidth(u"jxc_posprint"_s, u"pp_bt1"_s));
        QCOMPARE(printer.rawAddress->maxLength(), 128);
        TF_PwdModi pwd;
        for (QLineEdit* e : {pwd.tOldPwd, pwd.tnewpwd, pwd.tnewpwd2})
            QCOMPARE(e->maxLength(), textWidth(u"jxc_admin"_s, u"a_pwd"_s));

        // No free-text box of any dialog is left without a length.
        std::vector<std::unique_ptr<QWidget>> dialogs;
        dialogs.emplace_back(new TF_Login);
        dialogs.emplace_back(TF_Posxs_Login::instance(nullptr));
        dialogs.emplace_back(new TF_Xtsd);
        dialogs.emplace_back(new TF_PwdModi);
        dialogs.emplace_back(new TF_Posxs_SeleHy(u"XS1"_s, u"01"_s));
        dialogs.emplace_back(new TF_Hygl_Add);
        dialogs.emplace_back(new TF_PosPrinSet);
        dialogs.emplace_back(new TF_Posxs_Hb(u"2026-12-11 08:00:00"_s));
        dialogs.emplace_back(new TF_Hyxf(u"M1"_s));
        dialogs.emplace_back(new TF_Dhzp);
        dialogs.emplace_back(new TF_Posxs_Jg);
        dialogs.emplace_back(new TF_Posxs_Th);
        dialogs.emplace_back(new TF_Posxs_ThImport);
        QStringList unbounded;
        for (const auto& d : dialogs)
            for (QLineEdit* e : d->findChildren<QLineEdit*>()) {
                // Boxes inside spin boxes, MoneyEdit boxes and boxes with a validator already
                // restrict their input, so they are not asked for a length.
                const bool numberBox = qobject_cast<QAbstractSpinBox*>(e->parent()) || qobject_cast<MoneyEdit*>(e) ||
                                       e->validator() != nullptr;
                // 32767 is QLineEdit's default maxLength, so a writable box still at it was never
                // given one.
                if (!e->isReadOnly() && !numberBox && e->maxLength() == 32767)
                    unbounded << QLatin1String(d->metaObject()->className()) + u"."_s + e->objectName();
            }
        QVERIFY2(unbounded.isEmpty(), qPrintable(unbounded.join(u", "_s)));
    }
};

// Builds a TillApplication rather than using the test main macro, so the boxes are made under the
// program's own application object.
int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    TstTextBoxes t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_textboxes.moc"
