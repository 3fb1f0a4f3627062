// SMS notices to members: the provider request, the message texts and the three notices.
#include "members/sms.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSqlQuery>
#include <QThread>
#include <QVariantMap>

#include "core/clock.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/params.h"
#include "database/sqlsafe.h"

namespace till {

namespace {

// This port is used only when sms_host names none.
constexpr int kProviderPort = 8500;

QString numberText(double value)
{
    // Stored and computed amounts carry binary noise (0.30000000000000004); the text must not.
    return numText(roundTo(value, 8));
}

double storedNumber(const QVariant& v)
{
    // Numbers are read through their text form, so whatever the column holds is converted by toNum
    // the same way.
    return toNum(valueText(v));
}

} // namespace

// ---------------------------------------------------------------- the provider request

QUrl smsEndpoint(const QString& host)
{
    // A blank setting gives an invalid URL, which makes TF_Sms_Send::sendSms warn and skip the
    // message.
    const QString h = host.trimmed();
    if (h.isEmpty())
        return {};
    QUrl url(h.contains(QLatin1String("://")) ? h : QStringLiteral("http://") + h, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return {};
    // A port of -1 means none was given. So "host" goes to port 8500, while "host:9000" keeps
    // 9000.
    if (url.port() == -1)
        url.setPort(kProviderPort);
    // Any user info and fragment from the setting are dropped; the account name and password
    // travel only in the form body.
    url.setUserInfo(QString());
    url.setFragment(QString());
    url.setPath(QStringLiteral("/shortMessage"));
    url.setQuery(QStringLiteral("")); // the provider's path ends in a bare "?"
    return url;
}

QByteArray smsFormBody(const QString& user, const QString& password, const QString& mobile, const QString& message)
{
    // The fields are sent in this fixed order; port and sendtime are always sent empty.
    const std::pair<const char*, QString> fields[] = {
        {"username", user},
        {"passwd", password},
        {"phone", mobile},
        {"msg", message},
        {"needstatus", QStringLiteral("true")},
        {"port", QString()},
        {"sendtime", QString()},
    };
    QByteArray body;
    for (const auto& [name, value] : fields) {
        // Fields are joined with "&", and none comes before the first field.
        if (!body.isEmpty())
            body += '&';
        body += name;
        body += '=';
        // Percent-encoding the UTF-8 text turns "&" into %26 and "=" into %3D, so a message or
        // password cannot break the field boundaries.
        body += QUrl::toPercentEncoding(value);
    }
    return body;
}

// The network manager is a child of the sender and is deleted with it.
TF_Sms_Send::TF_Sms_Send(QObject* parent) : QObject(parent), http_(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("TF_Sms_Send"));
    // Cookies the provider sets (a session on a redirect) go back with the following requests.
    http_->setCookieJar(new QNetworkCookieJar(http_));
    // Redirects are followed, except those that would go from https to http.
    http_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void TF_Sms_Send::sendSms(const QString& message, const QString& mobile)
{
    const SystemParams& p = params();
    // A missing mobile number, account name or password, or notices switched off, skips the
    // message silently without a warning.
    if (mobile.isEmpty() || p.sms_user.isEmpty() || p.sms_pwd.isEmpty() || !p.smsNoticesOn())
        return;
    const QUrl url = smsEndpoint(p.sms_host);
    // A missing or unusable provider host is the only skipped case that leaves a warning.
    if (!url.isValid()) {
        qWarning("SMS: no provider host set (jxc_smscs.sms_host); message to %s not sent", qPrintable(mobile));
        return;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    // The timeout is read per request, so setTimeoutMs affects only messages posted after it.
    request.setTransferTimeout(timeoutMs_);
    // post returns at once; the answer arrives later through the finished signal.
    QNetworkReply* reply = http_->post(request, smsFormBody(p.sms_user, p.sms_pwd, mobile, message));
    // Incremented here and decremented in the finished handler. That signal fires on success, on
    // error and on timeout alike, so pending() returns to 0.
    ++pending_;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The answer is not used; a failure only leaves a line in the program's output.
        if (reply->error() != QNetworkReply::NoError)
            qWarning("SMS: provider request failed: %s", qPrintable(reply->errorString()));
        // deleteLater is used because the reply is still emitting its own signal at this point.
        reply->deleteLater();
        --pending_;
    });
}

TF_Sms_Send* smsSender()
{
    // A QPointer goes null when the sender is destroyed, so a later call makes a new sender
    // instead of using a dangling one.
    static QPointer<TF_Sms_Send> sender;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (!sender)
        sender = new TF_Sms_Send(app);
    return sender;
}

void sendSms(const QString& message, const QString& mobile)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // The sender and its network manager live on the application's thread. A call from any other
    // thread queues a lambda there that calls this function again; the message and mobile number
    // are captured by value.
    if (QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(
            app, [message, mobile] { sendSms(message, mobile); }, Qt::QueuedConnection);
        return;
    }
    if (TF_Sms_Send* s = smsSender())
        s->sendSms(message, mobile);
}

