// The suites' shared fixture: shop rows (parameters, operators, warehouses, goods, batches, stock, members) and
// acting on the next modal dialog.
#pragma once
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <type_traits>

#include "core/clock.h"
#include "core/session.h"
#include "core/ui/boxkeys.h"
#include "database/db.h"
#include "database/params.h"
#include "messagelog.h"

namespace till::test {

using namespace Qt::StringLiterals;

// ---- modal dialogs ------------------------------------------------------------------------

// One watch for a modal dialog; stop() ends it if it has not acted yet.
class ModalWatch {
  public:
    explicit ModalWatch(QTimer* poll = nullptr) : poll_(poll) {}
    void stop()
    {
        if (poll_) {
            poll_->stop();
            poll_->deleteLater();
        }
    }

  private:
    QPointer<QTimer> poll_;
};

// Runs `act` on the next modal dialog or box of type T (any modal window with the default) once it is up
// and active, from inside its exec(). A dialog that never comes up ends the watch after
// `timeoutMs` with a warning, so that it cannot act on a later test's dialog.
template <typename T = QWidget>
ModalWatch whenModal(std::type_identity_t<std::function<void(T*)>> act, int timeoutMs = 10000)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    QObject::connect(poll, &QTimer::timeout, [poll, act, since, timeoutMs] {
        // The till's own boxes are modal by its rule, not the toolkit's: the one on top comes first.
        QWidget* top = till::openBox();
        if (!top)
            top = QApplication::activeModalWidget();
        auto* dlg = qobject_cast<T*>(top);
        const bool up = dlg && dlg->isVisible();
        if (!up && !since->hasExpired(timeoutMs))
            return;
        poll->stop();
        poll->deleteLater();
        if (!up) {
            qWarning("no modal %s came up", T::staticMetaObject.className());
            return;
        }
        if (!QTest::qWaitForWindowActive(dlg))
            qWarning("modal %s never became active", T::staticMetaObject.className());
        act(dlg);
    });
    poll->start();
    return ModalWatch(poll);
}

// whenModal() for one scope: the watch ends with the scope, so a dialog that did not open
// inside it is never acted on later.
class OnModal {
  public:
    explicit OnModal(std::function<void(QWidget*)> act) : watch_(whenModal<QWidget>(std::move(act))) {}
    ~OnModal() { watch_.stop(); }
    OnModal(const OnModal&) = delete;
    OnModal& operator=(const OnModal&) = delete;

  private:
    ModalWatch watch_;
};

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

// ---- the shop -------------------------------------------------------------------------------

