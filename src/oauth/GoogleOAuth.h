#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <optional>

namespace velmo::GoogleOAuth {

// The pieces of Google's OAuth 2.0 flow for installed applications with PKCE (RFC 7636).
// All of them are pure and keep no state.

// The two scopes Velmo asks for, in this order: the calendar list (read-only) and events.
const QStringList& scopes();

// Whether the whole text is a Google installed-application client identifier
// ("<digits>-<letters, digits, _ and ->.apps.googleusercontent.com"). Nothing is trimmed.
bool isClientID(const QString& clientID);

// The address opened in the user's browser: `endpoint` (the authorisation endpoint) with the
// nine query items of the request, in their fixed order. Throws OAuthError::setup for
// a client identifier of another form, or a redirect that is not http://127.0.0.1:<port>.
QUrl authorizationURL(const QUrl& endpoint, const QString& clientID, const QUrl& redirect, const QString& state,
                      const QString& verifier);

// 43 characters of base64url: 32 fresh random bytes, for a PKCE verifier or an OAuth state.
// Throws OAuthError::unavailable when the system's random generator fails.
QString random();

// The S256 code challenge of a verifier: base64url of its SHA-256, without padding.
QString challenge(const QString& verifier);

// A form body: the fields in name order, names and values percent-encoded ("+" as %2B, a
// space as %20), joined by "&".
QByteArray form(const std::map<QString, QString>& fields);

// Reads the browser's request to the loopback receiver. Returns the authorization code of a
// valid callback, or nothing for anything else (wrong method, target, version, host or
// state, no single code). Throws OAuthError::cancelled for a valid callback that
// carries an "error" item: the user declined in the browser.
std::optional<QString> callbackCode(const QString& request, quint16 port, const QString& state);
// Whether a request's first line (without its line end) is that of a callback for `state`:
// the start of a request worth waiting for, before its headers have come.
bool isCallbackRequestLine(QStringView line, quint16 port, const QString& state);

} // namespace velmo::GoogleOAuth
