// till-bench-session: one till session timed from the inside, as till-bench's child process. The
// till's own start-up sequence runs on a shop folder (TILL_HOME); the splash's end, the log-in
// window, the log-in and the selling window's first readiness are timed, then scans are typed
// into the entry box as a scanner would, and the resident memory is read. Each scan is timed from
// its Enter to the basket grid painted with the new line (the total and the pole display are set
// before the grid paints), grouped by the lines the basket held; at 20 lines the time from F5 to
// the payment window shown is taken too. The scanned sale is then paid and loaded into the return
// window, whose lines are lowered and deleted one by one from the middle of the list: each from its
// key to the grid painted with the change, grouped by the lines the list held. One line of results
// goes to stdout: "session splash-to-login=<ms> login-to-ready=<ms> scans=<n> scan-median=<ms>
// rss-ready=<kB> rss-scanned=<kB> hwm=<kB> pay-open=<ms> painted <lines>:<median>/<p95> ...
// return-quantity <lines>:<median>/<p95> ... return-delete <lines>:<median>/<p95> ...
// handover-open=<ms> handover-stored=<ms>".
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "checkout/payment.h"
#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/ui/messages.h"
#include "core/ui/tillapplication.h"
#include "counter/ui/posmainform.h"
#include "counter/ui/tillmain.h"
#include "database/db.h"
#include "pos/basketrows.h"
#include "returns/ui/posxs_th.h"
#include "shell/ui/loading.h"
#include "shell/ui/login.h"
#include "shift/ui/posxs_hb.h"
#include "widgets/ui/linesmodel.h"

using namespace till;

namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
// Times by list size: ten from each size on, as "<lines>:<median>/<p95>" each.
class BySize {
  public:
    void add(int lines, double ms)
    {
        for (int size : {5, 20, 100, 200})
            if (lines >= size && lines < size + 10)
                times_[size].push_back(ms);
    }
    QString text()
    {
        QString t;
        for (auto& [size, v] : times_) {
            std::sort(v.begin(), v.end());
            const double p95 = v[std::min(v.size() - 1, size_t(std::ceil(v.size() * 0.95)) - 1)];
            t += QStringLiteral(" %1:%2/%3").arg(size).arg(v[v.size() / 2], 0, 'f', 2).arg(p95, 0, 'f', 2);
        }
        return t;
    }

  private:
    std::map<int, std::vector<double>> times_;
};

