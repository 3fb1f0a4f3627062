// Character replacement tables of the sanitisers.
#include "database/sqlsafe.h"

#include "core/cleantext.h"

#include <utility>

namespace till {

namespace {
// One replacement rule: the ASCII character, the text put in its place, and whether the reduced
// set uses it; an empty `to` deletes the character.
struct Repl {
    char16_t from;
    const char16_t* to;
    bool reduced; // also in sqlSafeInput
};

// Entries are applied in order, but each replacement is non-ASCII, so no entry can produce a later
// entry's `from`. For example, sqlSafe turns "it's 5%" into "it‘s 5％", and "^" or "`" vanish.
const Repl kTable[] = {
    {u'\'', u"\u2018", true}, {u'?', u"\uFF1F", true},  {u'%', u"\uFF05", true},  {u'!', u"\uFF01", true},
    {u'$', u"\uFFE5", true},  {u'&', u"\uFF06", true},  {u',', u"\uFF0C", true},  {u'(', u"\uFF08", false},
    {u')', u"\uFF09", false}, {u'+', u"\uFF0B", false}, {u'-', u"\uFF0D", false}, {u'/', u"\uFF0F", false},
    {u'@', u"\uFF20", true},  {u'^', u"", true},        {u'~', u"\uFF5E", true},  {u'`', u"", true},
    {u'"', u"\u201C", true},
};

QString replaceAll(const QString& text, bool reducedOnly)
{
    QString s = text;
    for (const Repl& r : kTable) {
        if (reducedOnly && !r.reduced)
            continue;
        s.replace(QChar(r.from), QString::fromUtf16(r.to));
    }
    return s;
}
} // namespace

QString sqlSafe(const QString& text)
{
    return replaceAll(text, false);
}
QString sqlSafeInput(const QString& text)
{
    return replaceAll(text, true);
}

// Trimming happens before sanitising, so " abc " and "abc" give the same stored form.
QString passwordForm(const QString& typed)
{
    // Control characters never reach a stored password, typed or pasted.
    return sqlSafe(cleanText(typed).trimmed());
}

} // namespace till
