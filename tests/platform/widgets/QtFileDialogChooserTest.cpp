// The file chooser on Qt's file dialog: shown without blocking, limited to the asked types,
// and answering once with the chosen file or nothing.
#include "platform/linux/QtFileDialogChooser.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace velmo;

namespace {

QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(QtFileDialogChooserTest, AnswersOnceWithTheChosenFileOrNothing)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString path = temp.path() + QStringLiteral("/client.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{}");
    file.close();

    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        std::vector<std::optional<QString>> answers;
        QtFileDialogChooser chooser;
        chooser.chooseFileToOpen({QStringLiteral("Choose the file."), {QStringLiteral("application/json")}},
                                 [&](std::optional<QString> chosen) { answers.push_back(chosen); });
        QFileDialog* dialog = openDialog();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(answers.empty()); // nothing waits for the user
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose the file."));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
        EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
        EXPECT_TRUE(dialog->nameFilters().join(QLatin1Char(' ')).contains(QStringLiteral("*.json")));
        const QPointer<QFileDialog> watched(dialog);
        if (accepted) {
            dialog->setDirectory(temp.path());
            dialog->selectFile(path);
            // What the Open button does.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.front(), accepted ? std::optional(path) : std::nullopt);
        EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); })); // closed and deleted
    }
}

// The chooser is a dialog of the window that asked (a child window, so the window manager
// keeps it in front of that window, even of one kept above others), or of the window the
// user is in when the asking view's window is gone from the screen or none was named.
TEST(QtFileDialogChooserTest, StandsInFrontOfTheWindowThatAskedForIt)
{
    QWidget asking;
    auto* view = new QWidget(&asking);
    asking.show();
    QWidget active;
    active.show();
    QWidget hidden;
    auto* hiddenView = new QWidget(&hidden);

    const struct Case {
        const char* name;
        QObject* owner;
        QWidget* window;
    } cases[] = {
        {"a view of a window on screen", view, &asking},
        {"a view of a hidden window", hiddenView, &active},
        {"no view", nullptr, &active},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool saving : {false, true}) {
            // The user is in that window (an earlier chooser took the activation).
            QApplication::setActiveWindow(&active);
            QtFileDialogChooser chooser;
            if (saving)
                chooser.chooseFileToSave({QStringLiteral("Save."), QStringLiteral("a.json"), {}, c.owner}, {});
            else
                chooser.chooseFileToOpen({QStringLiteral("Open."), {}, {}, c.owner}, {});
            QFileDialog* dialog = openDialog();
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->parentWidget(), c.window);
            EXPECT_TRUE(dialog->isWindow());
            EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
            const QPointer<QFileDialog> watched(dialog);
            dialog->reject();
            EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }));
        }
    }
}
