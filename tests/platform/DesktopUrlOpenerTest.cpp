#include "platform/linux/DesktopUrlOpener.h"

#include "BareDesktop.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

// An xdg-open of the test's own on PATH: it prints the address, as a browser it starts may, and
// then leaves it in "received" of its folder.
QByteArray loudXdgOpen(const QString& folder)
{
    const QString path = folder + QStringLiteral("/xdg-open");
    QFile script(path);
    const QByteArray received = (folder + QStringLiteral("/received")).toUtf8();
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"opening $1\"; echo \"opening $1\" >&2\nprintf '%s' \"$1\" > \"" + received
                 + ".part\" && mv \"" + received + ".part\" \"" + received + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder.toUtf8();
}

// What the program writes to its standard output and error while it lives, kept in a file.
class CapturedOutput {
public:
    explicit CapturedOutput(const QString& path)
        : m_file(::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600))
        , m_out(::dup(STDOUT_FILENO))
        , m_error(::dup(STDERR_FILENO))
    {
        std::fflush(nullptr);
        ::dup2(m_file, STDOUT_FILENO);
        ::dup2(m_file, STDERR_FILENO);
    }
    ~CapturedOutput()
    {
        std::fflush(nullptr);
        ::dup2(m_out, STDOUT_FILENO);
        ::dup2(m_error, STDERR_FILENO);
        for (const int fd : {m_file, m_out, m_error})
            ::close(fd);
    }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

private:
    int m_file;
    int m_out;
    int m_error;
};

TEST(DesktopUrlOpenerTest, StartsXdgOpenWithoutLettingItPrintTheAddress)
{
    QTemporaryDir folder;
    const ScopedEnvironment path("PATH", loudXdgOpen(folder.path()) + ":/usr/bin:/bin");
    const QUrl address(QStringLiteral("http://127.0.0.1:8080/account?device=d1&state=secret-state"));
    const QString printed = folder.filePath(QStringLiteral("printed"));
    {
        const CapturedOutput output(printed);
        ASSERT_TRUE(DesktopUrlOpener::openWithDesktop(address));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder.filePath(QStringLiteral("received"))); },
                                    10000));
    }
    QFile received(folder.filePath(QStringLiteral("received")));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(QUrl::fromEncoded(received.readAll()), address);
    QFile output(printed);
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    EXPECT_FALSE(output.readAll().contains("secret-state"));
}

TEST(DesktopUrlOpenerTest, SaysWhenNothingCouldBeStarted)
{
    DesktopUrlOpener opener;
    EXPECT_FALSE(opener.open(QUrl()));
    // No xdg-open on PATH.
    QTemporaryDir empty;
    const ScopedEnvironment path("PATH", empty.path().toUtf8());
    EXPECT_FALSE(opener.open(QUrl(QStringLiteral("https://example.com/?state=secret-state"))));
}
