// SMS notices against a real HTTP server in the test: the provider request, redirects and cookies, failures that
// never reach the counter, the message texts, and the purchase, recharge and registration notices with their log rows.
#include <QCheckBox>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>

#include "checkout/payment.h"
#include "checkout/ui/posxs_fk.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/params.h"
#include "database/tillid.h"
#include "fixture.h"
#include "members/sms.h"
#include "messagelog.h"
#include "testdb.h"

using namespace Qt::StringLiterals;

using namespace till;

namespace {

// These names are shared by every test: kOp is both the session user and the jxc_admin a_name,
// kMember is the hy_sn stored in each log row, kDoc is the basket's document number, and kMobile
// is the number every provider request is expected to carry.
const QString kOp = QStringLiteral("收银员");
const QString kMember = QStringLiteral("M1");
const QString kDoc = QStringLiteral("XS24051010001");
const QString kMobile = QStringLiteral("13800000000");

// ---------------------------------------------------------------- a provider on a local port

struct HttpRequest {
    // target is the request-target exactly as sent, so the tests compare it byte for byte,
    // trailing "?" included.
    QByteArray method, target, body;
    // Because QHash::insert replaces, a header sent twice keeps only its last value.
    QHash<QByteArray, QByteArray> headers; // names in lower case
};

// A minimal HTTP/1.1 server: records every request and answers it with what `respond` returns;
// an empty answer leaves the client waiting.
class Provider : public QObject {
  public:
    // A request is appended only once its whole body has arrived, in arrival order, so index 0 is
    // the first request and index 1 a follow-up such as a redirected resend.
    QList<HttpRequest> requests;
    // Tests replace this to script the provider; by default every request gets 200 with body "0".
    std::function<QByteArray(const HttpRequest&)> respond = [](const HttpRequest&) { return ok(); };

    Provider()
    {
        // Port 0 is implied, so the system picks a free port and host() reads it back; if
        // listening fails, QVERIFY records the failure and leaves the constructor early.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Several connections can be queued per signal, so all of them are drained. Each
            // socket feeds read() and is deleted once the peer disconnects.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    // A host:port without scheme or path, the form account() puts into sms_host; the endpoint rows
    // show how the sender completes such a value.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    // Stops accepting new connections, so later sends fail to connect; used to stand for a
    // provider that is down.
    void close() { server_.close(); }

    static QByteArray ok() { return answer("200 OK", "0"); }
    // extraHeaders go just before the blank line, so each must end in "\r\n". Example: answer("200
    // OK", "0") gives a status line, Content-Type, "Content-Length: 1", "Connection: close", a
    // blank line and then "0".
    static QByteArray answer(const QByteArray& status, const QByteArray& body, const QByteArray& extraHeaders = {})
    {
        return "HTTP/1.1 " + status +
               "\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    // The decoded form fields of a request body, in their order.
    static QList<std::pair<QString, QString>> fields(const QByteArray& body)
    {
        // Each "&" piece is split at its first "=", and the value is percent-decoded as UTF-8. A
        // "+" is not turned into a space, which is why the sender must encode spaces as %20:
        // "passwd=p%20w%3D1%2B" decodes to ("passwd", "p w=1+").
        QList<std::pair<QString, QString>> out;
        for (const QByteArray& part : body.split('&')) {
            const qsizetype eq = part.indexOf('=');
            out.append({QString::fromUtf8(part.left(eq)),
                        QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(eq + 1)))});
        }
        return out;
    }
    // The first field with that name wins. "<missing>" stands in for an absent field so that a
    // comparison fails visibly instead of matching an empty value.
    QString field(int request, const QString& name) const
    {
        for (const auto& [n, v] : fields(requests.at(request).body))
            if (n == name)
                return v;
        return QStringLiteral("<missing>");
    }

