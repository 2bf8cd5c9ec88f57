// The account side of GoogleCalendarClient: credentials, the browser sign-in and access tokens.

#include "GoogleCalendarClient.h"

#include "GoogleClientTransport.h"
#include "GoogleJson.h"
#include "VelmoCalendarError.h"

#include "common/AsyncOutcome.h"
#include "common/HttpFieldValue.h"
#include "oauth/GoogleCalendarDefaults.h"
#include "oauth/GoogleCalendarVault.h"
#include "oauth/GoogleOAuth.h"
#include "oauth/GoogleOAuthLoopback.h"
#include "platform/UrlOpener.h"

#include <coroutine>
#include <vector>

namespace velmo {

namespace {

using Code = VelmoCalendarError::Code;

// The deleter for a QObject held by shared_ptr. Destruction waits for the event loop, so the last
// reference can drop while the object is still inside one of its own functions.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The credential store, the random values and the loopback fail with OAuthError: the calendar
// says each in its own sentence.
template <class Action>
auto inCalendarTerms(Action&& action) -> decltype(action())
{
    try {
        return action();
    } catch (const OAuthError& error) {
        throw VelmoCalendarError(error);
    }
}

} // namespace

// The one refresh in flight. Every caller of token() that finds it awaits the same outcome;
// it runs on its own, so a caller that goes away does not end it.
struct GoogleCalendarClient::RefreshFlight {
    // The value of m_generation when the flight began. runRefresh() compares the two to learn
    // whether cancelSignIn() has run since.
    quint64 generation = 0;
    std::stop_source stop;
    bool settled = false;
    QString token;
    std::exception_ptr error;
    // The suspended token() callers: await_suspend() adds them and settle() empties the list.
    std::vector<std::coroutine_handle<>> waiting;

    // Wakes every waiter; token or error must be set before. The flag goes up first, so a resumed
    // caller that waits again is not suspended for good, and the list moves to a local because
    // resumed code runs inside this loop and may reach the flight.
    void settle()
    {
        settled = true;
        const auto resuming = std::move(waiting);
        for (std::coroutine_handle<> handle : resuming)
            handle.resume();
    }