// `base` with the columns of `more` added or replaced.
inline QVariantMap withColumns(QVariantMap base, const QVariantMap& more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// A text column's NULL, for rows that must hold one.
inline QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

// Parameters as a fresh load leaves them on an empty parameter row.
inline void resetParams()
{
    params() = SystemParams{};
    params().cs_jews = u"2"_s;
    params().cs_zdzk = u"0"_s;
    params().cs_xsws = 2;
    params().cs_cbjs = 2;
}

inline void login(const QString& name)
{
    session().curUserName = name;
    session().curUserSn = name;
}

// The clock stands still at `moment` ("yyyy-MM-dd HH:mm:ss").
inline void at(const QString& moment)
{
    Clock::setFixed(QDateTime::fromString(moment, u"yyyy-MM-dd HH:mm:ss"_s));
}

// One jxc_admin row; `password` is stored as given (NULL with nullText()).
inline void addOperator(const QString& name, const QString& sn, const QVariant& password, int jyt = 0, int pos = 0,
                        const QString& role = u"100002"_s)
{
    insertRow(u"jxc_admin"_s, {{u"a_name"_s, name},
                               {u"a_sn"_s, sn},
                               {u"r_sn"_s, role},
                               {u"a_pwd"_s, password},
                               {u"a_jyt"_s, jyt},
                               {u"a_pos"_s, pos}});
}

inline void warehouse(const QString& sn, const QString& name, int pos = 0)
{
    insertRow(u"jxc_ckxx"_s, {{u"ck_sn"_s, sn}, {u"ck_name"_s, name}, {u"ck_pos"_s, pos}});
}

// A salesperson who sells (u_xs), is in use and has no commission rate.
inline void salesperson(const QString& sn, const QString& name)
{
    insertRow(u"jxc_user"_s, {{u"u_sn"_s, sn}, {u"u_name"_s, name}, {u"u_xs"_s, 1}, {u"u_jy"_s, 0}, {u"u_xspl"_s, 0}});
}

// The default customer of retail sales, "100001"; `more` adds columns.
inline void retailCustomer(const QVariantMap& more = {})
{
    insertRow(u"jxc_khxx"_s,
              withColumns(
                  {{u"kh_sn"_s, u"100001"_s}, {u"kh_name"_s, u"零售客户"_s}, {u"kh_default"_s, 1}, {u"kh_forbid"_s, 0}},
                  more));
}

// A goods row in use, unit "盒", no special price; `more` overrides or adds columns.
inline void goods(const QString& sn, const QString& name, const QString& barcode, double price,
                  const QVariantMap& more = {})
{
    insertRow(u"jxc_goods"_s, withColumns({{u"g_sn"_s, sn},
                                           {u"g_name"_s, name},
                                           {u"g_sptm"_s, barcode},
                                           {u"g_sj"_s, price},
                                           {u"g_lsj"_s, price},
                                           {u"dw_name"_s, u"盒"_s},
                                           {u"g_jy"_s, 0},
                                           {u"g_dzll"_s, 1.0},
                                           {u"g_hyrdz"_s, 0},
                                           {u"g_tjsp"_s, 0},
                                           {u"g_tjqx"_s, 0},
                                           {u"g_gdcbj"_s, 0},
                                           {u"g_jm"_s, QString()},
                                           {u"gg_name"_s, u"10粒"_s},
                                           {u"g_sccs"_s, u"华北制药"_s}},
                                          more));
}

// One batch of a goods in a warehouse (jxc_tkc); an empty batch number is the goods' stock
// without batch details.
inline void batch(const QString& goodsSn, const QString& ck, const QString& ph, const QString& yxq, double qty,
                  const QString& udi = QString())
{
    insertRow(u"jxc_tkc"_s, {{u"g_sn"_s, goodsSn},
                             {u"ck_sn"_s, ck},
                             {u"t_ph"_s, ph},
                             {u"t_yxq"_s, yxq},
                             {u"t_scrq"_s, ph.isEmpty() ? QString() : u"2023-01-01"_s},
                             {u"t_mjph"_s, ph.isEmpty() ? QString() : u"MJ"_s + ph},
                             {u"t_udi"_s, udi},
                             {u"t_sl"_s, qty}});
}

// A batch row with every detail given (production date, sterilisation batch).
struct BatchRow {
    QString ph, yxq, scrq, mjph, udi;
};
inline void batchRow(const QString& goodsSn, const QString& ck, const BatchRow& b, double qty)
{
    insertRow(u"jxc_tkc"_s, {{u"g_sn"_s, goodsSn},
                             {u"ck_sn"_s, ck},
                             {u"t_ph"_s, b.ph},
                             {u"t_yxq"_s, b.yxq},
                             {u"t_scrq"_s, b.scrq},
                             {u"t_mjph"_s, b.mjph},
                             {u"t_udi"_s, b.udi},
                             {u"t_sl"_s, qty}});
}

// The goods' stock in a warehouse (jxc_kcsp): on hand, none sold yet, at `cost`.
inline void warehouseStock(const QString& goodsSn, const QString& ck, double qty, double cost)
{
    insertRow(u"jxc_kcsp"_s, {{u"g_sn"_s, goodsSn},
                              {u"ck_sn"_s, ck},
                              {u"kc_sl"_s, qty},
                              {u"kc_zsl"_s, qty},
                              {u"kc_xssl"_s, 0},
                              {u"kc_cbj"_s, cost}});
}

inline void unit(const QString& goodsSn, const QString& unitName, const QString& barcode, double factor, double price,
                 double retail)
{
    insertRow(u"jxc_goodsdw"_s, {{u"g_sn"_s, goodsSn},
                                 {u"dw_name"_s, unitName},
                                 {u"g_sptm"_s, barcode},
                                 {u"g_zhxs"_s, factor},
                                 {u"g_sj"_s, price},
                                 {u"g_lsj"_s, retail}});
}

inline void extraBarcode(const QString& goodsSn, const QString& barcode, const QString& note)
{
    insertRow(u"jxc_goodstm"_s, {{u"g_sn"_s, goodsSn}, {u"g_sptm"_s, barcode}, {u"g_tmbz"_s, note}});
}

inline void memberLevel(const QString& level, const QString& name, double rate)
{
    insertRow(u"jxc_hyfl"_s, {{u"hl_sn"_s, level}, {u"hl_name"_s, name}, {u"hl_zk"_s, rate}});
}

// A member in use named 张三; `more` overrides or adds columns.
inline void member(const QString& sn, const QString& number, const QString& level, const QVariantMap& more = {})
{
    insertRow(u"jxc_hyxx"_s, withColumns({{u"hy_sn"_s, sn},
                                          {u"hy_bh"_s, number},
                                          {u"hl_sn"_s, level},
                                          {u"hy_status"_s, 1},
                                          {u"hy_name"_s, u"张三"_s}},
                                         more));
}

inline QString value(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}

} // namespace till::test
