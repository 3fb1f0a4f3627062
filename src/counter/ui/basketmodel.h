// The basket grid's model BasketModel: the rows of the open sale's basket query, sixteen columns shown.
#pragma once
#include <QString>
#include <QStringList>

#include "widgets/ui/linesmodel.h"

namespace till {

// The basket query Q_Posxs: every column of the rows, the sixteen grid columns shown.
class BasketModel : public LinesModel {
    Q_OBJECT
  public:
    explicit BasketModel(QObject* parent = nullptr);

    // Reads the basket of the sale and the operator again.
    void open(const QString& docNumber, const QString& operatorName);
    void close() { clear(); }
    // Reads the one line `id` of the sale's basket again (see LinesModel::readLine). Answers its
    // row, -1 when gone.
    int refreshLine(const QString& docNumber, const QString& operatorName, qint64 id);

    // The grid's columns: field names and captions, in order.
    static const QStringList& fields();
    static const QStringList& captions();
    static int columnOf(const QString& field) { return fields().indexOf(field); }

  private:
    void readFrom(const QString& docNumber, const QString& operatorName);
};

} // namespace till
