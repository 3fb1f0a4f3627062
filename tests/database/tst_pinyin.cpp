// Pinyin initials: the rule for names and the generated table behind it.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "database/pinyin.h"

using namespace Qt::StringLiterals;

using namespace till;

class TstPinyin : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // Ideographs from U+4E00 to U+9FA5 become their upper-case initial, and ASCII letters are
    // upper-cased. Fullwidth letters, circled digits, accented letters, punctuation and digits are
    // kept as they are. Characters outside that range, such as U+3007, U+3400 and U+20000, are
    // kept too, and so is an ideograph whose table entry is empty.
    void nameInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("goods name") << QString::fromUtf8("一次性使用无菌注射器") << u"YCXSYWJZSQ"_s;
        QTest::newRow("mixed") << QString::fromUtf8("ABC血压计") << u"ABCXYJ"_s;
        QTest::newRow("lower ascii") << QString::fromUtf8("abc 医用棉签-10cm") << u"ABC YYMQ-10CM"_s;
        QTest::newRow("range ends") << QString::fromUtf8("一龥") << u"YY"_s;
        QTest::newRow("non-CJK kept") << QString::fromUtf8("Ｘ光片①é") << QString::fromUtf8("ＸGP①é");
        QTest::newRow("outside table") << QString::fromUtf8("〇𠀀㐀") << QString::fromUtf8("〇𠀀㐀");
        QTest::newRow("no reading kept") << QString::fromUtf8("兙药") << QString::fromUtf8("兙Y");
        QTest::newRow("empty") << QString() << QString();
    }
    void nameInitials()
    {
        QFETCH(QString, name);
        QTEST(till::nameInitials(name), "initials");
    }

    // initialsOf gives lower-case letters taken straight from the table. The range ends are
    // checked one step outside, at U+4DFF and U+9FA6, and ASCII input gives empty.
    void tableEntries()
    {
        QCOMPARE(initialsOf(QChar(0x4E00)), QString(u"y"_s));
        QVERIFY(initialsOf(QChar(0x4E01)).startsWith(u'd'));
        QCOMPARE(initialsOf(QChar(0x4E03)), QString(u"q"_s));
        QVERIFY(initialsOf(QChar(0x4E07)).startsWith(u'w'));
        QCOMPARE(initialsOf(QChar(0x4E07)), QString(u"wm"_s)); // wàn, mò
        QCOMPARE(initialsOf(QChar(0x4DFF)), QString());
        QCOMPARE(initialsOf(QChar(0x9FA6)), QString());
        QCOMPARE(initialsOf(QChar(u'a')), QString());
        // every entry: 0..3 distinct lower-case letters, nearly all ideographs have one
        int blank = 0;
        // This covers all 20902 code points of the range, and 0x9FA5 fits in char16_t, so the loop
        // ends without wrapping.
        for (char16_t u = 0x4E00; u <= 0x9FA5; ++u) {
            const QString e = initialsOf(QChar(u));
            QVERIFY(e.size() <= 3);
            for (int i = 0; i < e.size(); ++i) {
                QVERIFY2(e[i] >= u'a' && e[i] <= u'z', qPrintable(e));
                // The first index of each letter must be its own index, so no letter appears twice
                // in an entry.
                QVERIFY(e.indexOf(e[i]) == i);
            }
            blank += e.isEmpty();
        }
        // Fewer than 50 blank entries out of 20902 means nearly every ideograph has at least one
        // initial.
        QVERIFY(blank < 50);
    }

    // The committed table is what the generator makes from the installed Unicode Han database.
    void tableMatchesGenerator()
    {
        const QString src = QString::fromLocal8Bit(qgetenv("TILL_SOURCE_DIR"));
        // Skips rather than fails, because the source tree and the generator are only reachable
        // when the build passes their location in.
        if (src.isEmpty())
            QSKIP("TILL_SOURCE_DIR not set");
        if (QStandardPaths::findExecutable(u"python3"_s).isEmpty())
            QSKIP("python3 missing");
        QTemporaryDir dir;
        const QString out = dir.filePath(u"pinyin_table.cpp"_s);
        QProcess p;
        // The generator takes an empty second argument and writes its table to a temporary path,
        // so the file in the source tree is never touched.
        p.start(u"python3"_s, {src + u"/tools/gen_pinyin.py"_s, u""_s, out});
        QVERIFY(p.waitForFinished(120000));
        // A failure that mentions "not found" on stderr is read as the Han database being absent
        // and skips. Any other failure reaches the exit-code check below.
        if (p.exitCode() != 0 && p.readAllStandardError().contains("not found"))
            QSKIP("Unicode Han database not installed");
        QCOMPARE(p.exitCode(), 0);
        QFile made(out), committed(src + u"/src/database/pinyin_table.cpp"_s);
        QVERIFY(made.open(QIODevice::ReadOnly));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        // The comparison is byte for byte, so any change in formatting or ordering of the
        // generated table fails the test.
        QVERIFY(made.readAll() == committed.readAll());
    }
};

QTEST_GUILESS_MAIN(TstPinyin)
#include "tst_pinyin.moc"