  private:
    void read(QTcpSocket* s)
    {
        // Data can arrive in pieces, so it is collected per socket, and read() returns early until
        // a later readyRead completes the request.
        QByteArray& buf = buffers_[s];
        buf += s->readAll();
        const qsizetype end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        HttpRequest r;
        // Lines are split on "\n" alone; the trailing "\r" is removed by the trimming of the
        // request line and of each header name and value.
        const QList<QByteArray> lines = buf.left(end).split('\n');
        // "POST /shortMessage? HTTP/1.1" yields method "POST" and target "/shortMessage?"; value()
        // gives empty bytes if a part is missing.
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // colon > 0 skips lines with no header name, including the request line's own fields.
            if (colon > 0)
                r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Without Content-Length the body counts as empty.
        const qsizetype length = r.headers.value("content-length", "0").toLongLong();
        // end + 4 steps over the blank line "\r\n\r\n" that ends the headers.
        if (buf.size() < end + 4 + length)
            return;
        r.body = buf.mid(end + 4, length);
        // The buffer is dropped so a later request on the same socket would start from nothing.
        buffers_.remove(s);
        requests.append(r);
        const QByteArray reply = respond(r);
        // An empty reply writes nothing and keeps the socket open, so the client waits until its
        // own timeout. Otherwise disconnectFromHost closes only after the pending bytes are
        // written.
        if (!reply.isEmpty()) {
            s->write(reply);
            s->disconnectFromHost();
        }
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// The SMS account pointed at the provider, messages on.
void account(const Provider& provider)
{
    // cs_sms "1" turns messages on; nothingSent shows that "0", "False" and empty turn them off.
    // sms_sign is what appears inside 【】 at the end of every expected text. The recharge template
    // uses {HYNAME} in capitals while the purchase one uses lower case, and both are filled,
    // because placeholders match regardless of case.
    params().cs_sms = QStringLiteral("1");
    params().sms_user = QStringLiteral("kangning");
    params().sms_pwd = QStringLiteral("pw");
    params().sms_sign = QStringLiteral("康宁药房");
    params().sms_host = provider.host();
    params().sms_xfnote = QStringLiteral("尊敬的{hyname}会员({hybh})，您本次消费{xfje}元，获得积分{bcjf}分，"
                                         "卡内余额{czkje}元，当前积分{zjf}分'");
    params().sms_cznote = QStringLiteral("{HYNAME}会员{hybh}生日{hysr}，充值{czje}元，赠送积分{bcjf}分，"
                                         "卡内余额{czkje}元，当前积分{zjf}分");
}

// Returns the first column of the first row, as text.
QString val(const QString& sql, const QVariantList& p = {})
{
    return getFirstValue(sql, p);
}

// gl_djh|hy_sn|hy_mobile|sms_rq|a_name of each log row, in order, and the notes apart.
QStringList logRows()
{
    // Ordering by id gives insertion order. sms_rq is compared as text, and it equals the fixed
    // clock moment set in shop().
    QStringList rows;
    QSqlQuery q = openSelect(QStringLiteral("select gl_djh,hy_sn,hy_mobile,sms_rq,a_name from jxc_smshy order by id"));
    while (q.next())
        rows << QStringList{valueText(q.value(0)), valueText(q.value(1)), valueText(q.value(2)), valueText(q.value(3)),
                            valueText(q.value(4))}
                    .join(QLatin1Char('|'));
    return rows;
}
// Notes are read apart from the rows because they hold the full message texts.
QStringList logNotes()
{
    QStringList notes;
    QSqlQuery q = openSelect(QStringLiteral("select sms_note from jxc_smshy order by id"));
    while (q.next())
        notes << valueText(q.value(0));
    return notes;
}

// A member with mobile, a shop that sells goods N at 10 (cost 5, points per 10 spent), and a basket
// of 14 × N under kDoc.
void shop()
{
    // Assigning a fresh SystemParams wipes every parameter, including the SMS ones, so account()
    // must be called after shop(), as every test here does.
    params() = SystemParams{};
    params().cs_jews = QStringLiteral("2");
    params().cs_posfkws = QStringLiteral("2");
    params().cs_zdzk = QStringLiteral("0");
    // jf_mfje "10" matches the points the tests expect: 140 earns 14 and 139.5 earns 13.
    params().jf_mfje = QStringLiteral("10");
    params().jf_jfgz = QStringLiteral("1");
    params().jf_yelj = QStringLiteral("0");
    params().jf_srjfbs = QStringLiteral("0");
    params().jf_dbjf = QStringLiteral("0");
    params().cs_tjcyjf = QStringLiteral("1");
    // Every log row's sms_rq, "2024-05-10 10:00:00", comes from this fixed moment.
    Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(10, 0, 0)));
    session().curUserName = kOp;
    insertRow(QStringLiteral("jxc_admin"),
              {{u"a_name"_s, kOp}, {u"a_sn"_s, u"100002"_s}, {u"r_sn"_s, u"100001"_s}, {u"a_zreoje"_s, 1}});
    test::warehouse(QStringLiteral("01"), QStringLiteral("门店"), 1);
    insertRow(QStringLiteral("jxc_khxx"),
              {{u"kh_sn"_s, u"100001"_s}, {u"kh_default"_s, 1}, {u"kh_forbid"_s, 0}, {u"kh_lwje"_s, 0}});
    test::salesperson(QStringLiteral("100002"), QStringLiteral("营业员"));
    insertRow(QStringLiteral("jxc_ghsxx"), {{u"ghs_sn"_s, u"100001"_s}, {u"ghs_default"_s, 1}, {u"ghs_forbid"_s, 0}});
    insertRow(QStringLiteral("jxc_hyfl"),
              {{u"hl_sn"_s, u"L1"_s}, {u"hl_jfxx"_s, 0}, {u"hl_jfsx"_s, 9999}, {u"hl_zk"_s, 1.0}});
    insertRow(QStringLiteral("jxc_hyyh"), {{u"hh_sn"_s, u"R1"_s}, {u"hh_yh2"_s, 0}, {u"hh_yh3"_s, 0}});
    // The apostrophe in the name is carried unchanged into the purchase and recharge texts. Card
    // number 8001 is what the texts show for {hybh}, and M1 (kMember) is what the log rows store.
    // The member starts with 6 points and 100 on the card.
    test::member(kMember, QStringLiteral("8001"), QStringLiteral("L1"),
                 {{u"hy_name"_s, QStringLiteral("O'Neil张")},
                  {u"hy_mobile"_s, kMobile},
                  {u"hh_sn"_s, u"R1"_s},
                  {u"hy_jf"_s, 6.0},
                  {u"hy_zjf"_s, 6.0},
                  {u"hy_zje"_s, 0.0},
                  {u"hy_cs"_s, 0.0},
                  {u"hy_zhje"_s, 100.0},
                  {u"hy_ye"_s, 0.0},
                  {u"hy_sj"_s, 0},
                  {u"hy_sr"_s, u"1980-05-12"_s}});
    insertRow(QStringLiteral("jxc_goods"), {{u"g_sn"_s, u"N"_s},
                                            {u"g_name"_s, u"N"_s},
                                            {u"g_sj"_s, 10},
                                            {u"g_pjjj"_s, 5},
                                            {u"g_tjsp"_s, 0},
                                            {u"g_tssp"_s, 0},
                                            {u"g_tsjf"_s, 0.0}});
    insertRow(QStringLiteral("jxc_tkc"),
              {{u"g_sn"_s, u"N"_s}, {u"ck_sn"_s, u"01"_s}, {u"t_ph"_s, u""_s}, {u"t_sl"_s, 100}});
    insertRow(QStringLiteral("jxc_kcsp"),
              {{u"g_sn"_s, u"N"_s}, {u"ck_sn"_s, u"01"_s}, {u"kc_sl"_s, 100}, {u"kc_cbj"_s, 5}});
    // 14 × 10 = 140, the amount due on kDoc for this till.
    insertRow(QStringLiteral("jxc_lsxssp"), {{u"gl_djh"_s, kDoc},
                                             {u"a_name"_s, kOp},
                                             {u"ls_till"_s, tillId()},
                                             {u"g_sn"_s, u"N"_s},
                                             {u"dw_name"_s, u"盒"_s},
                                             {u"g_zhxs"_s, 1.0},
                                             {u"ls_sl"_s, 14.0},
                                             {u"ls_dj"_s, 10.0},
                                             {u"ls_dzl"_s, 1.0},
                                             {u"ls_zje"_s, 140.0},
                                             {u"ls_cbj"_s, 5.0},
                                             {u"t_ph"_s, u""_s},
                                             {u"t_zp"_s, u""_s}});
}

} // namespace

