// The save dialog of list exports: the filter pairs become Qt name filters; tests may answer instead.
#include "report/ui/savefile.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace till {

namespace {

SaveFileHook& hook()
{
    static SaveFileHook h;
    return h;
}

} // namespace

void setSaveFileHook(SaveFileHook h)
{
    hook() = std::move(h);
}

SaveChoice chooseSaveFile(QWidget* parent, const QString& filter)
{
    // "(*.xlsx)|*.xlsx|(*.xls)|*.xls": caption and pattern in turn.
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList names, patterns;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        names << QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]);
        patterns << parts[i + 1];
    }
    SaveChoice choice;
    if (hook()) {
        choice = hook()(filter);
    } else {
        QString selected = names.value(0);
        choice.path =
            QFileDialog::getSaveFileName(parent, QString(), QString(), names.join(QStringLiteral(";;")), &selected);
        choice.filter = std::max(0, int(names.indexOf(selected)));
    }
    if (choice.path.isEmpty())
        return choice;
    const QString ext = patterns.value(choice.filter).mid(1); // ".xlsx"
    if (!ext.isEmpty() && QFileInfo(choice.path).suffix().isEmpty())
        choice.path += ext;
    return choice;
}

} // namespace till
