// The selling window while the shop's server is out of reach: the move to the till's copy with the open basket,
// the status, what is refused, and the hand-over of the waiting sales once the server answers again.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QTimer>
#include <memory>

#include "checkout/offlinesale.h"
#include "core/ui/messages.h"
#include "counter/offlinemode.h"
#include "counter/ui/posmainform.h"
#include "database/dberror.h"
#include "database/tilllog.h"
#include "returns/offlinereturn.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

constexpr int kTickMs = 250;
constexpr qint64 kProbeEveryMs = 5000;
constexpr qint64 kBlocksEveryMs = 5 * 60 * 1000;
// A sale the server refused is tried again after this pause.
constexpr qint64 kRefusedPauseMs = 30 * 1000;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

bool isServerLoss(const std::exception& e)
{
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && db->cause() == DbFailure::ConnectionLost;
}

} // namespace

bool TF_PosMainForm::goOffline()
{
    if (offlinemode::active())
        return true;
    if (!offlinemode::copyAvailable())
        return false;
    // The basket as the window shows it: the server that held it is gone.
    QList<QVariantMap> lines;
    for (int row = 0; row < Q_Posxs->rowCount(); ++row) {
        QVariantMap line;
        for (const QString& name : Q_Posxs->fieldNames())
            line.insert(name, Q_Posxs->value(row, name));
        lines << line;
    }
    QString doc;
    try {
        doc = offlinemode::enter(sale_.operatorName, lines);
    } catch (const std::exception& e) {
        writeTillLog(u"the till cannot sell offline: %1"_s.arg(QString::fromUtf8(e.what())));
        showError(this, e);
        return false;
    }
    serverBack_ = false;
    nextProbeMs_ = nowMs() + kProbeEveryMs;
    showOfflineState();
    if (doc.isEmpty()) {
        try {
            setInitValue();
        } catch (const std::exception& e) {
            showError(this, e);
        }
    } else {
        sale_.docNumber = doc;
        gldjh->setText(doc);
        basketChanged(0);
    }
    showNotice(this, QString::fromUtf8(offlinemode::kMsgWentOffline));
    return true;
}

bool TF_PosMainForm::serverLost(const std::exception& e)
{
    if (!isServerLoss(e) || offlinemode::active())
        return false;
    return goOffline();
}

bool TF_PosMainForm::refusedOffline(const QString& what)
{
    if (!offlinemode::active())
        return false;
    showNotice(this, offlinemode::refusedOfflineText(what));
    tbh->setFocus();
    return true;
}

void TF_PosMainForm::showOfflineState()
{
    if (!offlinemode::active()) {
        offlineState->hide();
        return;
    }
    int waiting = 0;
    try {
        waiting = offlinemode::waitingSales();
    } catch (const std::exception&) {
    }
    offlineState->setText(u"离线  待上传销售单：%1"_s.arg(waiting));
    offlineState->show();
}

void TF_PosMainForm::startServerProbe()
{
    if (probing_)
        return;
    probing_ = true;
    const DbTarget server = Db::target();
    auto answered = std::make_shared<bool>(false);
    QThread* probe = QThread::create([server, answered] { *answered = offlinemode::serverAnswers(server); });
    connect(probe, &QThread::finished, this, [this, answered] {
        probing_ = false;
        serverBack_ = *answered;
        nextProbeMs_ = nowMs() + kProbeEveryMs;
    });
    connect(probe, &QThread::finished, probe, &QObject::deleteLater);
    probeThread_ = probe;
    probe->start();
}

void TF_PosMainForm::startCopyRefresh()
{
    // The copy and the kept numbers are brought up to the server on a thread of their own: the counter
    // never waits for them.
    refreshing_ = true;
    const DbTarget server = Db::target();
    QThread* refresh = QThread::create([server] {
        try {
            writeTillLog(offlinemode::refreshCopyAndNumbers(server));
        } catch (const std::exception& e) {
            writeTillLog(u"refreshing the offline copy: %1"_s.arg(QString::fromUtf8(e.what())));
        }
    });
    connect(refresh, &QThread::finished, this, [this] { refreshing_ = false; });
    connect(refresh, &QThread::finished, refresh, &QObject::deleteLater);
    refreshThread_ = refresh;
    refresh->start();
}