// ---------------------------------------------------------------- the message texts

QString fillSmsText(const QString& templateText, SmsKind kind, const SmsValues& v, const QString& signature)
{
    QString text = templateText;
    // Replacement is case-insensitive and covers every occurrence, so "{HYNAME}" and "{hyname}"
    // are both filled.
    auto put = [&text](const char* placeholder, const QString& value) {
        text.replace(QLatin1String(placeholder), value, Qt::CaseInsensitive);
    };
    put("{hyname}", v.hyname);
    put("{hybh}", v.hybh);
    put("{hysr}", v.hysr);
    // Only one amount placeholder is filled per kind. A purchase fills {xfje} and leaves any
    // {czje} as typed; a recharge or registration does the reverse.
    put(kind == SmsKind::Purchase ? "{xfje}" : "{czje}", numberText(v.amount));
    put("{bcjf}", numberText(v.bcjf));
    put("{czkje}", numberText(v.czkje));
    put("{zjf}", numberText(v.zjf));
    return text + QStringLiteral("【") + signature + QStringLiteral("】");
}

QString smsMessage(SmsKind kind, const SmsValues& values)
{
    const SystemParams& p = params();
    // Registrations use the recharge template sms_cznote.
    return fillSmsText(kind == SmsKind::Purchase ? p.sms_xfnote : p.sms_cznote, kind, values, p.sms_sign);
}

void logSms(const QString& memberSn, const QString& mobile, const QString& message, const QString& operatorName)
{
    // The log row has its own transaction, so the new "SM" number and its row are stored together.
    Transaction t;
    const QString number = newDocNumber(QStringLiteral("jxc_smshy"), QStringLiteral("gl_djh"), QStringLiteral("SM"));
    insertRow(QStringLiteral("jxc_smshy"), {{QStringLiteral("gl_djh"), number},
                                            {QStringLiteral("hy_sn"), memberSn},
                                            {QStringLiteral("hy_mobile"), mobile},
                                            {QStringLiteral("sms_rq"), nowText()},
                                            {QStringLiteral("sms_note"), message},
                                            {QStringLiteral("a_name"), operatorName}});
    t.commit();
}

// ---------------------------------------------------------------- the notices

