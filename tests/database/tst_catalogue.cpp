// The catalogue as glossary: every table and column says what it holds.
#include <QtTest>

#include "database/catalogue.h"

using namespace till;

class TstCatalogue : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void everyNameHasAMeaning()
    {
        QStringList missing;
        // A meaning counts as missing when the pointer is null or the text is only whitespace, so
        // a meaning made of spaces fails the same way as an absent one.
        const auto isBlank = [](const char* text) { return !text || QString::fromUtf8(text).trimmed().isEmpty(); };
        for (const TableDef& t : catalogueTables()) {
            const QString table = QString::fromUtf8(t.name);
            if (isBlank(t.meaning))
                missing << table;
            for (const ColumnDef& c : t.columns)
                if (isBlank(c.meaning))
                    missing << table + QLatin1Char('.') + QString::fromUtf8(c.name);
        }
        // Without this check an empty catalogue would pass the loop with nothing to report; on
        // failure the message names every table and table.column that has no meaning.
        QVERIFY(!catalogueTables().empty());
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no meaning: ") + missing.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