void TF_PosMainForm::offlineTick()
{
    if (!activated_ || ending_)
        return;
    // Whether the till is on a server at all is read once: a till on its own file has nothing to do here.
    if (!onServer_)
        onServer_ = offlinemode::tillOnServer();
    if (!*onServer_)
        return;
    const qint64 now = nowMs();
    if (!offlinemode::active()) {
        // A statement that met the loss anywhere (payment, line edit) leaves the connection broken.
        if (Db::connectionLost() && offlinemode::copyAvailable() && !QApplication::activeModalWidget() &&
            !payKeyGuard) {
            goOffline();
            return;
        }
        if (now >= nextBlocksMs_ && !refreshing_) {
            nextBlocksMs_ = now + kBlocksEveryMs;
            startCopyRefresh();
        }
        return;
    }
    if (!serverBack_) {
        if (now >= nextProbeMs_)
            startServerProbe();
        return;
    }
    // The server answers: one waiting sale per tick, and only while the cashier is not in the middle of
    // something, so the counter never waits for more than one sale's posting.
    const bool busy = QApplication::activeModalWidget() || QApplication::activePopupWidget() || payKeyGuard ||
                      replaying_ || !pendingKeys_.isEmpty() || !tbh->text().isEmpty() || RzPanel_Spsl->isVisible();
    if (busy || now < handOverPausedUntilMs_)
        return;
    if (!offlinemode::openServerConnection()) {
        serverBack_ = false;
        return;
    }
    const HandOverResult r = handOverNextOfflineSale(QString::fromLatin1(kServerConnection), postOfflineReturnOnServer);
    switch (r.kind) {
    case HandOverResult::Posted:
    case HandOverResult::AlreadyPosted:
        writeTillLog(u"offline sale %1 handed over to the server%2"_s.arg(
            r.docNumber, r.conflict.isEmpty() ? QString() : u" with a conflict: "_s + r.conflict.simplified()));
        showOfflineState();
        return;
    case HandOverResult::ServerLost:
        serverBack_ = false;
        offlinemode::closeServerConnection();
        return;
    case HandOverResult::Refused:
        writeTillLog(u"the server refused offline sale %1: %2"_s.arg(r.docNumber, r.error));
        handOverPausedUntilMs_ = now + kRefusedPauseMs;
        return;
    case HandOverResult::NothingWaiting:
        break;
    }
    // Every sale is on the server: the till sells online again once the open sale and the orders held
    // offline are done.
    if (!basketEmpty())
        return;
    try {
        if (offlinemode::heldOrdersInCopy() > 0)
            return;
        offlinemode::leave();
    } catch (const std::exception& e) {
        writeTillLog(u"going online again: %1"_s.arg(QString::fromUtf8(e.what())));
        serverBack_ = false;
        return;
    }
    showOfflineState();
    nextBlocksMs_ = 0;
    try {
        setInitValue();
    } catch (const std::exception& e) {
        showError(this, e);
    }
}

void TF_PosMainForm::stopOfflineWork()
{
    if (offlineTimer_)
        offlineTimer_->stop();
    for (const QPointer<QThread>& t : {probeThread_, refreshThread_})
        if (t && t->isRunning())
            t->wait();
}

void TF_PosMainForm::startOfflineWatch()
{
    offlineState = new QLabel(this);
    offlineState->setStyleSheet(u"color:#c00000;font-weight:bold"_s);
    offlineState->hide();
    offlineTimer_ = new QTimer(this);
    connect(offlineTimer_, &QTimer::timeout, this, &TF_PosMainForm::offlineTick);
    offlineTimer_->start(kTickMs);
}

} // namespace till
