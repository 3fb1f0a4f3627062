// Typed and pasted text made safe to store and print: control characters out, over-long searches refused.
#pragma once
#include <QString>

namespace till {

// A character that steers a terminal, a printer or the direction of text instead of showing:
// C0 (NUL..US), DEL, C1 (U+0080..U+009F), the bidirectional marks, embeddings, overrides and
// isolates (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069), the line and paragraph
// separators, the byte order mark and the interlinear annotation marks. An ESC in a remark
// would reach the receipt printer as a command; an RLO would print a name backwards.
bool isControlChar(char32_t c);
// `text` without control characters and without halves of broken surrogate pairs.
QString cleanText(const QString& text);
bool hasControlChars(const QString& text);

// A search key longer than the longest column it is compared with can match nothing; refusing it
// spares the database a pattern it cannot take (SQLite stops at 50,000 bytes with an English error).
// Raises TillError "查询内容太长，最多只能输入N个字，请重新输入！" when `key` has more than `maxChars`
// characters.
void checkSearchKey(const QString& key, int maxChars);
bool searchKeyTooLong(const QString& key, int maxChars);
QString searchTooLongMessage(int maxChars);

} // namespace till
