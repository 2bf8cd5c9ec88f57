/*
 * Runs LaunchArguments::parse over a table of command lines, with /home/ada as the folder that
 * relative paths start from, and compares the data folder, the login flag and the links it
 * returns.
 */
#include "QtPrinters.h"

#include "app/LaunchArguments.h"

#include <gtest/gtest.h>

using namespace velmo;

namespace {

TEST(LaunchArguments, Parses)
{
    struct Case {
        const char* name;
        QStringList arguments; // after the program
        // Empty when the option is missing or has no value after it.
        std::optional<QString> dataDirectory;
        bool atLogin;
        // Links keep their order and spelling; the velmo scheme matches in either case, and other
        // arguments are dropped.
        QStringList links;
    };
    const QString workspace = QStringLiteral("/srv/workspace");
    // Paths are made absolute and tidied: ../bob/./ws/ from /home/ada becomes /home/bob/ws. The
    // word after --data-directory is taken as the folder even when it looks like an option, so
    // --autostart there does not set atLogin.
    const Case cases[] = {
        {"none", {}, std::nullopt, false, {}},
        {"folder", {"--data-directory", "/srv/workspace"}, workspace, false, {}},
        {"relative folder", {"--data-directory", "qa/ws"}, QStringLiteral("/home/ada/qa/ws"), false, {}},
        {"dotted folder", {"--data-directory", "../bob/./ws/"}, QStringLiteral("/home/bob/ws"), false, {}},
        {"option last", {"velmo://account", "--data-directory"}, std::nullopt, false, {"velmo://account"}},
        {"first option counts",
         {"--data-directory", "/srv/workspace", "--data-directory", "/srv/other"},
         workspace,
         false,
         {}},
        {"folder looks like an option",
         {"--data-directory", "--autostart"},
         QStringLiteral("/home/ada/--autostart"),
         false,
         {}},
        {"autostart", {"--autostart"}, std::nullopt, true, {}},
        {"everything",
         {"--autostart", "VELMO://account", "--data-directory", "/srv/workspace", "https://example.com",
          "velmo://other", "notes.txt"},
         workspace,
         true,
         {"VELMO://account", "velmo://other"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchArguments parsed = LaunchArguments::parse(
            QStringList{QStringLiteral("/usr/bin/velmo")} + c.arguments, QStringLiteral("/home/ada"));
        EXPECT_EQ(parsed.dataDirectory, c.dataDirectory);
        // A given folder is what makes a launch isolated.
        EXPECT_EQ(parsed.isolated(), c.dataDirectory.has_value());
        EXPECT_EQ(parsed.atLogin, c.atLogin);
        EXPECT_EQ(parsed.links, c.links);
    }
}

} // namespace
