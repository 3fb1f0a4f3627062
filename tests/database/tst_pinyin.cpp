// Pinyin initials: the rule for names and the generated table behind it.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "database/pinyin.h"

using namespace till;

class TstPinyin : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void nameInitials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("goods name") << QString::fromUtf8("一次性使用无菌注射器") << "YCXSYWJZSQ";
        QTest::newRow("mixed") << QString::fromUtf8("ABC血压计") << "ABCXYJ";
        QTest::newRow("lower ascii") << QString::fromUtf8("abc 医用棉签-10cm") << "ABC YYMQ-10CM";
        QTest::newRow("range ends") << QString::fromUtf8("一龥") << "YY";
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

    void tableEntries()
    {
        QCOMPARE(initialsOf(QChar(0x4E00)), QString("y"));
        QVERIFY(initialsOf(QChar(0x4E01)).startsWith('d'));
        QCOMPARE(initialsOf(QChar(0x4E03)), QString("q"));
        QVERIFY(initialsOf(QChar(0x4E07)).startsWith('w'));
        QCOMPARE(initialsOf(QChar(0x4E07)), QString("wm")); // wàn, mò
        QCOMPARE(initialsOf(QChar(0x4DFF)), QString());
        QCOMPARE(initialsOf(QChar(0x9FA6)), QString());
        QCOMPARE(initialsOf(QChar('a')), QString());
        // every entry: 0..3 distinct lower-case letters, nearly all ideographs have one
        int blank = 0;
        for (char16_t u = 0x4E00; u <= 0x9FA5; ++u) {
            const QString e = initialsOf(QChar(u));
            QVERIFY(e.size() <= 3);
            for (int i = 0; i < e.size(); ++i) {
                QVERIFY2(e[i] >= 'a' && e[i] <= 'z', qPrintable(e));
                QVERIFY(e.indexOf(e[i]) == i);
            }
            blank += e.isEmpty();
        }
        QVERIFY(blank < 50);
    }

    // The committed table is what the generator makes from the installed Unicode Han database.
    void tableMatchesGenerator()
    {
        const QString src = QString::fromLocal8Bit(qgetenv("TILL_SOURCE_DIR"));
        if (src.isEmpty())
            QSKIP("TILL_SOURCE_DIR not set");
        if (QStandardPaths::findExecutable("python3").isEmpty())
            QSKIP("python3 missing");
        QTemporaryDir dir;
        const QString out = dir.filePath("pinyin_table.cpp");
        QProcess p;
        p.start("python3", {src + "/tools/gen_pinyin.py", "", out});
        QVERIFY(p.waitForFinished(120000));
        if (p.exitCode() != 0 && p.readAllStandardError().contains("not found"))
            QSKIP("Unicode Han database not installed");
        QCOMPARE(p.exitCode(), 0);
        QFile made(out), committed(src + "/src/database/pinyin_table.cpp");
        QVERIFY(made.open(QIODevice::ReadOnly));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        QVERIFY(made.readAll() == committed.readAll());
    }
};

QTEST_GUILESS_MAIN(TstPinyin)
#include "tst_pinyin.moc"
