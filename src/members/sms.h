// SMS notices to members: the provider request, the message texts, and the notices after a purchase, a recharge and a
// registration.
#pragma once
#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace till {

// ---------------------------------------------------------------- the provider request

// The provider's address from jxc_smscs.sms_host: "host", "host:port" or a whole "http://host:port" URL.
// The request always goes to the path "/shortMessage?", on port 8500 unless the setting names one.
// Invalid (empty) when the setting holds no usable host.
QUrl smsEndpoint(const QString& host);
// The form of one message, every value URL-encoded (UTF-8), fields in the provider's order:
// username, passwd, phone, msg, needstatus=true, port=, sendtime=.
QByteArray smsFormBody(const QString& user, const QString& password, const QString& mobile, const QString& message);

// The sender of the run: holds the HTTP client and posts each message without waiting for the
// provider. The post runs in the background of the event loop, so a slow or dead provider never
// holds up the counter; an unanswered request is given up after timeoutMs(). Whatever the
// provider answers, and any failure, is ignored.
class TF_Sms_Send : public QObject {
    Q_OBJECT
  public:
    explicit TF_Sms_Send(QObject* parent = nullptr);

    // Posts `message` to `mobile` when the mobile number, the account name and password are all
    // set, cs_sms is on and sms_host names a provider; otherwise does nothing.
    void sendSms(const QString& message, const QString& mobile);

    // Requests still on their way (sent, not yet answered, failed or timed out).
    int pending() const { return pending_; }
    int timeoutMs() const { return timeoutMs_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    static constexpr int kDefaultTimeoutMs = 15000;

  private:
    QNetworkAccessManager* http_;
    int pending_ = 0;
    int timeoutMs_ = kDefaultTimeoutMs;
};

// The run's sender, made at the first message and kept until the application ends.
// Null when there is no application object.
TF_Sms_Send* smsSender();
// smsSender()->sendSms; from a thread other than the application's, the post is handed to it.
void sendSms(const QString& message, const QString& mobile);

// ---------------------------------------------------------------- the message texts

enum class SmsKind { Purchase, Recharge, Registration };

// The values put into a message; numbers are written in their plain number text ("88.5").
struct SmsValues {
    QString hyname;    // {hyname}
    QString hybh;      // {hybh}
    QString hysr;      // {hysr}
    double amount = 0; // {xfje} of a purchase, {czje} of a recharge or registration
    double bcjf = 0;   // {bcjf}
    double czkje = 0;  // {czkje}
    double zjf = 0;    // {zjf}
};

// `templateText` with its placeholders replaced (every occurrence, any letter case, in the order
// {hyname} {hybh} {hysr} {xfje}|{czje} {bcjf} {czkje} {zjf}) and "【" + signature + "】" appended.
QString fillSmsText(const QString& templateText, SmsKind kind, const SmsValues& values, const QString& signature);
// The same with the template (sms_xfnote for a purchase, sms_cznote otherwise) and signature of params().
QString smsMessage(SmsKind kind, const SmsValues& values);

// Writes the log row of a message in jxc_smshy under a new "SM" number.
void logSms(const QString& memberSn, const QString& mobile, const QString& message, const QString& operatorName);

// ---------------------------------------------------------------- the notices (after the commit)
// Each builds the text, hands it to sendSms and writes the log row. They never raise and never
// undo anything: call them after the operation's transaction has committed.

// After a paid sale: when the sale has a member with a mobile number, cs_sms is on and the SMS
// account name and password are set. The values come from the stored head jxc_posxsd (amount
// paid pos_yfje, points pos_bcjf) and the member's row as the sale left it.
void sendPurchaseSms(const QString& docNumber, const QString& memberSn, const QString& operatorName);

// After a stored-value recharge was booked (the member row already updated): when cs_sms is on
// and the member has a mobile number. `amount` is the recharge, `points` the points given with it.
void sendRechargeSms(const QString& memberSn, double amount, double points, const QString& operatorName);

// After a new member was saved with an opening stored value (the charge confirmed).
struct RegistrationSms {
    QString memberSn;   // the new member's code
    QString name;       // as entered
    QString cardNumber; // as entered
    QDate birthday;     // as entered; an invalid date writes nothing for {hysr}
    QString mobile;     // as entered
    double openingValue = 0;
    double openingPoints = 0;
    // The stored value and points the new member was stored with, told as {czkje} and {zjf};
    // without them the opening value and points.
    std::optional<double> balance;
    std::optional<double> points;
    QString operatorName;
};
// Sends when the opening value is above 0, cs_sms is on and the mobile number is not empty. Name,
// card number and mobile go through sqlSafeInput as the registration stores them, name and card
// number trimmed.
void sendRegistrationSms(const RegistrationSms& r);

} // namespace till
