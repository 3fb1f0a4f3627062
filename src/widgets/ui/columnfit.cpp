// Text boxes sized to the column they fill.
#include "widgets/ui/columnfit.h"

#include <QLineEdit>

#include "database/catalogue.h"

namespace till {

void fitColumn(QLineEdit* box, const char* table, const char* column)
{
    const int width = textWidth(QLatin1String(table), QLatin1String(column));
    if (width > 0)
        box->setMaxLength(width);
}

} // namespace till