class TstSms : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    // providerFailuresAreSwallowed lowers the timeout to 300 ms, so each test starts again from
    // the default.
    void init() { smsSender()->setTimeoutMs(TF_Sms_Send::kDefaultTimeoutMs); }
    // A test ends only when the sender has nothing in flight, so a late answer or timeout cannot
    // spill into the next test.
    void cleanup() { QTRY_COMPARE(smsSender()->pending(), 0); }

    void providerRequest();
    void endpoint_data();
    void endpoint();
    void nothingSent_data();
    void nothingSent();
    void redirectWithCookie();
    void providerFailuresAreSwallowed();
    void messageTexts_data();
    void messageTexts();
    void purchaseThroughThePaymentDialog_data();
    void purchaseThroughThePaymentDialog();
    void purchaseAmountAfterRoundingOff();
    void rechargeNotice();
    void registrationNotice();
};

void TstSms::providerRequest()
{
    Provider provider;
    account(provider);
    // Reserved characters in the account name and password show that every form value is
    // percent-encoded.
    params().sms_user = QStringLiteral("店&1");
    params().sms_pwd = QStringLiteral("p w=1+");
    const QString message = QStringLiteral("尊敬的 A&B=C 会员，消费88.5元 100%【康宁】");
    // sendSms returns before the request is done, hence the QTRY wait that follows.
    sendSms(message, kMobile);
    QTRY_COMPARE(provider.requests.size(), 1);

    const HttpRequest& r = provider.requests.first();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/shortMessage?"));
    QCOMPARE(r.headers.value("accept"), QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
    // Every value is encoded, so "&", "=", "+" and spaces in the account or the text survive the form.
    QVERIFY2(r.body.startsWith("username=%E5%BA%97%261&passwd=p%20w%3D1%2B&phone=13800000000&msg="),
             r.body.constData());
    // port and sendtime are sent even when empty. The order is fixed: username, passwd, phone,
    // msg, needstatus, port, sendtime.
    QVERIFY(r.body.endsWith("&needstatus=true&port=&sendtime="));
    const QList<std::pair<QString, QString>> expected = {{u"username"_s, QStringLiteral("店&1")},
                                                         {u"passwd"_s, QStringLiteral("p w=1+")},
                                                         {u"phone"_s, kMobile},
                                                         {u"msg"_s, message},
                                                         {u"needstatus"_s, u"true"_s},
                                                         {u"port"_s, u""_s},
                                                         {u"sendtime"_s, u""_s}};
    // Decoding the body must give back exactly the values that were sent, the message text
    // included.
    QCOMPARE(Provider::fields(r.body), expected);
}

void TstSms::endpoint_data()
{
    // The rows show what smsEndpoint accepts: the host is trimmed, port 8500 is used when none is
    // given, any path and query are replaced by "/shortMessage?", and empty, blank or non-http
    // input yields an invalid URL.
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("url"); // empty: no provider
    QTest::newRow("host and port") << u"127.0.0.1:8765"_s << u"http://127.0.0.1:8765/shortMessage?"_s;
    QTest::newRow("host alone takes 8500") << u" sms.example.com "_s << u"http://sms.example.com:8500/shortMessage?"_s;
    QTest::newRow("whole URL, path replaced")
        << u"http://sms.example.com:9000/api?x=1"_s << u"http://sms.example.com:9000/shortMessage?"_s;
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("blank") << u"   "_s << u""_s;
    QTest::newRow("other scheme") << u"ftp://sms.example.com"_s << u""_s;
}

void TstSms::endpoint()
{
    QFETCH(QString, host);
    QFETCH(QString, url);
    const QUrl u = smsEndpoint(host);
    // An invalid URL is mapped to an empty string so it can match the empty url column.
    QCOMPARE(u.isValid() ? u.toString(QUrl::FullyEncoded) : QString(), url);
}

void TstSms::nothingSent_data()
{
    // "switch X" rows put X into cs_sms; the other rows each remove one part of the account or the
    // mobile.
    QTest::addColumn<QString>("what");
    QTest::newRow("cs_sms off") << u"switch 0"_s;
    QTest::newRow("cs_sms False") << u"switch False"_s;
    QTest::newRow("cs_sms empty") << u"switch "_s;
    QTest::newRow("no account name") << u"user"_s;
    QTest::newRow("no password") << u"pwd"_s;
    QTest::newRow("no mobile") << u"mobile"_s;
    QTest::newRow("no provider host") << u"host"_s;
}

void TstSms::nothingSent()
{
    QFETCH(QString, what);
    Provider provider;
    account(provider);
    QString mobile = kMobile;
    // mid(7) drops the seven characters of "switch ": "switch False" gives "False", and "switch "
    // gives "".
    if (what.startsWith(QLatin1String("switch ")))
        params().cs_sms = what.mid(7);
    else if (what == QLatin1String("user"))
        params().sms_user.clear();
    else if (what == QLatin1String("pwd"))
        params().sms_pwd.clear();
    else if (what == QLatin1String("mobile"))
        mobile.clear();
    else
        params().sms_host.clear();
    sendSms(QStringLiteral("text"), mobile);
    // pending() being 0 right away shows nothing was queued. The 50 ms wait then gives any stray
    // request time to arrive before checking that none did.
    QCOMPARE(smsSender()->pending(), 0);
    QTest::qWait(50);
    QCOMPARE(provider.requests.size(), 0);
}

void TstSms::redirectWithCookie()
{
    Provider provider;
    account(provider);
    // Only the first path redirects, so the follow-up gets an ordinary answer and no loop starts.
    provider.respond = [](const HttpRequest& r) {
        if (r.target == "/shortMessage?")
            return Provider::answer("307 Temporary Redirect", "",
                                    "Location: /sms/send\r\nSet-Cookie: sid=abc; Path=/\r\n");
        return Provider::ok();
    };
    sendSms(QStringLiteral("你好【店】"), kMobile);
    QTRY_COMPARE(provider.requests.size(), 2);
    const HttpRequest& second = provider.requests.at(1);
    QCOMPARE(second.target, QByteArray("/sms/send"));
    QCOMPARE(second.method, QByteArray("POST"));
    // The 307 resend must keep the POST method and the same body; the relative Location resolves
    // against the same host.
    QCOMPARE(second.body, provider.requests.at(0).body);
    QCOMPARE(second.headers.value("cookie"), QByteArray("sid=abc"));

    // The cookie stays with the run's client for the next message.
    provider.respond = [](const HttpRequest&) { return Provider::ok(); };
    sendSms(QStringLiteral("再见【店】"), kMobile);
    QTRY_COMPARE(provider.requests.size(), 3);
    QCOMPARE(provider.requests.at(2).headers.value("cookie"), QByteArray("sid=abc"));
}

void TstSms::providerFailuresAreSwallowed()
{
    // An error status and a dropped connection end the request and nothing else.
    Provider provider;
    account(provider);
    // A 500 answer must still bring the pending count back to 0, with no retry.
    provider.respond = [](const HttpRequest&) { return Provider::answer("500 Internal Server Error", "boom"); };
    sendSms(QStringLiteral("a"), kMobile);
    QTRY_COMPARE(provider.requests.size(), 1);
    QTRY_COMPARE(smsSender()->pending(), 0);

    // A provider that takes the request and never answers: the caller goes on at once, and the
    // request is given up after the timeout.
    provider.respond = [](const HttpRequest&) { return QByteArray(); };
    // 300 ms is well under QTRY_COMPARE's default five-second wait, so the timeout runs out inside
    // the check.
    smsSender()->setTimeoutMs(300);
    sendSms(QStringLiteral("b"), kMobile);
    // Right after sendSms the request is still in flight, which shows the call does not block.
    QCOMPARE(smsSender()->pending(), 1);
    QTRY_COMPARE(provider.requests.size(), 2);
    QTRY_COMPARE(smsSender()->pending(), 0);

    // Nobody listening.
    provider.close();
    // With the server closed the connection is refused, so the count stays at 2 while pending()
    // still returns to 0.
    sendSms(QStringLiteral("c"), kMobile);
    QTRY_COMPARE(smsSender()->pending(), 0);
    QCOMPARE(provider.requests.size(), 2);
}

void TstSms::messageTexts_data()
{
    // kind chooses which placeholder takes the amount. Placeholders a kind does not fill stay as
    // literal text, and the sign is appended in 【】 even to an empty template.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("templateText");
    QTest::addColumn<QString>("text");
    // {HYNAME} and {hyName} are both replaced, while {czje} stays as written for a purchase.
    QTest::newRow("purchase, capital placeholder, every occurrence")
        << int(SmsKind::Purchase) << u"{HYNAME}您好，{hyName}消费{xfje}元，{czje}"_s
        << u"张三您好，张三消费88.5元，{czje}【康宁】"_s;
    // Recharge fills czje with the amount and leaves {xfje} as written. 0.1 + 0.2 prints as "0.3",
    // and a negative zjf prints as "-2".
    QTest::newRow("recharge takes czje, not xfje")
        << int(SmsKind::Recharge) << u"{hybh}/{hysr}/{czje}/{bcjf}/{czkje}/{zjf}/{xfje}"_s
        << u"8001/1980-05-12/88.5/10/0.3/-2/{xfje}【康宁】"_s;
    // {CZJE} in capitals is filled just as for recharge.
    QTest::newRow("registration like recharge") << int(SmsKind::Registration) << u"{CZJE}元"_s << u"88.5元【康宁】"_s;
    QTest::newRow("empty template") << int(SmsKind::Purchase) << u""_s << u"【康宁】"_s;
}

void TstSms::messageTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, templateText);
    QFETCH(QString, text);
    SmsValues v;
    v.hyname = QStringLiteral("张三");
    v.hybh = QStringLiteral("8001");
    v.hysr = QStringLiteral("1980-05-12");
    // amount stands for xfje or czje depending on the kind; 88.50 prints as "88.5", without
    // trailing zeros.
    v.amount = 88.50;
    v.bcjf = 10;
    v.czkje = 0.1 + 0.2; // binary noise never shows
    v.zjf = -2;
    QCOMPARE(fillSmsText(templateText, SmsKind(kind), v, QStringLiteral("康宁")), text);
}

