// Operators, message capture and modal-dialog driving shared by the shell tests.
#pragma once
#include <QApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

#include "database/db.h"
#include "messagelog.h"

namespace till::test {

inline QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// One jxc_admin row; `password` is stored as given (NULL with nullText()).
inline void addOperator(const QString& name, const QString& sn, const QVariant& password, int jyt = 0, int pos = 0,
                        const QString& role = QStringLiteral("100002"))
{
    insertRow(QStringLiteral("jxc_admin"), {{QStringLiteral("a_name"), name},
                                            {QStringLiteral("a_sn"), sn},
                                            {QStringLiteral("r_sn"), role},
                                            {QStringLiteral("a_pwd"), password},
                                            {QStringLiteral("a_jyt"), jyt},
                                            {QStringLiteral("a_pos"), pos}});
}

// Types text key by key, Chinese characters included (as an input method delivers them).
inline void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Runs `fn` on the modal dialog of type T once it is up (for dialogs opened with exec()). A
// dialog that never comes up stops the watch after `timeoutMs`, so that it cannot act on a
// later test's dialog.
template <typename T> void whenModal(std::function<void(T*)> fn, int timeoutMs = 10000)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, [poll, fn, since, timeoutMs] {
        auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool up = dlg && dlg->isVisible();
        if (!up && !since->hasExpired(timeoutMs))
            return;
        poll->stop();
        poll->deleteLater();
        if (up)
            fn(dlg);
        else
            qWarning("no %s came up", T::staticMetaObject.className());
    });
    poll->start();
}

} // namespace till::test
