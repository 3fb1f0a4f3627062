// The hotkey dialog: key release in an edit assigns that key to the edit's command.
#include "settings/ui/poskey.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/error.h"
#include "core/ui/dialogkeys.h"
#include "core/ui/messages.h"
#include "settings/hotkeys.h"
#include "settings/vkeys.h"

namespace till {

namespace {
// Letters, digits, the arrows and F5 get no key from this dialog: keyCodeName gives them no name,
// so assignHotkey ignores them, and it refuses F5.
const QString kNote = QStringLiteral(
    "快捷键不能设置成数字键或字母键，请选用各功能键！\r(默认F5为“付款”的快捷键，上下方向键为选择记录键！)");
} // namespace

TF_PosKey::TF_PosKey(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("快捷键设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("功能表：")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("快捷键：")), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("功能表：")), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("快捷键：")), 0, 3);

    // Two columns of six, in the order the legend pairs them.
    const struct {
        // Each row holds the address of a member pointer, so the loop fills tfk and the rest; the
        // command refers to one of the hotkey name constants.
        QLineEdit** edit;
        const char* objectName;
        const QString& command;
    } rows[] = {
        {&tfk, "tfk", hotkey::Pay},
        {&tlltp, "tlltp", hotkey::Picture},
        {&tqx, "tqx", hotkey::OpenDrawer},
        {&tgd, "tgd", hotkey::Hold},
        {&tjg, "tjg", hotkey::Recall},
        {&tsc, "tsc", hotkey::DeleteLine},
        {&tqq, "tqq", hotkey::DeleteAll},
        {&txgsl, "txgsl", hotkey::EditQuantity},
        {&txzhy, "txzhy", hotkey::SelectMember},
        {&tsj, "tsj", hotkey::LockScreen},
        {&txgzk, "txgzk", hotkey::EditDiscount},
        {&tswzp, "tswzp", hotkey::Gift},
    };
    int i = 0;
    for (const auto& row : rows) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(row.objectName));
        // Read-only so that a pressed key never becomes text; the edit only shows the key name,
        // and the event filter takes the keys.
        edit->setReadOnly(true);
        edit->installEventFilter(this);
        *row.edit = edit;
        // commandOfEdit_ is the one link between edits and commands; editOf, FormActivate,
        // setKeyValkue and eventFilter all go through it.
        commandOfEdit_.insert(edit, row.command);
        auto* caption = new QLabel(row.command + QStringLiteral("："));
        caption->setBuddy(edit);
        // Two commands per grid row below the header row, caption then edit. Example: i = 3 (Hold)
        // gives r = 2 and c = 2, so the caption goes in column 2 and the edit in column 3.
        const int r = 1 + i / 2;
        const int c = (i % 2) * 2;
        grid->addWidget(caption, r, c, Qt::AlignRight);
        grid->addWidget(edit, r, c + 1);
        ++i;
    }

    // The text breaks its line with a lone CR, which Qt would draw as a space.
    note = new QLabel(QString(kNote).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    note->setWordWrap(true);

    btnStart = new QPushButton(QStringLiteral("单击该按钮开始设置快捷键"));
    btnSave = new QPushButton(QStringLiteral("确定"));
    btnExit = new QPushButton(QStringLiteral("退出"));
    // Enter is a key to assign here, never a way to press a button.
    clickOnlyButtons({btnStart, btnSave, btnExit});
    connect(btnStart, &QPushButton::clicked, this, &TF_PosKey::btnStartClick);
    connect(btnSave, &QPushButton::clicked, this, &TF_PosKey::btnSaveClick);
    connect(btnExit, &QPushButton::clicked, this, &TF_PosKey::btnExitClick);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStart);
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnExit);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(note);
    top->addLayout(buttons);

    // Fills the edits with the stored key names and disables them, so no key is taken until the
    // start button is pressed.
    FormActivate();
}

QLineEdit* TF_PosKey::editOf(const QString& command) const
{
    // A reverse lookup over the twelve pairs; nullptr for a command that has no edit.
    return commandOfEdit_.key(command, nullptr);
}

void TF_PosKey::showEvent(QShowEvent* e)
{
    applyFontSize(this);
    QDialog::showEvent(e);
}

void TF_PosKey::FormActivate()
{
    try {
        // A database error stops the filling at that command, so later edits may stay blank; the
        // error is shown and the edits are still disabled afterwards.
        for (auto it = commandOfEdit_.cbegin(); it != commandOfEdit_.cend(); ++it)
            it.key()->setText(hotkeyNameOf(it.value()));
    } catch (const std::exception& e) {
        showError(this, e);
    }
    setKeyValkue(false);
}

void TF_PosKey::btnStartClick()
{
    setKeyValkue(true);
    // The focus goes to the Pay edit, so the first key released assigns the pay key.
    tfk->setFocus();
}

void TF_PosKey::setKeyValkue(bool enabled)
{
    for (auto it = commandOfEdit_.cbegin(); it != commandOfEdit_.cend(); ++it)
        it.key()->setEnabled(enabled);
}

// The key is stored inside assignHotkey, so nothing waits for the OK button. On a refusal the edit
// keeps its old name, and an ignored key changes nothing.
void TF_PosKey::saveValue(QLineEdit* edit, const QString& command, int keyCode)
{
    try {
        const HotkeyAssignment r = assignHotkey(command, keyCode);
        if (r.outcome == HotkeyAssignment::Refused)
            showNotice(this, r.message);
        else if (r.outcome == HotkeyAssignment::Assigned)
            edit->setText(r.keyName);
    } catch (const std::exception& e) {
        showError(this, e);
    }
}

void TF_PosKey::btnSaveClick()
{
    // Stores nothing: every key was stored when it was released. The button only signals that the
    // legend should be refreshed.
    Q_EMIT legendChanged();
    accept();
}

void TF_PosKey::btnExitClick()
{
    // Closing keeps the keys already stored.
    reject();
}

void TF_PosKey::keyPressEvent(QKeyEvent* e)
{
    // Reached only outside the edits, because the filter swallows Esc inside them.
    if (e->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TF_PosKey::eventFilter(QObject* watched, QEvent* e)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && commandOfEdit_.contains(edit)) {
        if (e->type() == QEvent::KeyPress) {
            // Esc belongs to the edit while it has the focus: it has no name and closes nothing.
            if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                return true;
        } else if (e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            // A held key repeats its release; only the real one assigns.
            if (!k->isAutoRepeat() && edit->isEnabled())
                saveValue(edit, commandOfEdit_.value(edit), vkFromQtKey(k->key(), k->modifiers()));
            // Every release on an edit is swallowed, including auto-repeats and releases while the
            // edits are disabled. Other key presses go on to the read-only edit.
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

} // namespace till
