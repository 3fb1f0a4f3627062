// The skin switcher: applies a skin's style sheet to the whole application.
#pragma once
#include <QObject>
#include <QString>

namespace till {

// Never shown: it only holds the skin operations. One instance lives for the whole run.
class TF_Skin : public QObject {
    Q_OBJECT
  public:
    static TF_Skin* instance();

    // Applies the named skin, falling back to the default skin and then to the toolkit's own look
    // when files are missing. Answers the skin applied (empty for the toolkit's look).
    QString ChangeSkin(const QString& name);
    // Applies the current operator's skin, giving the operator a row on the first log-in.
    QString setAdminSkin();
    QString currentSkin() const { return current_; }

  private:
    explicit TF_Skin(QObject* parent);
    QString current_;
};

} // namespace till
