/*
 * Checks the static helpers of GoogleOAuth that a sign-in needs: random values and their
 * challenge, the client identifier check, the authorization address, the form body and the reading
 * of the browser's redirect. Each test feeds them fixed text and compares the result, so nothing
 * goes over a network and no state passes from one test to the next. Arguments that cannot make an
 * authorization address end in an OAuthError with the code setup, and a declined consent ends in
 * one with the code cancelled. A redirect that simply does not fit gives an empty result without
 * an error.
 */
#include "oauth/GoogleOAuth.h"
#include "oauth/OAuthError.h"

#include "OAuthTestValues.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrlQuery>

using namespace velmo;
using namespace velmo::test;
using Code = OAuthError::Code;

namespace {

// Holds only letters, digits, hyphens, underscores and dots, which neither a query nor a form
// escapes, so the expected texts below can contain it unchanged.
const QString clientID = QStringLiteral("1234567890-abc_DEF-12.apps.googleusercontent.com");

} // namespace

// 43 characters is the shortest code verifier RFC 7636 allows; at 6 bits a character they can
// carry 256 bits.
TEST(GoogleOAuthTest, RandomValuesAre43FreshUrlSafeCharacters)
{
    // \A and \z tie the pattern to the whole text. With $ in place of \z, a value followed by a
    // line break would pass too.
    static const QRegularExpression alphabet(QStringLiteral("\\A[A-Za-z0-9_-]{43}\\z"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString value = GoogleOAuth::random();
        EXPECT_TRUE(alphabet.match(value).hasMatch()) << value.toStdString();
        seen.insert(value);
    }
    // The set drops duplicates, so one repeated value in the 50 rounds would leave 49.
    EXPECT_EQ(seen.size(), 50);
}

TEST(GoogleOAuthTest, ChallengeIsTheS256OfRfc7636)
{
    // The pair is the RFC's own example. The challenge is the SHA-256 of the verifier's characters
    // in URL-safe base64 without padding, so 32 bytes become 43 characters and no "=" follows.
    EXPECT_EQ(GoogleOAuth::challenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST(GoogleOAuthTest, ClientIdentifiersMustHaveTheInstalledAppForm)
{
    // Blanks and line breaks around the identifier are refused, not trimmed. The row with an X
    // where a dot belongs fails a pattern whose dots match any character, and the row with more
    // text after the suffix fails one that is not tied to the end.
    const std::pair<const char*, bool> cases[] = {
        {"1234567890-abc_DEF-12.apps.googleusercontent.com", true},
        {"1-a.apps.googleusercontent.com", true},
        {" 1234567890-abc.apps.googleusercontent.com", false},
        {"1234567890-abc.apps.googleusercontent.com ", false},
        {"1234567890-abc.apps.googleusercontent.com\n", false},
        {"abc-abc.apps.googleusercontent.com", false},
        {"1234567890-.apps.googleusercontent.com", false},
        {"1234567890-abc.appsXgoogleusercontent.com", false},
        {"1234567890-abc.apps.googleusercontent.com.evil.example", false},
        {"1234567890-a.b.apps.googleusercontent.com", false},
        {"1234567890-ABC.APPS.GOOGLEUSERCONTENT.COM", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(GoogleOAuth::isClientID(QString::fromLatin1(text)), valid) << text;
}

TEST(GoogleOAuthTest, AuthorizationAddressCarriesTheNineItemsInOrder)
{
    const QUrl endpoint(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    // The verifier of the challenge test again, so the expected code_challenge is already known.
    // The verifier itself must not appear in the address, only its challenge.
    const QString verifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
    const QUrl url = GoogleOAuth::authorizationURL(endpoint, clientID, QUrl(QStringLiteral("http://127.0.0.1:53682/")),
                                                   QStringLiteral("state-1"), verifier);

    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    EXPECT_EQ(url.host(), QStringLiteral("accounts.google.com"));
    EXPECT_EQ(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    const QList<std::pair<QString, QString>> expected = {
        {"client_id", clientID},
        {"redirect_uri", "http://127.0.0.1:53682/"},
        {"response_type", "code"},
        {"scope", "https://www.googleapis.com/auth/calendar.calendarlist.readonly "
                  "https://www.googleapis.com/auth/calendar.events"},
        {"state", "state-1"},
        {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
        {"code_challenge_method", "S256"},
        {"access_type", "offline"},
        {"prompt", "consent select_account"},
    };
    // Lists compare by position and length, so a moved, missing, repeated or additional item fails
    // here.
    EXPECT_EQ(items, expected);
    // A space is %20 on the wire, never "+", which Google would read as a literal plus.
    EXPECT_TRUE(url.toEncoded().contains("prompt=consent%20select_account")) << url.toEncoded().toStdString();
}

TEST(GoogleOAuthTest, AuthorizationAddressRefusesOtherClientsAndRedirects)
{
    const QUrl endpoint(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    const std::pair<const char*, const char*> cases[] = {
        {"http://localhost:53682/", "1234567890-abc.apps.googleusercontent.com"},
        {"https://127.0.0.1:53682/", "1234567890-abc.apps.googleusercontent.com"},
        {"http://127.0.0.1/", "1234567890-abc.apps.googleusercontent.com"},
        {"http://[::1]:53682/", "1234567890-abc.apps.googleusercontent.com"},
        {"http://127.0.0.1:53682/", " 1234567890-abc.apps.googleusercontent.com"},
        {"http://127.0.0.1:53682/", "my-client"},
    };
    for (const auto& [redirect, id] : cases) {
        const QUrl address(QString::fromLatin1(redirect));
        EXPECT_EQ(errorOf([&] {
                      GoogleOAuth::authorizationURL(endpoint, QString::fromLatin1(id), address, QStringLiteral("s"),
                                                    QStringLiteral("v"));
                  }),
                  Code::setup)
            << redirect << " " << id;
    }
}

TEST(GoogleOAuthTest, FormSortsByNameAndEscapesWhatAFormWouldMisread)
{
    // The map sorts by key, so refresh_token, written first here, comes last in the body, and
    // client_id precedes client_secret because "i" sorts before "s".
    const std::map<QString, QString> fields = {
        {"refresh_token", "1//a+b c&d=e/ü"},
        {"grant_type", "refresh_token"},
        {"client_id", clientID},
        {"client_secret", "GOCSPX-x+y"},
    };
    // A form reader takes a bare "+" for a space, so a real plus must become %2B, while a space
    // becomes %20. The ü turns into two escapes, %C3%BC, one for each of its UTF-8 bytes.
    EXPECT_EQ(GoogleOAuth::form(fields),
              "client_id=1234567890-abc_DEF-12.apps.googleusercontent.com&client_secret=GOCSPX-x%2By"
              "&grant_type=refresh_token&refresh_token=1%2F%2Fa%2Bb%20c%26d%3De%2F%C3%BC");
    EXPECT_EQ(GoogleOAuth::form({}), QByteArray());
}

namespace {

// Three outcomes are possible: a code, a decline (no code, declined true), or a request that is
// passed over (no code, declined false).
struct CallbackCase {
    const char* name;
    QByteArray request;
    std::optional<QString> code;
    bool declined = false;
};

// Whatever is passed as extra must end its own line with \r\n, because the blank line that closes
// the headers follows it directly.
QByteArray get(const QByteArray& target, const QByteArray& extra = {}, const QByteArray& host = "127.0.0.1:5000")
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nUser-Agent: test\r\n" + extra + "\r\n";
}

} // namespace

TEST(GoogleOAuthTest, CallbackParserAcceptsOnlyTheExpectedRedirect)
{
    // The state is judged before the error: access_denied with S2 or with no state is passed over,
    // not taken as a decline. With the right state, an error item outranks a code even when its
    // value is empty. Repeated items spoil the request even if they agree, as in the row with S1
    // twice.
    const CallbackCase cases[] = {
        {"valid", get("/?state=S1&code=4%2Fabc"), QStringLiteral("4/abc")},
        {"plus stays a plus", get("/?code=a+b&state=S1"), QStringLiteral("a+b")},
        {"HTTP/1.0", "GET /?state=S1&code=c HTTP/1.0\r\nHost: 127.0.0.1:5000\r\n\r\n", QStringLiteral("c")},
        {"host header in any case, spaces and tabs",
         "GET /?state=S1&code=c HTTP/1.1\r\nHOST:\t 127.0.0.1:5000 \r\n\r\n", QStringLiteral("c")},
        {"extra spaces in the request line", "GET  /?state=S1&code=c   HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n",
         QStringLiteral("c")},
        {"declined", get("/?state=S1&error=access_denied"), std::nullopt, true},
        {"declined with a code", get("/?state=S1&code=c&error="), std::nullopt, true},
        {"declined with a wrong state", get("/?state=S2&error=access_denied"), std::nullopt},
        {"declined without state", get("/?error=access_denied"), std::nullopt},
        {"no query", get("/"), std::nullopt},
        {"favicon", get("/favicon.ico"), std::nullopt},
        {"other path", get("/callback?state=S1&code=c"), std::nullopt},
        {"wrong state", get("/?state=S2&code=c"), std::nullopt},
        {"missing state", get("/?code=c"), std::nullopt},
        {"two states", get("/?state=S1&state=S1&code=c"), std::nullopt},
        {"two codes", get("/?state=S1&code=c&code=d"), std::nullopt},
        {"empty code", get("/?state=S1&code="), std::nullopt},
        {"no code", get("/?state=S1"), std::nullopt},
        {"POST", "POST /?state=S1&code=c HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n", std::nullopt},
        {"lower-case get", "get /?state=S1&code=c HTTP/1.1\r\nHost: 127.0.0.1:5000\r\n\r\n", std::nullopt},
        {"HTTP/2.0", "GET /?state=S1&code=c HTTP/2.0\r\nHost: 127.0.0.1:5000\r\n\r\n", std::nullopt},
        {"four pieces", "GET /?state=S1&code=c HTTP/1.1 x\r\nHost: 127.0.0.1:5000\r\n\r\n", std::nullopt},
        {"host name", get("/?state=S1&code=c", {}, "localhost:5000"), std::nullopt},
        {"other port", get("/?state=S1&code=c", {}, "127.0.0.1:5001"), std::nullopt},
        {"no port", get("/?state=S1&code=c", {}, "127.0.0.1"), std::nullopt},
        {"two hosts", get("/?state=S1&code=c", "Host: 127.0.0.1:5000\r\n"), std::nullopt},
        {"no host", "GET /?state=S1&code=c HTTP/1.1\r\n\r\n", std::nullopt},
        {"bad escape", get("/?state=S1&code=%zz"), std::nullopt},
    };
    for (const CallbackCase& c : cases) {
        // Stays empty when the parser throws, which is what the declined rows expect.
        std::optional<QString> code;
        bool declined = false;
        try {
            // Port 5000 and state S1 are what the rows are measured against; changing either here
            // means changing the table and the default host of get().
            code = GoogleOAuth::callbackCode(QString::fromLatin1(c.request), 5000, QStringLiteral("S1"));
        } catch (const OAuthError& error) {
            EXPECT_EQ(error.code(), Code::cancelled) << c.name;
            declined = true;
        }
        // Both results are compared, since an empty code alone cannot tell a decline from a
        // request that was passed over.
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(declined, c.declined) << c.name;
    }
}
