/*
 * Checks which executables may register themselves to start at login, using real files and links
 * in a temporary folder rather than mocked paths. The fixture builds the same tree before each
 * test: installed copies, source checkouts, build folders and links between them. The tests then
 * pass a path, an isolation flag and a home folder to one static function and compare its yes or
 * no. Since links are part of the question, the answer has to follow from where a path leads, not
 * from how it is spelled.
 */
#include "app/AppStartup.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velmo;

namespace {

// A home folder and a few places an executable can run from, some reached through links.
class AppStartupTest : public ::testing::Test {
protected:
    QTemporaryDir temp;

    QString path(const QString& relative) const { return temp.filePath(relative); }
    QString home() const { return path(QStringLiteral("home")); }

    // Creates an empty file along with its parent folders. A failed ASSERT leaves only this
    // helper, not its caller, so a broken setup shows up as a failure recorded here while the rest
    // of SetUp still runs.
    void makeFile(const QString& relative)
    {
        const QString file = path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The target comes first and the link's own place second, as in QFile::link. The target is
    // stored as given, so targets inside the tree are passed through path() to make them absolute.
    void makeLink(const QString& target, const QString& relative)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path(relative)).path()));
        ASSERT_TRUE(QFile::link(target, path(relative)));
    }

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        makeFile(QStringLiteral("home/.local/bin/velmo"));
        // No .git or CMakeCache.txt lies beside this copy, so its refusal has to come from the
        // path itself, unlike the two trees below that carry such a marker.
        makeFile(QStringLiteral("home/.local/src/velmo/build-release/velmo"));
        makeFile(QStringLiteral("home/.local/src/checkout/.git/HEAD"));
        makeFile(QStringLiteral("home/.local/src/checkout/out/velmo"));
        makeFile(QStringLiteral("home/.local/src/cmake/CMakeCache.txt"));
        makeFile(QStringLiteral("home/.local/src/cmake/bin/velmo"));
        makeFile(QStringLiteral("home/Downloads/velmo"));
        makeFile(QStringLiteral("project/build/src/app/velmo"));
        makeLink(path(QStringLiteral("home/.local/bin/velmo")), QStringLiteral("desktop/velmo"));
        makeLink(path(QStringLiteral("project/build/src/app/velmo")), QStringLiteral("home/.local/bin/velmo-dev"));
        makeLink(QStringLiteral("/usr/bin/env"), QStringLiteral("desktop/env"));
        makeLink(home(), QStringLiteral("home-link"));
    }
};

TEST_F(AppStartupTest, OnlyAnInstalledVelmoRegistersAtLogin)
{
    struct Case {
        const char* executable; // relative to the temporary folder unless absolute
        bool isolated;
        bool allowed;
    };
    // The first two rows differ only in the isolation flag, which alone turns a yes into a no. The
    // velmo-dev row sits in the same folder as the installed copy and is still refused, because
    // its link ends in project/build.
    const Case cases[] = {
        {"home/.local/bin/velmo", false, true},
        {"home/.local/bin/velmo", true, false},
        {"desktop/velmo", false, true}, // a link to an installed copy
        {"desktop/env", false, true}, // resolves under /usr/
        {"home/.local/bin/velmo-dev", false, false}, // a link into a build tree
        {"home/.local/src/velmo/build-release/velmo", false, false},
        {"home/.local/src/checkout/out/velmo", false, false},
        {"home/.local/src/cmake/bin/velmo", false, false},
        {"home/Downloads/velmo", false, false},
        {"project/build/src/app/velmo", false, false},
        {"home/.local/bin/missing", false, false},
    };
    for (const Case& c : cases) {
        const QString executable = path(QString::fromUtf8(c.executable));
        EXPECT_EQ(AppStartup::allowsLoginRegistration(executable, c.isolated, home()), c.allowed)
            << c.executable << (c.isolated ? " (isolated)" : "");
    }
}

TEST_F(AppStartupTest, HomeFolderIsResolvedToo)
{
    // The home folder is reached through a link first, then the executable is, so comparing the
    // two paths as plain text would fail in both directions.
    EXPECT_TRUE(AppStartup::allowsLoginRegistration(path(QStringLiteral("home/.local/bin/velmo")), false,
                                                    path(QStringLiteral("home-link"))));
    EXPECT_TRUE(AppStartup::allowsLoginRegistration(path(QStringLiteral("home-link/.local/bin/velmo")), false, home()));
}

} // namespace
