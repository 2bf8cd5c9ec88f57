/*
 * Builds the browser address that starts a sign-in and checks the request that comes back to the
 * loopback port. The caller passes in a state and a verifier and must keep both: the address
 * carries the state itself but only a hash of the verifier, and the callback is accepted only if
 * it returns the same state. The address query and form bodies share one encoder, and both
 * callback functions share one check of the request line, so a line accepted early is judged the
 * same way later.
 */
#include "GoogleOAuth.h"

#include "OAuthError.h"
#include "common/Sha256.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <openssl/rand.h>

namespace velmo::GoogleOAuth {

namespace {

using Code = OAuthError::Code;

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Everything but the unreserved characters of RFC 3986 is escaped, so "&", "=", "+", spaces
// and non-ASCII text inside a name or value can never change the request's shape.
QByteArray encode(const QString& text)
{
    return QUrl::toPercentEncoding(text);
}

// The separator goes in only once there is output, so no items give an empty result. For example,
// a = "1 2" and b = "x&y" become a=1%202&b=x%26y.
QByteArray joined(const std::vector<std::pair<QString, QString>>& items)
{
    QByteArray out;
    for (const auto& [name, value] : items) {
        if (!out.isEmpty())
            out += '&';
        out += encode(name) + '=' + encode(value);
    }
    return out;
}

} // namespace

const QStringList& scopes()
{
    static const QStringList value = {
        QStringLiteral("https://www.googleapis.com/auth/calendar.calendarlist.readonly"),
        QStringLiteral("https://www.googleapis.com/auth/calendar.events"),
    };
    return value;
}

bool isClientID(const QString& clientID)
{
    // \z matches only at the very end, where $ would also match before a final newline, so an
    // identifier with a line break after it fails.
    static const QRegularExpression pattern(
        QStringLiteral("\\A[0-9]+-[A-Za-z0-9_-]+\\.apps\\.googleusercontent\\.com\\z"));
    return pattern.match(clientID).hasMatch();
}

QUrl authorizationURL(const QUrl& endpoint, const QString& clientID, const QUrl& redirect, const QString& state,
                      const QString& verifier)
{
    if (!isClientID(clientID))
        throw OAuthError(Code::setup);
    if (redirect.scheme() != QLatin1String("http") || redirect.host() != QLatin1String("127.0.0.1")
        || redirect.port() == -1)
        throw OAuthError(Code::setup);

    const QByteArray query = joined({
        {QStringLiteral("client_id"), clientID},
        {QStringLiteral("redirect_uri"), redirect.toString(QUrl::FullyEncoded)},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), scopes().join(QLatin1Char(' '))},
        {QStringLiteral("state"), state},
        {QStringLiteral("code_challenge"), challenge(verifier)},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("access_type"), QStringLiteral("offline")},
        {QStringLiteral("prompt"), QStringLiteral("consent select_account")},
    });
    QUrl url = endpoint;
    // Replaces any query the endpoint already had. The text is percent-encoded ASCII by now, so
    // the Latin-1 conversion loses nothing.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QString random()
{
    // 32 bytes become 43 characters: the first 30 give 40, the last 2 give 3, and the single "="
    // of padding is dropped.
    QByteArray bytes(32, '\0');
    // Failure can be 0 or -1, so only a result of exactly 1 counts as success.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1)
        throw OAuthError(Code::unavailable);
    return base64Url(bytes);
}

QString challenge(const QString& verifier)
{
    // Hashes the verifier's characters as text, not the random bytes they encode.
    return base64Url(sha256(verifier.toUtf8()));
}

QByteArray form(const std::map<QString, QString>& fields)
{
    return joined(std::vector<std::pair<QString, QString>>(fields.begin(), fields.end()));
}

namespace {

// The query items of a request line that is a callback for `state`: a GET of "/?…" over
// HTTP/1.1 or 1.0 whose one "state" item is ours. Nothing for any other line.
std::optional<QList<std::pair<QString, QString>>> callbackItems(QStringView line, quint16 port, const QString& state)
{
    // Skipping empty parts means repeated spaces between the three parts are tolerated.
    const QList<QStringView> requestLine = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (requestLine.size() != 3 || requestLine[0] != QLatin1String("GET")
        || !requestLine[1].startsWith(QLatin1String("/?"))
        || (requestLine[2] != QLatin1String("HTTP/1.1") && requestLine[2] != QLatin1String("HTTP/1.0")))
        return std::nullopt;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1").arg(port) + requestLine[1].toString(), QUrl::StrictMode);
    if (!url.isValid() || url.path() != QLatin1String("/"))
        return std::nullopt;
    QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    // The flag keeps the result of the last "state" item only, so the count is needed as well:
    // without it, a wrong state followed by ours would pass.
    int states = 0;
    bool stateMatches = false;
    for (const auto& [key, value] : items) {
        if (key == QLatin1String("state")) {
            ++states;
            stateMatches = value == state;
        }
    }
    if (states != 1 || !stateMatches)
        return std::nullopt;
    return items;
}

} // namespace

bool isCallbackRequestLine(QStringView line, quint16 port, const QString& state)
{
    return callbackItems(line, port, state).has_value();
}

std::optional<QString> callbackCode(const QString& request, quint16 port, const QString& state)
{
    const QStringList lines = request.split(QStringLiteral("\r\n"));
    const auto items = callbackItems(lines.value(0), port, state);
    if (!items)
        return std::nullopt;

    // Exactly one Host header, naming the loopback address and our port: a page that made
    // the browser send this request to another name (DNS rebinding) is turned away.
    const QString expectedHost = QStringLiteral("127.0.0.1:%1").arg(port);
    int hosts = 0;
    bool hostMatches = false;
    for (const QString& line : lines) {
        if (!line.left(5).toLower().startsWith(QLatin1String("host:")))
            continue;
        ++hosts;
        QString value = line.mid(5);
        while (!value.isEmpty() && (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t')))
            value.remove(0, 1);
        while (!value.isEmpty() && (value.back() == QLatin1Char(' ') || value.back() == QLatin1Char('\t')))
            value.chop(1);
        hostMatches = value == expectedHost;
    }
    if (hosts != 1 || !hostMatches)
        return std::nullopt;

    auto valuesOf = [&](QLatin1String name) {
        QStringList values;
        for (const auto& [key, value] : *items) {
            if (key == name)
                values.append(value);
        }
        return values;
    };
    // Looked at only after the state and host have passed, so an unrelated request cannot cancel
    // the sign-in. An "error" item wins even if a code is present.
    if (!valuesOf(QLatin1String("error")).isEmpty())
        throw OAuthError(Code::cancelled);
    const QStringList codes = valuesOf(QLatin1String("code"));
    // A repeated code is refused rather than choosing one: code=a&code=b gives nothing, as does an
    // empty code.
    if (codes.size() != 1 || codes[0].isEmpty())
        return std::nullopt;
    return codes[0];
}

} // namespace velmo::GoogleOAuth
