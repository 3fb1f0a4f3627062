// Member import: rows matched to members by card number, new members coded like registration's, and an
// opening stored value booked as an opening row of the member ledger and the cash journal.
#include <QFileInfo>
#include <QSqlQuery>
#include <vector>

#include "core/clock.h"
#include "core/error.h"
#include "core/numbers.h"
#include "database/db.h"
#include "database/docnumber.h"
#include "database/pinyin.h"
#include "database/sqlsafe.h"
#include "imports/importjob.h"
#include "imports/importvalues.h"
#include "ledgers/memberposting.h"
#include "ledgers/oplog.h"
#include "ledgers/posting.h"
#include "members/registration.h"

using namespace Qt::StringLiterals;

namespace till {

namespace {

// The opening stored value is no money taken at the till: its own kind in the member ledger and in
// the cash journal, on an account of its own, so the till's cash balance and the shift's recharges
// do not count it.
const char* const kOpeningState = "期初储值";        // jxc_hyxf.xf_zt
// The cash journal's kind for an opening balance; bookOpening writes it together with the other
// two constants, so the till's takings and recharges can leave these rows out.
const char* const kOpeningCashKind = "会员期初储值"; // jxc_xjyh.xj_dlx
const char* const kOpeningAccount = "期初余额";      // jxc_xjyh.xj_kmmc

// A member already stored in jxc_hyxx, read in check(). Points and balance are numbers; every
// other column is kept as text so that compare() can match it against the file's text as it
// stands.
struct StoredMember {
    QString sn, card, name, mobile, level, birthday, sex, tele, address, joined, expiry, idNumber, note;
    double points = 0, balance = 0;
};

// The lambda in check() reads q.value(0) to q.value(14) by position, so this order must stay in
// step with those reads.
const char* const kStoredColumns = "hy_sn,hy_bh,hy_name,hy_mobile,hl_sn,hy_sr,hy_sex,hy_tele,hy_address,hy_jrrq,"
                                   "hy_dqrq,hy_zjhm,hy_note,hy_jf,hy_zhje";

// One file row. `out` is the index of its report row for rowAt() and refuse(). The fields above
// the comment are filled by addRow(); level, isNew, sn and changes are filled by check() and later
// read by write().
struct MemberLine {
    int out = 0;
    QString card, name, mobile, levelText, sex, tele, address, idNumber, note;
    CellDate birthday, joined, expiry;
    // These tell an empty cell apart from a written zero. compare() reports a differing figure
    // only when the file actually gave one.
    bool pointsGiven = false, balanceGiven = false;
    double points = 0, balance = 0;
    // found by the check
    QString level; // hl_sn
    bool isNew = false;
    QString sn;
    // Column name to new value, built by compare() and applied by update(). When it is empty, an
    // existing member is left unchanged.
    QVariantMap changes;
};

// write() depends on check() having run first: it reads the isNew, sn, level and changes that
// check() stores on each line.
class MemberImport : public ImportJob {
  public:
    using ImportJob::ImportJob;

    void setColumns(const ColumnMap& map) override
    {
        // The map is kept before the card test, and the test throws for the whole file, because
        // the card number is the only key members are matched by.
        cols_ = map;
        if (!map.has(Field::CardNumber))
            throw TillError(QStringLiteral("文件中没有“卡号”列，无法对应会员"));
    }

    void addRow(int row, const QStringList& cells) override
    {
        MemberLine l;
        // Stored and looked up through the same sanitiser as the registration dialog's fields.
        l.card = sqlSafeInput(cols_.cell(cells, Field::CardNumber));
        l.name = sqlSafeInput(cols_.cell(cells, Field::MemberName));
        l.mobile = sqlSafeInput(cols_.cell(cells, Field::Mobile));
        // The level text is only used as a lookup key into jxc_hyfl's codes and names. The stored
        // value is the hl_sn found, never this text.
        l.levelText = cols_.cell(cells, Field::Level);
        l.sex = cols_.cell(cells, Field::Sex);
        l.tele = sqlSafeInput(cols_.cell(cells, Field::Telephone));
        l.address = sqlSafeInput(cols_.cell(cells, Field::Address));
        l.idNumber = sqlSafeInput(cols_.cell(cells, Field::IdNumber));
        l.note = sqlSafeInput(cols_.cell(cells, Field::Note));
        // The row is registered before any refusal so that it can be refused. A row with an empty
        // card is still kept, so its other cells are checked and reported too.
        l.out = newRow(row, l.card, l.name);
        if (l.card.isEmpty())
            refuse(l.out, Field::CardNumber, QString(), QString::fromUtf8(kMsgCardNumberRequired));
        // date() refuses an unreadable or month-only date but still returns it; the row is already
        // refused by then.
        l.birthday = date(l, cells, Field::Birthday);
        l.joined = date(l, cells, Field::JoinDate);
        l.expiry = date(l, cells, Field::CardExpiry);
        // An unreadable number is refused inside numberCell. An empty cell leaves pointsGiven or
        // balanceGiven false and the value at 0.
        numberCell(l.out, cells, Field::Points, &l.points, &l.pointsGiven);
        numberCell(l.out, cells, Field::Balance, &l.balance, &l.balanceGiven);
        lines_.push_back(std::move(l));
    }

