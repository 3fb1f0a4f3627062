// System parameters: the one-row parameter tables read into process-wide values.
#include "database/params.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "core/session.h"
#include "database/db.h"
#include "database/dberror.h"
#include "database/lookups.h"

namespace till {

bool textIsOn(const QString& text)
{
    // Bit columns read as "True"/"False"; text and integer switches hold "0"/"1".
    return !(text.isEmpty() || text == QLatin1String("0") ||
             text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0);
}

SystemParams& params()
{
    static SystemParams p;
    return p;
}

int SystemParams::paymentDecimals() const
{
    const int n = toIntOr(cs_posfkws, 2);
    return n >= 0 && n <= 8 ? n : 2;
}

namespace {

// One column to read: a text target, or an integer target with what happens after reading it.
struct ColumnRead {
    const char* name;
    QString* text = nullptr;
    int* number = nullptr;
    std::function<void(int)> after = {};
};

// Reads the columns in their order from the first row of `sql`. A missing column (or a value
// an integer column cannot hold) ends the reading there; what was not read keeps its value.
// A missing table or row reads nothing.
void readInOrder(const QString& sql, const std::vector<ColumnRead>& columns)
{
    QSqlQuery q;
    try {
        q = openSelect(sql);
    } catch (const DbError&) {
        throw; // a lost server or a locked file says nothing about the columns
    } catch (const TillError&) {
        return;
    }
    if (!q.next())
        return;
    const QSqlRecord rec = q.record();
    for (const ColumnRead& c : columns) {
        const int at = rec.indexOf(QLatin1String(c.name));
        if (at < 0)
            return;
        const QVariant v = q.value(at);
        if (c.text) {
            *c.text = valueText(v);
            continue;
        }
        int n = 0; // NULL reads as 0
        if (!v.isNull()) {
            bool ok = false;
            n = v.toInt(&ok);
            if (!ok) {
                const double d = valueText(v).toDouble(&ok);
                if (!ok || d != static_cast<int>(d))
                    return;
                n = static_cast<int>(d);
            }
        }
        *c.number = n;
        if (c.after)
            c.after(n);
    }
}

bool isWholeNumber(const QString& text)
{
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

// jf_hyr "1": a day-of-month range. Whole-number bounds compare as numbers so "5".."10"
// means days 5 to 10; anything else compares as text with the two-digit day.
bool inMonthlyMemberDays(const QDate& today, const QString& from, const QString& to)
{
    if (isWholeNumber(from) && isWholeNumber(to)) {
        const int day = today.day();
        return from.trimmed().toInt() <= day && day <= to.trimmed().toInt();
    }
    const QString day = today.toString(QStringLiteral("dd"));
    return from <= day && day <= to;
}

} // namespace

void loadSystemParams()
{
    SystemParams& p = params();

    // Shop data: a shop without its company row cannot run.
    QSqlQuery company = openSelect(QStringLiteral("select * from jxc_company"));
    if (!company.next())
        throw TillError(QStringLiteral("读取公司信息失败：jxc_company 中没有记录！"));
    const QSqlRecord rec = company.record();
    auto companyText = [&](const char* name) {
        const int at = rec.indexOf(QLatin1String(name));
        return at < 0 ? QString() : valueText(company.value(at));
    };
    p.c_name = companyText("c_name");
    p.c_tele = companyText("c_tele");
    p.c_lxr = companyText("c_lxr");
    p.c_address = companyText("c_address");
    p.c_jc = companyText("c_jc");
    p.c_note = companyText("c_note");

    // System switches, in the order an older database may stop short of.
    readInOrder(QStringLiteral("select * from jxc_xtcs"),
                {
                    {"cs_xsdj", &p.cs_xsdj},
                    {"cs_kc", &p.cs_kc},
                    {"cs_posdj", &p.cs_posdj},
                    {"cs_hbfh", &p.cs_hbfh},
                    {"cs_cs004", &p.cs_cs004},
                    {"cs_cs008", &p.cs_cs008},
                    {"cs_cs009", &p.cs_cs009},
                    {"cs_cs013", &p.cs_cs013},
                    {"cs_cs014", &p.cs_cs014},
                    {"cs_cs017", &p.cs_cs017},
                    {"cs_tjcyjf", &p.cs_tjcyjf},
                    {"cs_posfkws", &p.cs_posfkws},
                    {"cs_zjews", &p.cs_zjews},
                    {"cs_jews", &p.cs_jews},
                    {"cs_xsws", nullptr, &p.cs_xsws},
                    {"cs_cbjs", nullptr, &p.cs_cbjs},
                    {"cs_kp", &p.cs_kp},
                    {"cs_spck", &p.cs_spck},
                    {"cs_sms", &p.cs_sms},
                    {"cs_zdzk", &p.cs_zdzk},
                    {"cs_possk", &p.cs_possk},
                    {"cs_fzdw", &p.cs_fzdw},
                    {"cs_poshooktoday", &p.cs_poshooktoday},
                    {"cs_shtc", &p.cs_shtc},
                    {"cs_cgyh", &p.cs_cgyh},
                    {"cs_xsjgts", &p.cs_xsjgts},
                    {"cs_cs031", nullptr, &p.cs_cs031, [](int n) { session().fontSize = n + 8; }},
                    {"cs_cs032", &p.cs_cs032},
                    {"cs_cs027", &p.cs_cs027},
                });

    // Defaults and limits: decimal places always end up within 0..8.
    if (p.cs_zdzk.isEmpty())
        p.cs_zdzk = QStringLiteral("0");
    if (p.cs_jews.isEmpty())
        p.cs_jews = QStringLiteral("2");
    {
        // A text that is not a whole number counts as out of range rather than stopping the load.
        const int jews = toIntOr(p.cs_jews, -1);
        p.cs_jews = jews >= 0 && jews <= 8 ? QString::number(jews) : QStringLiteral("2");
    }
    if (p.cs_xsws < 0 || p.cs_xsws > 8)
        p.cs_xsws = 2;
    if (p.cs_cbjs < 0 || p.cs_cbjs > 8)
        p.cs_cbjs = 2;
    if (!p.totalsOwnDecimals())
        p.cs_jews = QString::number(p.cs_xsws);
    p.displaySpeed = p.cs_cs004 == QLatin1String("0") ? QStringLiteral("2400") : QStringLiteral("9600");
    p.showAmountsRight = hasRight(QStringLiteral("qtcz"), 9);

    // Points rules and the member day.
    p.memberDay.clear();
    readInOrder(QStringLiteral("select * from jxc_jfsz"), {
                                                              {"jf_jfgz", &p.jf_jfgz},
                                                              {"jf_mfje", &p.jf_mfje},
                                                              {"jf_dbjf", &p.jf_dbjf},
                                                              {"jf_dbrq1", &p.jf_dbrq1},
                                                              {"jf_dbrq2", &p.jf_dbrq2},
                                                              {"jf_yelj", &p.jf_yelj},
                                                              {"jf_icktype", &p.jf_icktype},
                                                              {"jf_srjflx", &p.jf_srjflx},
                                                              {"jf_srjfbs", &p.jf_srjfbs},
                                                              {"jf_srjfts", &p.jf_srjfts},
                                                              {"jf_hyr", &p.jf_hyr},
                                                              {"jf_hyr1", &p.jf_hyr1},
                                                              {"jf_hyr2", &p.jf_hyr2},
                                                              {"jf_hyrmy1", &p.jf_hyrmy1},
                                                              {"jf_hyrmy2", &p.jf_hyrmy2},
                                                              {"jf_hyrzk", &p.jf_hyrzk},
                                                          });
    const QDate today = Clock::today();
    if (p.jf_hyr == QLatin1String("1")) {
        if (inMonthlyMemberDays(today, p.jf_hyrmy1, p.jf_hyrmy2))
            p.memberDay = QStringLiteral("1");
    } else if (p.jf_hyr == QLatin1String("2")) {
        const QString day = fmtDate(today);
        if (p.jf_hyr1 <= day && day <= p.jf_hyr2)
            p.memberDay = QStringLiteral("1");
    }

    // The SMS account is read whatever happened to the points rules.
    try {
        loadSmsParams();
    } catch (const TillError&) {
    }
}

void loadSmsParams()
{
    SystemParams& p = params();
    p.sms_sign.clear();
    p.sms_user.clear();
    p.sms_pwd.clear();
    p.sms_cznote.clear();
    p.sms_xfnote.clear();
    p.sms_host.clear();
    QSqlQuery q = openSelect(QStringLiteral("select * from jxc_smscs"));
    if (!q.next())
        return;
    const QSqlRecord rec = q.record();
    // sms_host came later than the rest: a database without it reads it as empty.
    const std::pair<const char*, QString*> columns[] = {
        {"sms_sign", &p.sms_sign},     {"sms_user", &p.sms_user},     {"sms_pwd", &p.sms_pwd},
        {"sms_cznote", &p.sms_cznote}, {"sms_xfnote", &p.sms_xfnote}, {"sms_host", &p.sms_host},
    };
    for (const auto& [name, target] : columns) {
        const int at = rec.indexOf(QLatin1String(name));
        if (at >= 0)
            *target = valueText(q.value(at));
    }
}

int ensureFontSize()
{
    Session& s = session();
    if (s.fontSize == 0) {
        // An unreadable parameter table still leaves the dialogs a usable size.
        const QString v = probeFirstValue(QStringLiteral("select cs_cs031 from jxc_xtcs"));
        s.fontSize = toIntOr(v, 0) + 8;
    }
    return s.fontSize;
}

} // namespace till
