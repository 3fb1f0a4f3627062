// Pinyin initials of Chinese names, read from the generated table of U+4E00..U+9FA5.
#include "database/pinyin.h"

namespace till {

extern const char* const kPinyinTable;
extern const int kPinyinTableSize;

namespace {
constexpr char16_t kFirstIdeograph = 0x4E00;
constexpr char16_t kLastIdeograph = 0x9FA5;
constexpr int kLettersPerIdeograph = 3;

bool isTableIdeograph(char16_t u)
{
    return u >= kFirstIdeograph && u <= kLastIdeograph;
}
} // namespace

QString initialsOf(QChar c)
{
    const char16_t u = c.unicode();
    if (!isTableIdeograph(u))
        return QString();
    const int at = (u - kFirstIdeograph) * kLettersPerIdeograph;
    if (at + kLettersPerIdeograph > kPinyinTableSize)
        return QString();
    QString letters;
    for (int i = 0; i < kLettersPerIdeograph; ++i) {
        const char ch = kPinyinTable[at + i];
        if (ch != ' ')
            letters += QLatin1Char(ch);
    }
    return letters;
}

QString nameInitials(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 128 && isTableIdeograph(c.unicode())) {
            const QString letters = initialsOf(c);
            // The few ideographs without a Mandarin reading stay as they are.
            out += letters.isEmpty() ? c : letters.at(0);
        } else {
            out += c;
        }
    }
    // Only a-z change: full-width and other letters keep their form.
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace till
