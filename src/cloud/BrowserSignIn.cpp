#include "BrowserSignIn.h"

#include "VelmoCloudError.h"

#include "common/Json.h"
#include "common/UuidText.h"
#include "oauth/GoogleOAuth.h"
#include "oauth/GoogleOAuthLoopback.h"
#include "oauth/OAuthError.h"
#include "platform/HttpTransport.h"
#include "platform/UrlOpener.h"

#include <QPointer>
#include <QUrlQuery>

#include <memory>

namespace velmo::BrowserSignIn {

namespace {

// The listener and the redeem's transport may still be inside one of their own signals when
// the run ends (the listener resumes the run from its `finished`): they go once control is
// back in the event loop.
struct SignInDeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// `address` with the path components of `components` appended to its own path.
QUrl signInAddress(QUrl address, QLatin1String components)
{
    QString path = address.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    address.setPath(path + components);
    return address;
}

QCoro::Task<VelmoCloudSession> redeem(VelmoCloudConfiguration configuration, QString code, QString verifier,
                                      Options options)
{
    // A connection of its own for this one call, refusing redirects like every client's: a 3xx
    // is the answer, and it is no session.
    const std::unique_ptr<HttpTransport, SignInDeleteLater> transport(
        new HttpTransport({redeemTimeout, redeemTimeout, maximumAnswerSize}, *options.scheduler));
    Json body = Json::object();
    body["action"] = "redeem";
    // As the browser brought it: the backend knows the code by its exact text.
    body["id"] = json::fromString(code);
    body["verifier"] = json::fromString(verifier);
    HttpRequest request;
    request.method = "POST";
    request.url = signInAddress(configuration.url, QLatin1String(redeemPath));
    request.headers.append({QByteArrayLiteral("apikey"), configuration.publishableKey.toUtf8()});
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = json::dump(body);
    request.timeout = redeemTimeout;
    const HttpResponse response = co_await transport->send(std::move(request), options.stop);
    if (response.status != 200)
        throw VelmoCloudError(VelmoCloudError::Code::authentication);
    co_return readVelmoCloudSession(json::parse(response.body)).completed(options.clock->now());
}

} // namespace

QUrl accountPage(const QUrl& website, const QString& challenge, const QString& state, quint16 port)
{
    QUrl page = signInAddress(website, QLatin1String(accountPath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("device"), challenge);
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("port"), QString::number(port));
    page.setQuery(query);
    return page;
}

QCoro::Task<VelmoCloudSession> signIn(VelmoCloudConfiguration configuration, UrlOpener& browser, Options options)
{
    const QString verifier = GoogleOAuth::random();
    const QString state = GoogleOAuth::random();
    const std::unique_ptr<GoogleOAuthLoopback, SignInDeleteLater> listener(
        new GoogleOAuthLoopback(state, *options.scheduler));
    // Finishing the listener resumes this run at once: from inside the stop request that would
    // run the rest of the sign-in within it, so the cancellation waits for the next turn.
    const std::stop_callback onStop(options.stop, [target = QPointer<GoogleOAuthLoopback>(listener.get())] {
        QMetaObject::invokeMethod(
            target.data(),
            [target] {
                if (target)
                    target->finish(OAuthError(OAuthError::Code::cancelled));
            },
            Qt::QueuedConnection);
    });

    std::exception_ptr failure;
    std::optional<VelmoCloudSession> session;
    try {
        listener->start(listenerTimeout);
        if (options.stop.stop_requested())
            throw OAuthError(OAuthError::Code::cancelled);
        if (!browser.open(accountPage(options.website, GoogleOAuth::challenge(verifier), state, listener->port())))
            throw VelmoCloudError(VelmoCloudError::Code::unavailable);
        const QString code = co_await listener->code();
        if (!parseUuid(code))
            throw VelmoCloudError(VelmoCloudError::Code::authentication);
        session = co_await redeem(configuration, code, verifier, options);
    } catch (const HttpTransportError& error) {
        // A stop during the redeem is the same cancellation as one during the wait.
        if (error.kind() == HttpTransportError::Kind::cancelled && options.stop.stop_requested())
            failure = std::make_exception_ptr(OAuthError(OAuthError::Code::cancelled));
        else
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Closes the port and leaves no waiter; after the browser's callback it changes nothing,
    // and that callback's answer is still sent.
    listener->finish(OAuthError(OAuthError::Code::cancelled));
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*session);
}

} // namespace velmo::BrowserSignIn