qint64 procStatusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Watches the till's windows come and go, and drives them as the cashier would.
class Driver : public QObject {
  public:
    Driver(QString user, QString password, int scans)
        : user_(std::move(user)), password_(std::move(password)), scans_(scans)
    {
        clock_.start();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && form_ && watched == form_->cxGrid2->viewport())
            ++paints_;
        if (event->type() == QEvent::Paint && returns_ && watched == returns_->cxGridView->viewport())
            ++returnPaints_;
        if (event->type() == QEvent::Show && payAsked_ >= 0 && payShown_ < 0)
            if (auto* pay = qobject_cast<TF_Posxs_Fk*>(watched)) {
                payShown_ = clock_.nsecsElapsed();
                QTimer::singleShot(0, pay, [pay] { pay->reject(); });
            }
        if (event->type() == QEvent::Hide && qobject_cast<TF_Loading*>(watched) && splashGone_ < 0)
            splashGone_ = clock_.nsecsElapsed();
        if (event->type() == QEvent::Show) {
            if (auto* login = qobject_cast<TF_Login*>(watched); login && loginShown_ < 0) {
                loginShown_ = clock_.nsecsElapsed();
                QTimer::singleShot(0, login, [this, login] { logIn(login); });
            }
            if (auto* form = qobject_cast<TF_PosMainForm*>(watched); form && !form_) {
                form_ = form;
                QTimer::singleShot(0, form, [this] { whenReady(); });
            }
        }
        return false;
    }

  private:
    // Ready when the window has done the work it queued on showing (its activation: the day's settings,
    // the month rows, a new sale number), not merely when it is on screen.
    void whenReady()
    {
        if (!form_->activated()) {
            QTimer::singleShot(0, form_, [this] { whenReady(); });
            return;
        }
        ready_ = clock_.nsecsElapsed();
        rssReady_ = procStatusKb("VmRSS");
        QTimer::singleShot(0, form_, [this] { scan(); });
    }

    void logIn(TF_Login* login)
    {
        const int at = login->comAdmin->findText(user_);
        login->comAdmin->setCurrentIndex(std::max(0, at));
        login->tpwd->setText(password_);
        loginClicked_ = clock_.nsecsElapsed();
        login->btnOK->click();
    }

    void scan()
    {
        if (codes_.isEmpty()) {
            QSqlQuery q = openSelect(
                QStringLiteral("select distinct a.g_sptm from jxc_goods a,jxc_tkc c where a.g_sn=c.g_sn and c.t_sl>0 "
                               "and a.g_jy=0 and a.g_sptm<>'' and c.t_yxq>? order by a.g_sptm limit ?"),
                {Clock::today().addYears(1).toString(QStringLiteral("yyyy-MM-dd")), scans_});
            while (q.next())
                codes_ << q.value(0).toString();
        }
        std::vector<double> times;
        // Painted scans by the basket's lines before the scan.
        BySize painted;
        for (const QString& code : codes_) {
            const int lines = form_->Q_Posxs->rowCount();
            if (lines == 20 && payAsked_ < 0) {
                payAsked_ = clock_.nsecsElapsed();
                QTest::keyClick(form_->tbh, Qt::Key_F5);
            }
            QTest::keyClicks(form_->tbh, code, Qt::NoModifier, 1);
            const int paintsBefore = paints_;
            QElapsedTimer t;
            t.start();
            QTest::keyClick(form_->tbh, Qt::Key_Return);
            times.push_back(t.nsecsElapsed() / 1e6);
            // Painted: the grid's viewport drew after the line came in.
            while (paints_ == paintsBefore && t.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const double toPaint = t.nsecsElapsed() / 1e6;
            if (form_->Q_Posxs->rowCount() > lines)
                painted.add(lines, toPaint);
        }
        std::sort(times.begin(), times.end());
        const double median = times.empty() ? 0 : times[times.size() / 2];
        const qint64 rssScanned = procStatusKb("VmRSS");
        const QString returned = returnLines();
        const QString handedOver = handover();
        std::printf("session splash-to-login=%.1f login-to-ready=%.1f scans=%zu scan-median=%.2f rss-ready=%lld "
                    "rss-scanned=%lld hwm=%lld pay-open=%.2f painted%s%s%s\n",
                    (loginShown_ - splashGone_) / 1e6, (ready_ - loginClicked_) / 1e6, times.size(), median, rssReady_,
                    rssScanned, procStatusKb("VmHWM"), payShown_ >= 0 ? (payShown_ - payAsked_) / 1e6 : -1.0,
                    qPrintable(painted.text()), qPrintable(returned), qPrintable(handedOver));
        std::fflush(stdout);
        // The bench works on a copy of the shop: the sale and its return stay in it, and the till's close
        // (a backup of the whole copy with its check: minutes on the chain shop) is not what is measured.
        std::_Exit(0);
    }

    // The scanned basket paid in cash, then its lines in the return window: a middle line's quantity
    // confirmed (F7) and the line deleted (F3), each timed to the grid painted, until 4 lines are
    // left. Answers " return-quantity ... return-delete ...", or the failure.
    QString returnLines()
    {
        PaidSale paid;
        paid.docNumber = form_->documentNumber();
        paid.operatorName = form_->openSale().operatorName;
        paid.salespersonSn = form_->salespersonKey();
        paid.warehouseSn = form_->warehouseKey();
        paid.tenders[Tender::Cash] = roundTo(basketSum(paid.docNumber, paid.operatorName), 0) + 100;
        QString sale;
        try {
            sale = savePaidSale(paid).docNumber;
        } catch (const std::exception& e) {
            return QStringLiteral(" return-failed(%1)").arg(QString::fromUtf8(e.what()).simplified());
        }
        setMessageHook([](const QString&, const QString&) { return Answer::Yes; });
        TF_Posxs_Th window(form_);
        returns_ = &window;
        window.show();
        QCoreApplication::processEvents();
        window.txsdh->setText(sale);
        QTest::keyClick(window.txsdh, Qt::Key_Return);
        const auto timedToPaint = [this](const std::function<void()>& act) {
            QCoreApplication::processEvents(); // what the choice of the line painted goes first
            const int before = returnPaints_;
            QElapsedTimer t;
            t.start();
            act();
            while (returnPaints_ == before && t.elapsed() < 2000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return t.nsecsElapsed() / 1e6;
        };
        BySize quantity, deleted;
        LinesModel* lines = window.Q_Posth;
        while (lines->rowCount() >= 5) {
            const int count = lines->rowCount();
            window.cxGridView->setCurrentIndex(lines->index(count / 2, 0));
            QTest::keyClick(window.cxGridView, Qt::Key_F4);
            const double lowered = timedToPaint([&window] { QTest::keyClick(window.txsl, Qt::Key_F7); });
            const double gone = timedToPaint([&window] { QTest::keyClick(window.cxGridView, Qt::Key_F3); });
            if (lines->rowCount() != count - 1 || lowered >= 2000 || gone >= 2000)
                return QStringLiteral(" return-failed(a line was not changed or not painted)");
            quantity.add(count, lowered);
            deleted.add(count, gone);
        }
        window.done(QDialog::Rejected);
        returns_ = nullptr;
        setMessageHook({});
        return QStringLiteral(" return-quantity") + quantity.text() + QStringLiteral(" return-delete") + deleted.text();
    }

    // The cashier's handover: the window opened with the shift's figures, then its confirming key
    // (the question answered Yes, no receipt) to the handover stored. Answers
    // " handover-open=<ms> handover-stored=<ms>", or the failure.
    QString handover()
    {
        setMessageHook([](const QString&, const QString&) { return Answer::Yes; });
        QElapsedTimer t;
        t.start();
        TF_Posxs_Hb window(form_->shiftStart, form_);
        window.show();
        QCoreApplication::processEvents();
        const double opened = t.nsecsElapsed() / 1e6;
        window.chkPrin->setChecked(false);
        QCoreApplication::processEvents();
        t.restart();
        QTest::mouseClick(window.btnOK, Qt::LeftButton);
        const double stored = t.nsecsElapsed() / 1e6;
        setMessageHook({});
        if (window.storedId() == 0)
            return QStringLiteral(" handover-failed");
        return QStringLiteral(" handover-open=%1 handover-stored=%2").arg(opened, 0, 'f', 1).arg(stored, 0, 'f', 1);
    }

    QString user_, password_;
    int scans_;
    QElapsedTimer clock_;
    qint64 splashGone_ = -1, loginShown_ = -1, loginClicked_ = -1, ready_ = -1;
    qint64 rssReady_ = -1;
    qint64 payAsked_ = -1, payShown_ = -1;
    int paints_ = 0, returnPaints_ = 0;
    TF_PosMainForm* form_ = nullptr;
    TF_Posxs_Th* returns_ = nullptr;
    QStringList codes_;
};

} // namespace

int main(int argc, char** argv)
{
    TillApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: till-bench-session <operator> <password> <scans>  (TILL_HOME: the till folder)\n");
        return 2;
    }
    // The splash shows its three steps at the till's own pace: the shop file is checked while it is
    // up, so what is timed after it is what a cashier waits for beyond the splash.
    Driver driver(args.at(1), args.at(2), args.at(3).toInt());
    app.installEventFilter(&driver);
    try {
        return runTill(app, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "till-bench-session: %s\n", e.what());
        return 1;
    }
}
