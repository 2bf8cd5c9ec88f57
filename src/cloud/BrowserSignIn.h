#pragma once

#include "VelmoCloudConfiguration.h"
#include "VelmoCloudSession.h"

#include "platform/Clock.h"
#include "platform/Scheduler.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <stop_token>

namespace velmo {

class UrlOpener;

// Signs the cloud account in through the user's web browser, never inside Velmo. One run opens
// the website's account page with a one-time device challenge, waits on a loopback listener
// (the sign-in core's) for the browser to come back with a sign-in code, and redeems that code at
// the backend together with the verifier that only this computer holds: the website sees only
// the verifier's SHA-256 challenge.
namespace BrowserSignIn {

// How long the user may take in the browser, in seconds.
inline constexpr double listenerTimeout = 900;
// Seconds the redeem request may take.
inline constexpr double redeemTimeout = 60;
// The largest redeem answer read; a session is a few hundred bytes.
inline constexpr qint64 maximumAnswerSize = 1'048'576;
// Appended to the backend's base address and to the website's address.
inline constexpr const char* redeemPath = "functions/v1/device-signin";
inline constexpr const char* accountPath = "account";

// What a run takes from its surroundings besides the configuration and the browser.
struct Options {
    // The product website's root, whose account page is opened.
    QUrl website = VelmoCloudConfiguration::website();
    // Gives an answer without an expiry its expiry.
    Clock* clock = &Clock::system();
    // Runs the listener's time-out and the redeem's time-outs.
    Scheduler* scheduler = &Scheduler::main();
    // Requesting a stop ends the run: the wait for the browser and the redeem end with the
    // listener's cancellation, OAuthError::cancelled.
    std::stop_token stop;
};

// The website's account page for one run: "account" appended to the website's path, with the
// query items device (the challenge), state and port, in that order.
QUrl accountPage(const QUrl& website, const QString& challenge, const QString& state, quint16 port);

// Runs one sign-in on the main thread and returns the session, its expiry always set. Throws:
// - OAuthError from the random source, or from the listener (it cannot start; the
//   browser came back with an error; the 900-second time-out; cancellation), unchanged;
// - VelmoCloudError::unavailable when the browser cannot be opened;
// - VelmoCloudError::authentication when the code is no UUID, or the redeem answer is not 200;
// - HttpTransportError when the redeem gets no answer, JsonError when its answer is no session.
// On every way out the listener is closed. `browser` must outlive the run.
QCoro::Task<VelmoCloudSession> signIn(VelmoCloudConfiguration configuration, UrlOpener& browser, Options options = {});

} // namespace BrowserSignIn

} // namespace velmo