void TstSms::purchaseThroughThePaymentDialog_data()
{
    // what removes one condition. logged means a jxc_smshy row is expected, and requested means
    // the provider gets the message. The down row shows a row is logged even when delivery cannot
    // happen.
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<bool>("requested");
    QTest::newRow("member with mobile") << u""_s << true << true;
    QTest::newRow("member without mobile") << u"mobile"_s << false << false;
    QTest::newRow("sms off") << u"switch"_s << false << false;
    QTest::newRow("no password") << u"pwd"_s << false << false;
    QTest::newRow("provider down: sale saved, row logged") << u"down"_s << true << false;
}

void TstSms::purchaseThroughThePaymentDialog()
{
    QFETCH(QString, what);
    QFETCH(bool, logged);
    QFETCH(bool, requested);
    TestDb db;
    shop();
    Provider provider;
    account(provider);
    if (what == QLatin1String("mobile"))
        execSql(QStringLiteral("update jxc_hyxx set hy_mobile='' where hy_sn=?"), {kMember});
    else if (what == QLatin1String("switch"))
        params().cs_sms = QStringLiteral("0");
    else if (what == QLatin1String("pwd"))
        params().sms_pwd.clear();
    else if (what == QLatin1String("down"))
        provider.close();

    // Message-box texts are collected here; they become the failure message at 459, and any box at
    // all fails the check at 460.
    test::MessageLog boxes(Answer::Yes);
    TF_Posxs_Fk dlg(
        PosFkContext{kDoc, QStringLiteral("01"), QStringLiteral("100002"), QStringLiteral("8001"), QString()});
    dlg.chkXp->setChecked(false);
    dlg.setPayOpen(true);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // No balance offered on the panel: all 140 in cash.
    QCOMPARE(dlg.form().tenders[Tender::Cash], 140.0);
    // F5 on the amount field is what settles the sale; saleCompleted() must be true afterwards.
    QTest::keyClick(dlg.tfkje, Qt::Key_F5);
    QVERIFY2(dlg.saleCompleted(), qPrintable(boxes.texts.join(QLatin1Char('\n'))));
    QVERIFY(boxes.texts.isEmpty());
    QCOMPARE(val(QStringLiteral("select count(*) from jxc_posxsd where gl_djh=?"), {kDoc}), QStringLiteral("1"));

    // 140 earns 14 points on top of 6; the card keeps its 100.
    const QString text = QStringLiteral("尊敬的O'Neil张会员(8001)，您本次消费140元，获得积分14分，卡内余额100元，"
                                        "当前积分20分'【康宁药房】");
    // The log row stores the member's hy_sn M1, not the card number 8001 shown in the text.
    if (logged) {
        QCOMPARE(logRows(), QStringList{QStringLiteral("SM24051010001|M1|13800000000|2024-05-10 10:00:00|收银员")});
        QCOMPARE(logNotes(), QStringList{text});
    } else {
        QCOMPARE(logRows(), QStringList());
    }
    if (requested) {
        QTRY_COMPARE(provider.requests.size(), 1);
        QCOMPARE(provider.field(0, QStringLiteral("msg")), text);
        QCOMPARE(provider.field(0, QStringLiteral("phone")), kMobile);
    } else {
        // Waiting for pending() to reach 0 first means a late request would already have arrived
        // before checking that none did.
        QTRY_COMPARE(smsSender()->pending(), 0);
        QCOMPARE(provider.requests.size(), 0);
    }
}

