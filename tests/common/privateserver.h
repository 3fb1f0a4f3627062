// A PostgreSQL server of one test alone: stopped and started again under a running till without
// disturbing the suites that share the common test server.
#pragma once
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include "database/db.h"

namespace till {

// The server asks for a password.
class PrivateServer {
  public:
    // Answers false, starting nothing, when the script under TILL_SOURCE_DIR or an installed
    // PostgreSQL is missing, so a test can skip. The port comes from the process id: pid 123456
    // gives 55000 + 3456 = 58456. running_ is set only after the script has started the server and
    // reported its URI.
    bool start()
    {
        script_ = QString::fromLocal8Bit(qgetenv("TILL_SOURCE_DIR")) + QStringLiteral("/scripts/pg-test-server");
        if (!QFile::exists(script_) || QDir(QStringLiteral("/usr/lib/postgresql")).isEmpty())
            return false;
        port_ = 55000 + int(QCoreApplication::applicationPid() % 5000);
        if (!call(QStringLiteral("start")))
            return false;
        QProcess uri;
        uri.setProcessEnvironment(env());
        uri.start(script_, {QStringLiteral("uri")});
        uri.waitForFinished();
        base_ = DbTarget::parse(QString::fromUtf8(uri.readAllStandardOutput()).trimmed());
        running_ = true;
        return true;
    }
    // Stops the server only when start succeeded.
    ~PrivateServer()
    {
        if (running_)
            call(QStringLiteral("stop"));
    }
    bool halt() { return call(QStringLiteral("halt")); }
    bool resume() { return call(QStringLiteral("resume")); }
    bool running() const { return running_; }
    // The password is replaced only when one is given: a null string keeps the base's, while an
    // empty non-null one clears it.
    DbTarget target(const QString& database, const QString& password = QString()) const
    {
        DbTarget t = base_;
        t.database = database;
        if (!password.isNull())
            t.password = password;
        return t;
    }

  private:
    QProcessEnvironment env() const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("TILL_PG_PORT"), QString::number(port_));
        e.insert(QStringLiteral("TILL_PG_PASSWORD"), QStringLiteral("till-secret"));
        return e;
    }
    // Every script call carries the port and password from env(). A run longer than two minutes, a
    // crash or a nonzero exit answers false.
    bool call(const QString& what) const
    {
        QProcess p;
        p.setProcessEnvironment(env());
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(script_, {what});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString script_;
    int port_ = 0;
    DbTarget base_;
    bool running_ = false;
};

} // namespace till