    void check() override
    {
        // Progress runs through this phase: tick() once per line, and finish() only after the
        // actions are set.
        ImportPhase checking(o_, QStringLiteral("check"));
        // Both a level's name and its code are folded into one map. Names are inserted only when
        // absent, but codes always overwrite. So if one level's name equals another level's code,
        // the code wins in either row order.
        QHash<QString, QString> levels; // folded code or name -> hl_sn
        {
            QSqlQuery q = openSelect(QStringLiteral("select hl_sn,hl_name from jxc_hyfl order by id"));
            while (q.next()) {
                const QString sn = valueText(q.value(0));
                if (!levels.contains(foldKey(valueText(q.value(1)))))
                    levels.insert(foldKey(valueText(q.value(1))), sn);
                levels.insert(foldKey(sn), sn);
            }
        }
        // Every card goes into one batched lookup, empty ones included. Lines with an empty card
        // are skipped below.
        QStringList cards;
        for (const MemberLine& l : lines_)
            cards << l.card;
        // Keyed by foldKey of the stored card, the same folding applied to the file's cards, so
        // both sides compare the same way.
        QHash<QString, StoredMember> stored; // by folded card number
        selectByKeys(QString::fromLatin1(kStoredColumns), QStringLiteral("jxc_hyxx"), QStringLiteral("hy_bh"), cards,
                     [&](const QSqlQuery& q) {
                         StoredMember m;
                         m.sn = valueText(q.value(0));
                         m.card = valueText(q.value(1));
                         m.name = valueText(q.value(2));
                         m.mobile = valueText(q.value(3));
                         m.level = valueText(q.value(4));
                         m.birthday = valueText(q.value(5));
                         m.sex = valueText(q.value(6));
                         m.tele = valueText(q.value(7));
                         m.address = valueText(q.value(8));
                         m.joined = valueText(q.value(9));
                         m.expiry = valueText(q.value(10));
                         m.idNumber = valueText(q.value(11));
                         m.note = valueText(q.value(12));
                         m.points = numOf(q.value(13));
                         m.balance = numOf(q.value(14));
                         stored.insert(foldKey(m.card), m);
                     });
        // The first row with a card claims it. Any later row with the same folded card is refused
        // and names that first row's file row number.
        QHash<QString, int> firstRow; // folded card -> file row
        for (MemberLine& l : lines_) {
            checking.tick();
            if (l.card.isEmpty())
                continue;
            const QString key = foldKey(l.card);
            const auto seen = firstRow.constFind(key);
            if (seen != firstRow.cend()) {
                refuse(l.out, Field::CardNumber, l.card, QStringLiteral("卡号与第%1行重复").arg(*seen));
                continue;
            }
            firstRow.insert(key, rowAt(l.out).row);
            // An empty level leaves l.level empty. compare() then ignores it, and write() chooses
            // a level by points.
            if (!l.levelText.isEmpty()) {
                l.level = levels.value(foldKey(l.levelText));
                if (l.level.isEmpty())
                    refuse(l.out, Field::Level, l.levelText, QStringLiteral("会员等级不存在"));
            }
            const auto it = stored.constFind(key);
            // A card not stored yet makes a new member, and a new member needs a name. An existing
            // member instead gets its sn and a list of changes.
            l.isNew = it == stored.cend();
            if (l.isNew) {
                if (l.name.isEmpty())
                    refuse(l.out, Field::MemberName, QString(), QString::fromUtf8(kMsgNameRequired));
            } else {
                l.sn = it->sn;
                compare(l, *it);
            }
        }
        // A second pass, so that refusals made anywhere above are seen before actions and counts
        // are set. Refused rows count under none of added, changed or unchanged.
        for (MemberLine& l : lines_) {
            ImportRow& row = rowAt(l.out);
            if (row.action == RowAction::Refuse)
                continue;
            if (l.isNew) {
                row.action = RowAction::Add;
                if (l.balance > 0)
                    row.detail = QStringLiteral("期初储值 %1").arg(fmtNum(l.balance, 2));
                ++r_.added;
            } else if (!l.changes.isEmpty()) {
                row.action = RowAction::Change;
                ++r_.changed;
            } else {
                row.action = RowAction::Same;
                ++r_.unchanged;
            }
        }
        checking.finish();
    }

