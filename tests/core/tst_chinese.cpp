// Qt's own texts in Chinese: the buttons of the till's questions and notices, the save-file window and
// the print preview, with the translations the program loads at start.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "core/ui/boxkeys.h"
#include "core/ui/messages.h"
#include "core/ui/translations.h"

using namespace till;

namespace {

// The texts of a dialog's buttons, mnemonic markers removed ("是(&Y)" reads "是(Y)").
QStringList buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (!b->text().isEmpty())
            texts << b->text().remove(QLatin1Char('&'));
    return texts;
}

// Runs `act` on the next modal window once it is up, while the caller blocks in it.
void onNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        // The till's own boxes are modal by its rule, not the toolkit's.
        QWidget* w = till::openBox();
        if (!w)
            w = QApplication::activeModalWidget();
        if (w) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

bool anyStartsWith(const QStringList& texts, const QString& start)
{
    for (const QString& t : texts)
        if (t.startsWith(start))
            return true;
    return false;
}

} // namespace

class TstChinese : public QObject {
    Q_OBJECT
  private Q_SLOTS:
    void initTestCase();
    void questionAndNoticeButtons();
    void saveFileWindow();
    void printPreview();
};

void TstChinese::initTestCase()
{
    QVERIFY2(installChineseTranslations(qApp), "Qt's Chinese translations are not installed");
}

void TstChinese::questionAndNoticeButtons()
{
    QStringList seen;
    onNextModal([&seen](QWidget* w) {
        seen = buttonTexts(w);
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box)
            box->button(QMessageBox::Cancel)->click();
    });
    QCOMPARE(askYesNoCancel(nullptr, QStringLiteral("是否保存？")), Answer::Cancel);
    QVERIFY2(anyStartsWith(seen, QStringLiteral("是")) && anyStartsWith(seen, QStringLiteral("否")) &&
                 seen.contains(QStringLiteral("取消")),
             qPrintable(seen.join(QLatin1Char('|'))));

    onNextModal([&seen](QWidget* w) {
        seen = buttonTexts(w);
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->button(QMessageBox::Ok)->click();
    });
    showNotice(nullptr, QStringLiteral("已保存"));
    QCOMPARE(seen, QStringList{QStringLiteral("确定")});
}

void TstChinese::saveFileWindow()
{
    // Qt's own file window (the one a kiosk till without a desktop shows).
    QFileDialog dialog(nullptr, QString(), QString(), QStringLiteral("Excel (*.xlsx)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    QStringList seen;
    onNextModal([&seen](QWidget* w) {
        seen = buttonTexts(w);
        for (auto* label : w->findChildren<QLabel*>())
            seen << label->text().remove(QLatin1Char('&'));
        static_cast<QDialog*>(w)->reject();
    });
    dialog.exec();
    QVERIFY2(anyStartsWith(seen, QStringLiteral("保存")) && seen.contains(QStringLiteral("取消")) &&
                 anyStartsWith(seen, QStringLiteral("文件名称")),
             qPrintable(seen.join(QLatin1Char('|'))));
}

void TstChinese::printPreview()
{
    QPrinter printer;
    QPrintPreviewDialog dialog(&printer);
    QStringList seen;
    onNextModal([&seen](QWidget* w) {
        for (auto* a : w->findChildren<QAction*>())
            seen << a->text();
        static_cast<QDialog*>(w)->reject();
    });
    dialog.exec();
    QVERIFY2(seen.contains(QStringLiteral("打印")), qPrintable(seen.join(QLatin1Char('|'))));
}

QTEST_MAIN(TstChinese)
#include "tst_chinese.moc"
