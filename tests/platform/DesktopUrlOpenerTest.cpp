#include "platform/linux/DesktopUrlOpener.h"

#include "BareDesktop.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace velmo;
using namespace velmo::test;

TEST(DesktopUrlOpenerTest, HandsTheAddressToTheBrowserTheUserNamed)
{
    if (!BareDesktop::inChildOnDisplay())
        return;
    QTemporaryDir folder;
    const QString received = folder.filePath(QStringLiteral("received"));
    const BareDesktop desktop(folder.path(), "printf '%s' \"$1\" > \"" + received.toUtf8() + ".part\" && mv \""
                                                 + received.toUtf8() + ".part\" \"" + received.toUtf8() + "\"\n");

    const QUrl address(QStringLiteral("https://accounts.example.com/auth?client_id=a&scope=x%20y&state=s1"));
    DesktopUrlOpener opener;
    ASSERT_TRUE(opener.open(address));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(received); }, 10000));
    QFile result(received);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl::fromEncoded(result.readAll()), address);
}

TEST(DesktopUrlOpenerTest, FailsQuietlyWhereTheDesktopCannotOpenAddresses)
{
    // The offscreen platform has no way to open an address; Qt's complaint would name it.
    QStringList printed;
    static QStringList* sink = nullptr;
    sink = &printed;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });
    DesktopUrlOpener opener;
    EXPECT_FALSE(opener.open(QUrl()));
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://example.com/?state=secret-state"))));
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(printed.isEmpty()) << printed.join(QLatin1Char('\n')).toStdString();
}