    void write() override
    {
        ImportPhase writing(o_, QStringLiteral("write"));
        // Today's date is used for a missing join date, the opening rows and their document
        // numbers.
        const QString today = todayText();
        const QString mode =
            getFirstValue(QStringLiteral("select hh_sn from jxc_hyyh order by id limit 1")); // the first discount mode
        // The lowest level is the first hl_sn ordered by hl_jfxx and then by id. It is used only
        // when neither the file nor the points give a level.
        const QString lowest = getFirstValue(QStringLiteral("select hl_sn from jxc_hyfl order by hl_jfxx,id limit 1"));
        // 0 means no code has been claimed yet. Only the first new member asks newSerialCode; each
        // later one tries the number after the previous one.
        qint64 nextSn = 0;
        QString nextDoc;
        bool opened = false;
        // Existing members without changes are passed over. Existing members with changes get a
        // single update and no opening rows.
        for (MemberLine& l : lines_) {
            writing.tick();
            if (!l.isNew) {
                if (!l.changes.isEmpty())
                    update(l);
                continue;
            }
            if (nextSn == 0)
                nextSn = newSerialCode(QStringLiteral("jxc_hyxx"), QStringLiteral("hy_sn")).toLongLong();
            // The level is chosen in this order: the file's level, then levelForPoints for the
            // file's points, then the lowest level, then "0" when jxc_hyfl has no rows.
            QString level = l.level;
            if (level.isEmpty())
                level = levelForPoints(l.points);
            if (level.isEmpty())
                level = lowest.isEmpty() ? QStringLiteral("0") : lowest;
            // The file's points go into both hy_jf and hy_zjf. hy_qx is 1 only when an expiry was
            // given. The join date falls back to today.
            QVariantMap row{{u"hy_bh"_s, l.card},
                            {u"hy_name"_s, l.name},
                            {u"hy_jm"_s, bindText(nameInitials(l.name))},
                            {u"hy_mm"_s, QStringLiteral("")},
                            {u"hy_note"_s, bindText(l.note)},
                            {u"hy_tele"_s, bindText(l.tele)},
                            {u"hy_mobile"_s, bindText(l.mobile)},
                            {u"hy_email"_s, QStringLiteral("")},
                            {u"hy_zjlx"_s, QStringLiteral("")},
                            {u"hy_zjhm"_s, bindText(l.idNumber)},
                            {u"hy_dwzy"_s, QStringLiteral("")},
                            {u"hy_address"_s, bindText(l.address)},
                            {u"hy_qtxx"_s, QStringLiteral("")},
                            {u"hl_sn"_s, level},
                            {u"hh_sn"_s, bindText(mode)},
                            {u"hy_jf"_s, l.points},
                            {u"hy_zjf"_s, l.points},
                            {u"hy_zhje"_s, l.balance},
                            {u"hy_status"_s, 1},
                            {u"hy_sj"_s, 1},
                            {u"hy_qx"_s, l.expiry.valid ? 1 : 0},
                            {u"hy_dqrq"_s, bindText(l.expiry.text())},
                            {u"hy_sr"_s, bindText(l.birthday.text())},
                            {u"hy_jrrq"_s, l.joined.valid ? l.joined.text() : today},
                            {u"hy_fsn"_s, QStringLiteral("")},
                            {u"hy_sex"_s, bindText(l.sex)},
                            {u"hy_ye"_s, 0},
                            {u"hy_zje"_s, 0},
                            {u"hy_cs"_s, 0},
                            {u"hy_cg"_s, 0},
                            {u"hy_syje"_s, 0},
                            {u"hy_xjsyje"_s, 0}};
            // The code is claimed by the row (hy_sn is unique): a till registering a member at the
            // same moment makes this take the next one.
            for (int attempt = 0;; ++attempt) {
                // Example: check() found 1005 free, but a till took it before this insert. The
                // insert then fails, the card is not found, and a fresh code is fetched from
                // newSerialCode. After 21 failed attempts the import stops.
                row.insert(u"hy_sn"_s, QString::number(nextSn));
                if (tryInsertRow(QStringLiteral("jxc_hyxx"), row))
                    break;
                // A failure caused by the card itself, registered elsewhere since check(), stops
                // the import instead of retrying under another code.
                if (!getFirstValue(QStringLiteral("select hy_bh from jxc_hyxx where hy_bh=?"), {l.card}).isEmpty())
                    throw TillError(QString::fromUtf8(kMsgCardNumberTaken) + QStringLiteral("（%1）").arg(l.card));
                if (attempt >= 20)
                    throw TillError(QStringLiteral("会员编号生成失败，请重新导入！"));
                nextSn = newSerialCode(QStringLiteral("jxc_hyxx"), QStringLiteral("hy_sn")).toLongLong();
            }
            // The member keeps the code that succeeded. The counter moves one past it, so the next
            // new member tries 1006 after 1005 without another query.
            l.sn = QString::number(nextSn++);
            // The report row is keyed by card, since the code exists only now.
            rowAt(l.out).key = l.card;
            if (l.balance > 0) {
                // Only the first opening balance in a run asks for a dated document number. Each
                // later one takes followingDocNumber of the previous number.
                nextDoc = nextDoc.isEmpty() ? newDocNumberForDate(QStringLiteral("jxc_hyxf"), QStringLiteral("gl_djh"),
                                                                  QStringLiteral("XF"), today)
                                            : followingDocNumber(nextDoc);
                bookOpening(l, nextDoc, today);
                opened = true;
            }
        }
        // The opening account's cash balance is recalculated once, after every opening row is in,
        // and only when at least one was booked.
        if (opened)
            recalcCashBalance(QString::fromUtf8(kOpeningAccount), today);
        writing.finish();
        // Nothing is logged when the file only confirmed members that were already stored
        // unchanged.
        if (r_.added + r_.changed > 0)
            addLog(QStringLiteral("导入会员资料：新增%1个，修改%2个").arg(r_.added).arg(r_.changed));
    }

