// Text boxes sized to the column they fill.
#pragma once

class QLineEdit;

namespace till {

// A box whose text is stored in table.column takes no more characters than the catalogue gives
// that column (textWidth).
void fitColumn(QLineEdit* box, const char* table, const char* column);

} // namespace till