namespace {

// Sends and logs; the sale, recharge or registration is already stored, so nothing here may
// reach the caller: a failure to log is only reported in the program's output.
void notify(const QString& memberSn, const QString& mobile, const QString& message, const QString& operatorName)
{
    // If sending throws, the log line is skipped. sendSms returns without waiting for the
    // provider, so the log row does not depend on whether the provider accepts the message.
    try {
        sendSms(message, mobile);
        logSms(memberSn, mobile, message, operatorName);
    } catch (const std::exception& e) {
        qWarning("SMS: message to %s not logged: %s", qPrintable(mobile), e.what());
    }
}

// The member's values as stored, which callers complete with the amount and points of the
// operation.
struct MemberRow {
    bool found = false;
    QString mobile;
    SmsValues values; // name, number, birthday, stored value and points
};

MemberRow memberRow(const QString& memberSn)
{
    MemberRow m;
    QSqlQuery q = openSelect(
        QStringLiteral("select hy_name,hy_bh,hy_sr,hy_zhje,hy_jf,hy_mobile from jxc_hyxx where hy_sn=?"), {memberSn});
    // An unknown member gives found = false, and every caller then sends nothing.
    if (!q.next())
        return m;
    m.found = true;
    m.values.hyname = valueText(q.value(0));
    m.values.hybh = valueText(q.value(1));
    m.values.hysr = valueText(q.value(2));
    // hy_zhje and hy_jf are read after the operation, so {czkje} and {zjf} show the values it
    // left.
    m.values.czkje = storedNumber(q.value(3));
    m.values.zjf = storedNumber(q.value(4));
    m.mobile = valueText(q.value(5));
    return m;
}

} // namespace

void sendPurchaseSms(const QString& docNumber, const QString& memberSn, const QString& operatorName)
{
    try {
        const SystemParams& p = params();
        // A sale without a member sends nothing, as do notices switched off or a missing account
        // name or password.
        if (memberSn.isEmpty() || !p.smsNoticesOn() || p.sms_user.isEmpty() || p.sms_pwd.isEmpty())
            return;
        MemberRow m = memberRow(memberSn);
        if (!m.found || m.mobile.isEmpty())
            return;
        QSqlQuery q =
            openSelect(QStringLiteral("select pos_yfje,pos_bcjf from jxc_posxsd where gl_djh=?"), {docNumber});
        // If no sale head has this number, nothing is sent.
        if (!q.next())
            return;
        m.values.amount = storedNumber(q.value(0));
        m.values.bcjf = storedNumber(q.value(1));
        notify(memberSn, m.mobile, smsMessage(SmsKind::Purchase, m.values), operatorName);
    } catch (const std::exception& e) {
        qWarning("SMS: purchase notice of %s not sent: %s", qPrintable(docNumber), e.what());
    }
}

void sendRechargeSms(const QString& memberSn, double amount, double points, const QString& operatorName)
{
    try {
        // Only the notices switch is tested here; the account name and password are checked inside
        // TF_Sms_Send::sendSms.
        if (!params().smsNoticesOn())
            return;
        MemberRow m = memberRow(memberSn);
        if (!m.found || m.mobile.isEmpty())
            return;
        m.values.amount = amount;
        m.values.bcjf = points;
        notify(memberSn, m.mobile, smsMessage(SmsKind::Recharge, m.values), operatorName);
    } catch (const std::exception& e) {
        qWarning("SMS: recharge notice of member %s not sent: %s", qPrintable(memberSn), e.what());
    }
}

void sendRegistrationSms(const RegistrationSms& r)
{
    // The mobile number is trimmed and passed through sqlSafeInput, the same way the registration
    // stores it.
    const QString mobile = sqlSafeInput(r.mobile.trimmed());
    // Writing !(x > 0) also rejects a NaN opening value; an opening value of 0 sends nothing.
    if (!(r.openingValue > 0) || !params().smsNoticesOn() || mobile.isEmpty())
        return;
    SmsValues v;
    v.hyname = sqlSafeInput(r.name.trimmed());
    v.hybh = sqlSafeInput(r.cardNumber.trimmed());
    v.hysr = r.birthday.isValid() ? fmtDate(r.birthday) : QString();
    v.amount = r.openingValue;
    v.bcjf = r.openingPoints;
    // Without a stored balance, the opening value is shown. For example, an opening value of 100
    // stored as 120 tells 120 when balance is set, and 100 otherwise.
    v.czkje = r.balance.value_or(r.openingValue);
    v.zjf = r.points.value_or(r.openingPoints);
    notify(r.memberSn, mobile, smsMessage(SmsKind::Registration, v), r.operatorName);
}

} // namespace till