  private:
    // Member dates must name a day, so a month-only value like "2026-03" is refused here, unlike
    // in the stock import.
    CellDate date(const MemberLine& l, const QStringList& cells, Field f)
    {
        const QString text = cols_.cell(cells, f);
        if (text.isEmpty())
            return {};
        CellDate d = parseCellDate(text);
        if (!d.valid)
            refuse(l.out, f, text, QStringLiteral("日期不正确"));
        else if (d.monthOnly)
            refuse(l.out, f, text, QStringLiteral("日期要写到日"));
        return d;
    }

    // A cell left empty never clears a stored value. A non-empty cell that differs becomes a
    // change, and it is described as caption “old”→“new” in the row detail.
    void compare(MemberLine& l, const StoredMember& m)
    {
        QStringList said;
        auto text = [&](const QString& given, const QString& stored, const char* column, Field f) {
            if (given.isEmpty() || given == stored)
                return;
            l.changes.insert(QLatin1String(column), given);
            said << QStringLiteral("%1“%2”→“%3”").arg(fieldCaption(f), stored, given);
        };
        text(l.name, m.name, "hy_name", Field::MemberName);
        // The initials follow the name only when the name itself changes.
        if (l.changes.contains(u"hy_name"_s))
            l.changes.insert(u"hy_jm"_s, nameInitials(l.name));
        text(l.mobile, m.mobile, "hy_mobile", Field::Mobile);
        // The level code found in check() is compared, not the file's text. A file naming a level
        // by its name therefore matches a stored code.
        text(l.level, m.level, "hl_sn", Field::Level);
        // Dates are compared by their text form. A stored date written in any other form than the
        // one text() gives counts as a change.
        text(l.birthday.text(), m.birthday, "hy_sr", Field::Birthday);
        text(l.sex, m.sex, "hy_sex", Field::Sex);
        text(l.tele, m.tele, "hy_tele", Field::Telephone);
        text(l.address, m.address, "hy_address", Field::Address);
        text(l.joined.text(), m.joined, "hy_jrrq", Field::JoinDate);
        text(l.expiry.text(), m.expiry, "hy_dqrq", Field::CardExpiry);
        // A changed expiry also sets hy_qx to 1, as write() does for a new member that has an
        // expiry.
        if (l.changes.contains(u"hy_dqrq"_s))
            l.changes.insert(u"hy_qx"_s, 1);
        text(l.idNumber, m.idNumber, "hy_zjhm", Field::IdNumber);
        text(l.note, m.note, "hy_note", Field::Note);
        rowAt(l.out).detail = said.join(u"，"_s);
        // The report shows the stored name when the file's name cell is empty.
        if (rowAt(l.out).name.isEmpty())
            rowAt(l.out).name = m.name;
        // Points and stored value of a member the till already serves move only with its own
        // postings (sales, recharges, redemptions): the file's figures are reported, not written.
        QStringList kept;
        // Differing points or balance are only collected into r_.notes with both figures. They
        // never enter changes.
        if (l.pointsGiven && !sameNumber(l.points, m.points))
            kept << QStringLiteral("积分（文件 %1，现有 %2）").arg(detailNumber(l.points), detailNumber(m.points));
        if (l.balanceGiven && !sameNumber(l.balance, m.balance))
            kept << QStringLiteral("储值余额（文件 %1，现有 %2）").arg(fmtNum(l.balance, 2), fmtNum(m.balance, 2));
        if (!kept.isEmpty())
            r_.notes
                << QStringLiteral("第%1行 会员%2已存在，未改%3").arg(rowAt(l.out).row).arg(l.card, kept.join(u"、"_s));
    }