void TstSms::purchaseAmountAfterRoundingOff()
{
    TestDb db;
    shop();
    Provider provider;
    account(provider);
    params().sms_xfnote = QStringLiteral("消费{xfje}元积分{bcjf}");
    PaidSale sale;
    sale.docNumber = kDoc;
    sale.operatorName = kOp;
    sale.warehouseSn = QStringLiteral("01");
    sale.salespersonSn = QStringLiteral("100002");
    sale.memberNumber = QStringLiteral("8001");
    sale.rounding = 0.5;
    sale.tenders[Tender::Cash] = 139.5;
    // The sale is booked directly, without the dialog, and the saved document number and member sn
    // feed the notice.
    const SavedSale saved = savePaidSale(sale);
    sendPurchaseSms(saved.docNumber, saved.memberSn, kOp);
    // The amount paid is the amount due less the rounding-off; 139.50 earns 13 points.
    QCOMPARE(logNotes(), QStringList{QStringLiteral("消费139.5元积分13【康宁药房】")});
    QTRY_COMPARE(provider.requests.size(), 1);
    QCOMPARE(provider.field(0, QStringLiteral("msg")), QStringLiteral("消费139.5元积分13【康宁药房】"));

    // A sale without member sends nothing.
    sendPurchaseSms(saved.docNumber, QString(), kOp);
    QCOMPARE(logNotes().size(), 1);
}

