// A fresh shop database for one test: SQLite by default, PostgreSQL when TILL_TEST_PG names a server.
#pragma once
#include <QString>
#include <QTemporaryDir>

namespace till {

class TestDb {
  public:
    enum Content { Empty, Demo };
    explicit TestDb(Content content = Empty);
    ~TestDb();
    TestDb(const TestDb&) = delete;
    TestDb& operator=(const TestDb&) = delete;

    // The program folder of this test (TILL_HOME): data/, report/, skinfiles/, picture/, and
    // printed/, where everything sent to the printer lands as PDF files.
    QString home() const { return home_.path(); }
    bool postgres() const { return !pgName_.isEmpty(); }
    // The connection text of this test's database (file path or URI), for a second till.
    QString target() const { return target_; }
    // Logs the given operator in (session values only).
    static void loginAs(const QString& name);

  private:
    QTemporaryDir home_;
    QString pgName_;
    QString target_;
};

// The server URI from TILL_TEST_PG, or empty.
QString testPgServer();

} // namespace till