    // Each change becomes "column=?" with its value in the same order, and the member's sn is the
    // last argument for the where clause. The column names come only from compare()'s literals.
    void update(const MemberLine& l)
    {
        QStringList sets;
        QVariantList args;
        for (auto it = l.changes.cbegin(); it != l.changes.cend(); ++it) {
            sets << it.key() + QStringLiteral("=?");
            args << it.value();
        }
        args << l.sn;
        execSql(QStringLiteral("update jxc_hyxx set %1 where hy_sn=?").arg(sets.join(QLatin1Char(','))), args);
    }

    // The opening row of the member ledger (dated by day, as the ledger's entries that are no
    // takings are) and its cash-journal row.
    void bookOpening(const MemberLine& l, const QString& doc, const QString& today)
    {
        // The note is "导入：" followed by the file's name without its folder. It is written on both
        // rows.
        const QString note = QStringLiteral("导入：") + QFileInfo(o_.file).fileName();
        const QString op = bindText(operatorName());
        // The whole balance goes into xf_je, with every payment and bonus column at 0 and the
        // opening state. That keeps the row apart from sales and recharges.
        insertRow(QStringLiteral("jxc_hyxf"), {{u"gl_djh"_s, doc},
                                               {u"hy_sn"_s, l.sn},
                                               {u"xf_rq"_s, today},
                                               {u"xf_je"_s, l.balance},
                                               {u"xf_yhje"_s, 0},
                                               {u"xf_djq"_s, 0},
                                               {u"xf_czk"_s, 0},
                                               {u"xf_xj"_s, 0},
                                               {u"xf_xyk"_s, 0},
                                               {u"xf_wxje"_s, 0},
                                               {u"xf_zfbje"_s, 0},
                                               {u"xf_zlje"_s, 0},
                                               {u"a_name"_s, op},
                                               {u"xf_note"_s, note},
                                               {u"xf_zt"_s, QString::fromUtf8(kOpeningState)},
                                               {u"xf_zsrq"_s, QStringLiteral("")},
                                               {u"hs_zsfs"_s, 0},
                                               {u"hs_myje"_s, 0},
                                               {u"hs_zsje"_s, 0}});
        // Same document number and date as the ledger row. xj_kmmc holds the opening account,
        // which is the one recalculated at the end of write().
        insertRow(QStringLiteral("jxc_xjyh"), {{u"xj_rq"_s, today},
                                               {u"gl_djh"_s, doc},
                                               {u"xj_dlx"_s, QString::fromUtf8(kOpeningCashKind)},
                                               {u"xj_je"_s, l.balance},
                                               {u"a_name"_s, op},
                                               {u"u_name"_s, QStringLiteral("")},
                                               {u"ghs_name"_s, bindText(l.name)},
                                               {u"ghs_sn"_s, l.sn},
                                               {u"ck_name"_s, QStringLiteral("")},
                                               {u"xj_note"_s, note},
                                               {u"xj_kmmc"_s, QString::fromUtf8(kOpeningAccount)},
                                               {u"xj_chk"_s, QStringLiteral("1")},
                                               {u"xj_ljje"_s, 0}});
    }

    // Kept in file order, so write() adds members and numbers their documents in the order of the
    // file.
    std::vector<MemberLine> lines_;
};

} // namespace

// Each call returns a new job bound to these options and this report.
std::unique_ptr<ImportJob> memberImportJob(const ImportOptions& o, ImportReport& r)
{
    return std::make_unique<MemberImport>(o, r);
}

} // namespace till
