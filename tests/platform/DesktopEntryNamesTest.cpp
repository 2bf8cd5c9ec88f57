// Application names from desktop entries, found by window class.
#include "QtPrinters.h"

#include "platform/linux/DesktopEntryNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

class DesktopEntryNamesTest : public ::testing::Test {
protected:
    QTemporaryDir user;
    QTemporaryDir system;

    static void write(const QTemporaryDir& root, const QString& relative, const QByteArray& content)
    {
        const QString path = root.filePath(QStringLiteral("applications/") + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    void SetUp() override
    {
        write(system, QStringLiteral("org.gnome.TextEditor.desktop"),
              "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\n"
              "[Desktop Action new-window]\nName=New Window\n");
        write(system, QStringLiteral("org.keepassxc.KeePassXC.desktop"),
              "[Desktop Entry]\nName=KeePassXC\nStartupWMClass=keepassxc\n");
        write(system, QStringLiteral("code.desktop"),
              "# comment\n[Desktop Entry]\nName = Visual Editor\nStartupWMClass=Code\n");
        write(system, QStringLiteral("kde4/dolphin.desktop"), "[Desktop Entry]\nName=Dolphin\n");
        write(system, QStringLiteral("gone.desktop"), "[Desktop Entry]\nName=Gone\n");
        // The user's own entries come first; a hidden one removes the application.
        write(user, QStringLiteral("code.desktop"), "[Desktop Entry]\nName=My Editor\nStartupWMClass=Code\n");
        write(user, QStringLiteral("gone.desktop"), "[Desktop Entry]\nName=Gone\nHidden=true\n");
    }
};

TEST_F(DesktopEntryNamesTest, FindsNamesByWindowClass)
{
    DesktopEntryNames names({user.path(), system.path()}, QStringLiteral("en_GB"));
    EXPECT_EQ(names.nameFor(QStringLiteral("Code")), QStringLiteral("My Editor"));
    EXPECT_EQ(names.nameFor(QStringLiteral("KeePassXC")), QStringLiteral("KeePassXC"));
    EXPECT_EQ(names.nameFor(QStringLiteral("org.gnome.TextEditor")), QStringLiteral("Text Editor"));
    EXPECT_EQ(names.nameFor(QStringLiteral("kde4-dolphin")), QStringLiteral("Dolphin"));
    EXPECT_EQ(names.nameFor(QStringLiteral("Unknown")), std::nullopt);
    EXPECT_EQ(names.nameFor(QString()), std::nullopt);
    EXPECT_EQ(names.nameFor(QStringLiteral("gone")), std::nullopt);
}

TEST_F(DesktopEntryNamesTest, AChosenEntryGivesTheIdentifierItsWindowsCarry)
{
    write(system, QStringLiteral("notes.txt"), "[Desktop Entry]\nName=Not an entry\n");
    write(system, QStringLiteral("broken.desktop"), "Name=No group\n");
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"code.desktop", QStringLiteral("Code")},
        {"org.keepassxc.KeePassXC.desktop", QStringLiteral("keepassxc")},
        // Without a window class: the application ID, which newer toolkits use as the class.
        {"org.gnome.TextEditor.desktop", QStringLiteral("org.gnome.TextEditor")},
        {"notes.txt", std::nullopt},
        {"broken.desktop", std::nullopt},
        {"missing.desktop", std::nullopt},
    };
    for (const auto& [file, identifier] : cases)
        EXPECT_EQ(DesktopEntryNames::identifierOf(system.filePath(QStringLiteral("applications/") + file)), identifier)
            << file;
}

TEST_F(DesktopEntryNamesTest, PrefersTheUsersLanguage)
{
    DesktopEntryNames names({user.path(), system.path()}, QStringLiteral("de_AT"));
    EXPECT_EQ(names.nameFor(QStringLiteral("org.gnome.texteditor")), QStringLiteral("Texteditor"));
}

} // namespace
} // namespace velmo