void TstSms::rechargeNotice()
{
    TestDb db;
    shop();
    Provider provider;
    account(provider);
    // The recharge was booked: 150.3 more on the card, 10 points given.
    execSql(QStringLiteral("update jxc_hyxx set hy_zhje=250.3,hy_jf=16 where hy_sn=?"), {kMember});
    sendRechargeSms(kMember, 150.3, 10, kOp);
    const QString text = QStringLiteral(
        "O'Neil张会员8001生日1980-05-12，充值150.3元，赠送积分10分，卡内余额250.3元，当前积分16分【康宁药房】");
    QTRY_COMPARE(provider.requests.size(), 1);
    QCOMPARE(provider.field(0, QStringLiteral("msg")), text);
    QCOMPARE(logNotes(), QStringList{text});
    QCOMPARE(logRows().value(0), QStringLiteral("SM24051010001|M1|13800000000|2024-05-10 10:00:00|收银员"));
    // The provider has the request; the sender counts it done once the answer is read.
    QTRY_COMPARE(smsSender()->pending(), 0);

    // Without the account name nothing goes out, but the recharge still logs its message.
    params().sms_user.clear();
    // No request goes out, yet the log gains its second row, whose number ends in 002.
    sendRechargeSms(kMember, 20, 0, kOp);
    QCOMPARE(smsSender()->pending(), 0);
    QCOMPARE(logRows().size(), 2);
    QCOMPARE(logRows().value(1).left(13), QStringLiteral("SM24051010002"));

    // With messages off, or a member without mobile, nothing at all.
    params().sms_user = QStringLiteral("kangning");
    params().cs_sms = QStringLiteral("0");
    // cs_sms "0", then a null mobile, then an unknown member: none of the three adds a log row or
    // a request.
    sendRechargeSms(kMember, 20, 0, kOp);
    params().cs_sms = QStringLiteral("1");
    execSql(QStringLiteral("update jxc_hyxx set hy_mobile=null where hy_sn=?"), {kMember});
    sendRechargeSms(kMember, 20, 0, kOp);
    sendRechargeSms(QStringLiteral("nobody"), 20, 0, kOp);
    QCOMPARE(logRows().size(), 2);
    QTRY_COMPARE(smsSender()->pending(), 0);
    QCOMPARE(provider.requests.size(), 1);
}

