// Removing control characters from free text, and the length check of search keys.
#include "core/cleantext.h"

#include "core/error.h"

namespace till {

bool isControlChar(char32_t c)
{
    // Example: ESC (0x1B) and tab (0x09) are below 0x20, and U+202E lies in 0x202A..0x202E, so all
    // three count. This means cleanText also drops tabs and line breaks.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB);
}

QString cleanText(const QString& text)
{
    // Text without control characters is returned unchanged, which skips the copy.
    if (!hasControlChars(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // isControlChar lists only characters below U+10000, so a whole surrogate pair is kept
        // without a test.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += ch;
            out += text.at(++i);
            continue;
        }
        // A lone surrogate, such as a low half with no high half before it, is dropped.
        if (ch.isSurrogate() || isControlChar(ch.unicode()))
            continue;
        out += ch;
    }
    return out;
}

bool hasControlChars(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (ch.isSurrogate() || isControlChar(ch.unicode()))
            return true;
    }
    return false;
}

QString searchTooLongMessage(int maxChars)
{
    return QStringLiteral("查询内容太长，最多只能输入%1个字，请重新输入！").arg(maxChars);
}

bool searchKeyTooLong(const QString& key, int maxChars)
{
    // Characters as the cashier counts them: a pair of surrogates is one.
    qsizetype chars = key.size();
    // Example: one emoji (two UTF-16 units) plus three Han characters counts 4.
    for (const QChar c : key)
        if (c.isLowSurrogate())
            --chars;
    // A maxChars of 0 or less turns the check off.
    return maxChars > 0 && chars > maxChars;
}

void checkSearchKey(const QString& key, int maxChars)
{
    if (searchKeyTooLong(key, maxChars))
        throw TillError(searchTooLongMessage(maxChars));
}

} // namespace till