    struct Awaiter {
        RefreshFlight& flight;
        // A refresh can end before its caller gets here, for example when tokenRequest() throws at
        // once for want of endpoints. Suspending then would store a handle that nobody resumes.
        bool await_ready() const noexcept { return flight.settled; }
        void await_suspend(std::coroutine_handle<> handle) { flight.waiting.push_back(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{*this}; }
};

// Reads the vault only while no credentials are held. An empty vault leaves the built-in
// credentials, which may themselves be absent; if the vault throws, m_credentials stays unset.
void GoogleCalendarClient::restore()
{
    if (!m_credentials) {
        m_credentials = inCalendarTerms([this] { return m_vault.load(); });
        if (!m_credentials) {
            m_credentials = m_defaultCredentials;
            return;
        }
    }
    // Only credentials without a refresh token may be exchanged for the built-in ones: a refresh
    // token is valid only for the client it was issued to.
    if (!m_credentials->hasRefreshToken()) {
        // Held only: the stored item changes at the next save.
        if (auto moved = GoogleCalendarDefaults::replacement(m_credentials, m_defaultCredentials))
            m_credentials = std::move(moved);
    }
}

void GoogleCalendarClient::configure(const QString& clientID, const QString& secret)
{
    const QString trimmed = clientID.trimmed();
    // The secret is measured in UTF-8 bytes and before trimming, so surrounding spaces count and
    // an "é" counts as two.
    if (!GoogleOAuth::isClientID(trimmed) || secret.toUtf8().size() > maximumSecretSize)
        throw VelmoCalendarError(Code::setup);
    // The new credentials carry no refresh token, so saving them over a live connection would lose
    // its grant. disconnect() has to come first.
    if (isConnected())
        throw VelmoCalendarError(Code::permission);
    const GoogleCalendarCredentials configured{trimmed, secret.trimmed(), std::nullopt};
    // The vault comes before the member: if saving throws, the client goes on with the credentials
    // it had.
    inCalendarTerms([&] { m_vault.save(configured); });
    m_credentials = configured;
}

// Gets an authorization code through the browser and the loopback, exchanges it for tokens, and
// stores them only after every check has passed. The client may be gone or a newer attempt begun
// after each co_await, so both are tested before members are used again.
QCoro::Task<> GoogleCalendarClient::signIn()
{
    std::optional<GoogleCalendarCredentials> chosen =
        GoogleCalendarDefaults::replacement(m_credentials, m_defaultCredentials);
    if (!chosen)
        chosen = m_credentials;
    if (!chosen || !GoogleOAuth::isClientID(chosen->clientID) || !m_endpoints)
        throw VelmoCalendarError(Code::setup);

    // This raises m_generation and replaces m_signInStop, so the generation and the stop token
    // below have to be taken after it; taken earlier, they would already belong to a cancelled
    // attempt.
    cancelSignIn();
    const quint64 generation = m_generation;
    // Sharing the flag keeps it readable even if the client is destroyed during a wait. That is
    // why the checks test it before they touch m_generation.
    const std::shared_ptr<bool> alive = m_alive;
    const std::stop_token stop = m_signInStop.get_token();
    // The verifier takes part in the browser address and is sent again with the code, which ties
    // the exchange to this attempt. The state does the same for the callback: the loopback and the
    // address both get it.
    const QString verifier = inCalendarTerms([] { return GoogleOAuth::random(); });
    const QString state = inCalendarTerms([] { return GoogleOAuth::random(); });
    const std::shared_ptr<GoogleOAuthLoopback> loopback(new GoogleOAuthLoopback(state, m_scheduler), DeleteLater());
    m_login = loopback;

    // Held back instead of thrown on at once, so that success and failure pass through the same
    // clean-up after the try block.
    std::exception_ptr failure;
    try {
        // The loopback has to start first, because its address goes into the browser's request.
        // The token request must repeat that same redirect address.
        const QUrl redirect = loopback->start(signInTimeout);
        const QUrl address =
            GoogleOAuth::authorizationURL(m_endpoints->authorization, chosen->clientID, redirect, state, verifier);
        if (!m_browser.open(address))
            throw VelmoCalendarError(Code::unavailable);
        const QString code = co_await loopback->code();
        if (!*alive || m_generation != generation)
            throw VelmoCalendarError(Code::cancelled);

        std::map<QString, QString> fields = {
            {QStringLiteral("client_id"), chosen->clientID},
            {QStringLiteral("code"), code},
            {QStringLiteral("code_verifier"), verifier},
            {QStringLiteral("redirect_uri"), redirect.toString(QUrl::FullyEncoded)},
            {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        };
        if (!chosen->clientSecret.isEmpty())
            fields[QStringLiteral("client_secret")] = chosen->clientSecret;
        const Token token = co_await tokenRequest(std::move(fields), stop);
        if (!*alive || m_generation != generation)
            throw VelmoCalendarError(Code::cancelled);
        // Without a refresh token the connection would end with the first access token, so such an
        // answer is refused before anything is stored.
        if (!token.refreshToken || token.refreshToken->isEmpty())
            throw VelmoCalendarError(Code::invalidResponse);
        // An absent scope means that everything asked for was granted. Otherwise each scope must
        // be listed: if two were requested and the answer names one, the sign-in fails with
        // permission and the earlier credentials stay.
        if (token.scope) {
            const QStringList granted = token.scope->split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& scope : GoogleOAuth::scopes()) {
                if (!granted.contains(scope))
                    throw VelmoCalendarError(Code::permission);
            }
        }
        const GoogleCalendarCredentials connected{chosen->clientID, chosen->clientSecret, token.refreshToken};
        // Saved before the members change, so a vault failure leaves the previous credentials and
        // access token in place.
        m_vault.save(connected);
        m_credentials = connected;
        m_accessToken = token.accessToken;
        m_expires = m_clock.now() + token.expiresIn.value_or(defaultTokenLifetime);
    } catch (...) {
        failure = std::current_exception();
    }
    // After the callback has delivered its result this changes nothing.
    loopback->finish(OAuthError(OAuthError::Code::cancelled));
    // After a newer cancelSignIn() or signIn(), m_login is no longer this attempt's loopback and
    // must be left alone.
    if (*alive && m_generation == generation)
        m_login.reset();
    if (failure)
        std::rethrow_exception(VelmoCalendarError::translated(failure));
}

// Outdates the sign-in and the refresh in progress. The counter rises first, because finish() and
// request_stop() may run waiting code at once, and that code must already find itself outdated.
void GoogleCalendarClient::cancelSignIn()
{
    ++m_generation;
    if (auto loopback = std::move(m_login))
        loopback->finish(OAuthError(OAuthError::Code::cancelled));
    // The member is emptied before the stop is requested, so a later token() starts its own
    // refresh. runRefresh() holds the old flight too and still settles it for its waiters.
    if (auto flight = std::move(m_refresh))
        flight->stop.request_stop();
    m_signInStop.request_stop();
    // A stop source cannot be reset once stop was requested; the next sign-in needs a fresh one.
    m_signInStop = std::stop_source();
}

QCoro::Task<> GoogleCalendarClient::disconnect()
{
    cancelSignIn();
    if (m_credentials) {
        // The client identifier and secret stay, so the user can sign in again without calling
        // configure().
        const GoogleCalendarCredentials kept = m_credentials->withoutRefreshToken();
        inCalendarTerms([&] { m_vault.save(kept); });
        m_credentials = kept;
    } else {
        inCalendarTerms([this] { m_vault.remove(); });
    }
    m_accessToken.reset();
    m_expires = Date::distantPast();
    co_return;
}

// Returns the held access token while more than refreshMargin of its life remains, and otherwise
// waits for a refresh. With force the held token is passed over, as api() needs after a 401; a
// forced call still joins a refresh already in flight.
QCoro::Task<QString> GoogleCalendarClient::token(bool force)
{
    if (!force && m_accessToken && m_expires - m_clock.now() > refreshMargin)
        // A copy: co_return of a named value moves from it.
        co_return QString(*m_accessToken);
    // The local pointer keeps the flight alive after runRefresh() has cleared m_refresh, so its
    // error and token can still be read below.
    std::shared_ptr<RefreshFlight> flight = m_refresh;
    if (!flight) {
        if (!m_credentials || !m_credentials->hasRefreshToken())
            throw VelmoCalendarError(Code::signIn);
        flight = std::make_shared<RefreshFlight>();
        flight->generation = m_generation;
        // Set before the refresh starts, since that may run to its end at once and clear m_refresh
        // itself. Set afterwards, a finished flight would remain there and answer every later
        // call.
        m_refresh = flight;
        // Runs on its own: the task is not kept, and finishes whoever waits. It ends every
        // failure of its request in the flight itself.
        startDetached(runRefresh(flight, *m_credentials));
    }
    const std::shared_ptr<bool> alive = m_alive;
    co_await flight->wait();
    if (!*alive)
        throw VelmoCalendarError(Code::cancelled);
    if (flight->error)
        std::rethrow_exception(flight->error);
    co_return QString(flight->token);
}

// Both arguments are copies, because the coroutine outlives the call that started it. Whatever
// happens, it must reach settle(), or the callers in token() would wait forever.
QCoro::Task<> GoogleCalendarClient::runRefresh(std::shared_ptr<RefreshFlight> flight,
                                               GoogleCalendarCredentials credentials)
{
    const std::shared_ptr<bool> alive = m_alive;
    const quint64 generation = flight->generation;
    auto current = [&] { return *alive && m_generation == generation; };
    try {
        std::map<QString, QString> fields = {
            {QStringLiteral("client_id"), credentials.clientID},
            {QStringLiteral("refresh_token"), credentials.refreshToken.value_or(QString())},
            {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        };
        if (!credentials.clientSecret.isEmpty())
            fields[QStringLiteral("client_secret")] = credentials.clientSecret;
        const Token token = co_await tokenRequest(std::move(fields), flight->stop.get_token());
        // Even a good answer is dropped once the flight is outdated, so that it cannot overwrite
        // what a newer sign-in or a disconnect has stored.
        if (!current() || flight->stop.stop_requested())
            throw VelmoCalendarError(Code::cancelled);
        // The server may replace the refresh token with each answer. If it sends none, the stored
        // one stays in force and the vault is not written.
        if (token.refreshToken && !token.refreshToken->isEmpty()) {
            GoogleCalendarCredentials renewed = credentials;
            renewed.refreshToken = token.refreshToken;
            inCalendarTerms([&] { m_vault.save(renewed); });
            m_credentials = renewed;
        }
        m_accessToken = token.accessToken;
        m_expires = m_clock.now() + token.expiresIn.value_or(defaultTokenLifetime);
        flight->token = token.accessToken;
    } catch (const VelmoCalendarError& error) {
        flight->error = std::current_exception();
        // The test of current() matters here too: a late refusal of an old refresh token must not
        // erase the credentials of a newer sign-in.
        if (error.code() == Code::signIn && current()) {
            // The grant is gone: keep the client, forget the refresh token everywhere.
            try {
                const GoogleCalendarCredentials kept = credentials.withoutRefreshToken();
                inCalendarTerms([&] { m_vault.save(kept); });
                m_credentials = kept;
                m_accessToken.reset();
            } catch (...) {
                // When the vault fails, the waiters get its error in place of signIn, and the
                // credentials in memory stay as they were.
                flight->error = std::current_exception();
            }
        }
    } catch (...) {
        flight->error = std::current_exception();
    }
    // Cleared before settle(), so a resumed caller that asks for a token again starts a new
    // refresh and does not join this finished one.
    if (*alive && m_refresh == flight && m_generation == generation)
        m_refresh.reset();
    flight->settle();
}

// The exchange shared by signIn() and runRefresh(), which differ only in their fields. It reads no
// member variable after the wait; the callers check whether the client still exists.
QCoro::Task<GoogleCalendarClient::Token> GoogleCalendarClient::tokenRequest(std::map<QString, QString> fields,
                                                                            std::stop_token stop)
{
    if (!m_endpoints)
        throw VelmoCalendarError(Code::setup);
    GoogleHttpRequest request;
    request.method = "POST";
    request.url = m_endpoints->token;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = GoogleOAuth::form(fields);
    request.timeout = tokenRequestTimeout;
    const GoogleHttpResponse response = co_await m_transport->send(std::move(request), stop);
    // The code, the refresh token or the client was refused: the user has to connect again.
    if (response.status == 400 || response.status == 401)
        throw VelmoCalendarError(Code::signIn);
    // The 400 had to be caught above: check() would report it as unavailable, and runRefresh()
    // drops the grant only on signIn.
    GoogleClientTransport::check(response.status);
    co_return decodeToken(response.body);
}

GoogleCalendarClient::Token GoogleCalendarClient::decodeToken(const QByteArray& body)
{
    Token token;
    try {
        const Json object = google_json::parse(body);
        if (!object.is_object())
            throw JsonError("expected an object");
        token.accessToken = json::readString(object, "access_token");
        token.refreshToken = json::readOptionalString(object, "refresh_token");
        // Absent, it leaves expiresIn empty and the callers use defaultTokenLifetime.
        if (const Json* expiresIn = json::find(object, "expires_in"))
            token.expiresIn = json::toDouble(*expiresIn);
        token.scope = json::readOptionalString(object, "scope");
    } catch (const JsonError&) {
        throw VelmoCalendarError(Code::invalidResponse);
    }
    // Both tokens travel in later requests, the access token in a header: anything outside
    // the token characters (a line break above all) makes the whole answer unreadable. An
    // empty refresh token counts as none, as before.
    const bool refreshTokenReadable =
        !token.refreshToken || token.refreshToken->isEmpty() || isBearerToken(*token.refreshToken);
    // Written as !(x > 0) so that a NaN is refused along with zero and negative lifetimes; 3600
    // passes.
    if (!isBearerToken(token.accessToken) || !refreshTokenReadable || (token.expiresIn && !(*token.expiresIn > 0)))
        throw VelmoCalendarError(Code::invalidResponse);
    return token;
}

} // namespace velmo