void TstSms::registrationNotice()
{
    TestDb db;
    shop();
    Provider provider;
    account(provider);
    RegistrationSms r;
    r.memberSn = QStringLiteral("100001");
    // Leading and trailing spaces and the apostrophe show the cleaning: the name comes out
    // trimmed, with the ASCII apostrophe turned into ‘.
    r.name = QStringLiteral("  李'四 ");
    r.cardNumber = QStringLiteral(" 9001 ");
    r.birthday = QDate(1990, 1, 2);
    r.mobile = QStringLiteral("13900000000");
    r.openingValue = 50;
    r.openingPoints = 5;
    r.operatorName = kOp;

    // No opening value, or no mobile: no message.
    RegistrationSms none = r;
    none.openingValue = 0;
    sendRegistrationSms(none);
    none = r;
    none.mobile = QStringLiteral("  ");
    sendRegistrationSms(none);
    QCOMPARE(logRows().size(), 0);

    sendRegistrationSms(r);
    // Name and number trimmed and cleaned as the registration stores them; the opening value is both
    // the charge and the balance, the opening points both the points given and the total.
    const QString text =
        QStringLiteral("李‘四会员9001生日1990-01-02，充值50元，赠送积分5分，卡内余额50元，当前积分5分【康宁药房】");
    QCOMPARE(logNotes(), QStringList{text});
    // The log row takes hy_sn and mobile from the struct, 100001 and 13900000000, not from any
    // member row.
    QCOMPARE(logRows(), QStringList{QStringLiteral("SM24051010001|100001|13900000000|2024-05-10 10:00:00|收银员")});
    QTRY_COMPARE(provider.requests.size(), 1);
    QCOMPARE(provider.field(0, QStringLiteral("msg")), text);
    QCOMPARE(provider.field(0, QStringLiteral("phone")), QStringLiteral("13900000000"));
}

// The payment dialog needs a widget application, which QTEST_MAIN creates when QtWidgets is
// included.
QTEST_MAIN(TstSms)
#include "tst_sms.moc"
