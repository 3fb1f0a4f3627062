// The sum of the tenders.
#include "widgets/tenders.h"

#include "core/numbers.h"

namespace till {

double Tenders::sum() const
{
    double s = 0;
    for (double a : amount)
        s += a;
    return clean(s);
}

} // namespace till
