#include "cloud/BrowserSignIn.h"

#include "oauth/GoogleOAuth.h"
#include "platform/linux/DesktopUrlOpener.h"

#include "BareDesktop.h"
#include "FakeCloudBackend.h"
#include "QtPrinters.h"
#include "RawHttpExchange.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace velmo;
using namespace velmo::test;

// The whole way as the user meets it: the desktop hands the account page to the browser the
// user named in $BROWSER, here a script that loads it and follows the website's redirect back
// to the listener.
TEST(BrowserSignInDesktopTest, ABrowserScriptSignsInThroughTheDesktop)
{
    if (!BareDesktop::inChildOnDisplay())
        return;
    QTemporaryDir folder;
    const QString opened = folder.filePath(QStringLiteral("opened"));
    const BareDesktop desktop(
        folder.path(),
        "printf '%s' \"$1\" > \"" + opened.toUtf8()
            + "\"\n"
              "exec python3 -c 'import sys, urllib.request\n"
              "answer = urllib.request.build_opener(urllib.request.ProxyHandler({})).open(sys.argv[1], timeout=30)\n"
              "sys.exit(0 if answer.status == 200 else 1)' \"$1\"\n");

    FakeCloudBackend backend;
    DesktopUrlOpener opener;
    BrowserSignIn::Options options;
    options.website = backend.url(QString());
    const auto run = watch(BrowserSignIn::signIn(
        {backend.url(QString()), QString::fromLatin1(FakeCloudBackend::publishableKey)}, opener, options));
    ASSERT_TRUE(run->wait(30000));
    ASSERT_TRUE(run->value);
    EXPECT_TRUE(backend.userFor(run->value->access_token));

    // The browser got the account page with device, state and port, in that order; the device
    // challenge is that of the verifier that was redeemed.
    QFile page(opened);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QUrlQuery items(QUrl::fromEncoded(page.readAll()));
    QStringList names;
    for (const auto& [name, value] : items.queryItems())
        names.append(name);
    EXPECT_EQ(names, QStringList({QStringLiteral("device"), QStringLiteral("state"), QStringLiteral("port")}));
    ASSERT_EQ(backend.count(FakeCloudBackend::deviceSignInPath), 1);
    const Json redeem = json::parse(backend.http.requests().last().body);
    EXPECT_EQ(GoogleOAuth::challenge(QString::fromStdString(redeem.value("verifier", ""))),
              items.queryItemValue(QStringLiteral("device")));

    // Afterwards nothing listens on the port.
    RawHttpExchange probe(items.queryItemValue(QStringLiteral("port")).toUShort());
    EXPECT_FALSE(probe.waitConnected());
}
