// Applying skins as application style sheets.
#include "settings/ui/skin.h"

#include <QApplication>
#include <QPointer>

#include "settings/skin.h"

namespace till {

TF_Skin::TF_Skin(QObject* parent) : QObject(parent) {}

TF_Skin* TF_Skin::instance()
{
    static QPointer<TF_Skin> one;
    if (!one)
        one = new TF_Skin(qApp); // freed with the application
    return one;
}

QString TF_Skin::ChangeSkin(const QString& name)
{
    current_ = availableSkin(name.trimmed());
    qApp->setStyleSheet(readSkinSheet(current_));
    return current_;
}

QString TF_Skin::setAdminSkin()
{
    return ChangeSkin(operatorSkin());
}

} // namespace till
