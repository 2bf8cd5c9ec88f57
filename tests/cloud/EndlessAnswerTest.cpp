// Every client of an outside service against a server whose answer never ends: each stops at
// its own body limit and says so, however the answer arrives, and Velmo never takes in much
// more than that limit (the server is left unable to send).
#include "ai/NoteAIError.h"
#include "ai/OpenAINoteTaskGenerator.h"
#include "ai/SharedAIIdentity.h"
#include "ai/SharedNoteTaskGenerator.h"
#include "calendar/GoogleClientTransport.h"
#include "calendar/VelmoCalendarError.h"
#include "cloud/BrowserSignIn.h"
#include "cloud/VelmoCloudBackendClient.h"
#include "cloud/VelmoCloudError.h"
#include "platform/HttpTransport.h"
#include "store/Note.h"

#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "FakeScheduler.h"
#include "FakeSecretStore.h"
#include "FakeUrlOpener.h"
#include "RawHttpExchange.h"
#include "TaskOutcome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace velmo;
using namespace velmo::test;

namespace {

using Endless = FakeHttpResponse::Endless;

// What Qt, the kernel's socket buffers and the read-ahead may hold beyond a client's limit.
constexpr qint64 slack = 32 * 1024 * 1024;

// How a client ended: refused as too large (each in its own words), or otherwise.
template <class Error, class Code>
bool endedTooLarge(const std::exception_ptr& error, Code code)
{
    // A client that finished without an error has a null pointer here, which rethrow_exception
    // must not be given; it skips the throw and reaches the final false. An exception of another
    // type is swallowed and counts as false too, so it shows up as a failed expectation, not as a
    // crash of the test.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.code() == code;
    } catch (...) {}
    return false;
}

// Each method below builds one client against the shared server, drives it to its end and hands
// back the exception it ended with, or null if it threw none. Nothing here advances the clock or
// the scheduler, so the ending has to come from the answer itself.
class EndlessAnswerTest : public ::testing::Test {
public:
    // A finished sign-in's listener goes at the next turn of the event loop.
    ~EndlessAnswerTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Runs `task` until it ends and hands back what it threw.
    template <class T>
    static std::exception_ptr failureOf(QCoro::Task<T> task)
    {
        // The wait happens before this returns, so callers may keep the client as a local and pass
        // its task in: the client outlives the coroutine that uses it. A failed wait is recorded
        // but does not stop the test.
        auto outcome = watch(std::move(task));
        EXPECT_TRUE(outcome->wait(60000)) << "the client never gave up";
        return outcome->error;
    }

    std::exception_ptr cloudFetch()
    {
        VelmoCloudBackendClient client({server.url(QString()), QStringLiteral("sb_publishable_test")}, clock,
                                       scheduler);
        return failureOf(client.fetch(QStringLiteral("access")));
    }

    // Cannot go through failureOf, because the sign-in needs the browser's callback between its
    // start and its end: it is started with watch, answered by hand, and only then waited for.
    std::exception_ptr signInRedeem()
    {
        FakeUrlOpener browser;
        BrowserSignIn::Options options;
        options.website = server.url(QString());
        options.clock = &clock;
        options.scheduler = &scheduler;
        auto run = watch(
            BrowserSignIn::signIn({server.url(QString()), QStringLiteral("sb_publishable_test")}, browser, options));
        // The browser comes back to the listener with a code; its redeem meets the endless answer.
        const QUrlQuery page(browser.opened.value(0));
        // Port and state are read from the opened address straight after watch returns, with no
        // wait between, so the sign-in must have opened the page before it first suspends.
        const QByteArray port = page.queryItemValue(QStringLiteral("port")).toLatin1();
        const QByteArray callback = "GET /?code=6f9619ff-8b86-d011-b42d-00c04fc964ff&state="
                                    + page.queryItemValue(QStringLiteral("state")).toLatin1()
                                    + " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n\r\n";
        // The state goes back just as the page carried it, and the blank line at the end of the
        // request completes its headers. Only after this exchange is there a code to redeem.
        RawHttpExchange(port.toUShort()).exchange(callback);
        EXPECT_TRUE(run->wait(60000)) << "the redeem never gave up";
        return run->error;
    }

    std::exception_ptr openAIDraft()
    {
        OpenAINoteTaskGenerator generator(server.url(QString()), scheduler);
        return failureOf(generator.generate(note, QStringLiteral("gpt-5-mini"), QStringLiteral("sk-test-0123456789")));
    }

    std::exception_ptr sharedDraft()
    {
        // Declared before the generator because the key callback holds it by reference and may be
        // called as long as the generator runs.
        FakeSecretStore secrets;
        SharedNoteTaskGenerator generator(
            server.url(QStringLiteral("/tasks")), [&secrets] { return SharedAIIdentity(secrets).key(); }, clock,
            scheduler);
        return failureOf(generator.generate(note, QString(), QString()));
    }

    std::exception_ptr googleRequest()
    {
        GoogleClientTransport transport(scheduler);
        GoogleHttpRequest request;
        // Has to be the same path as in the Google row of the table below, since that is where the
        // endless answer is scripted.
        request.url = server.url(QStringLiteral("/calendar/v3/users/me/calendarList"));
        return failureOf(transport.send(request));
    }

    // Must stay above the scheduler, which is built from it: members are initialised in the order
    // of their declaration.
    FakeClock clock{Date(1'800'000'000)};
    FakeScheduler scheduler{clock};
    FakeHttpServer server;
    Note note = [] {
        Note n;
        n.title = QStringLiteral("Trip");
        n.body = QStringLiteral("Book flights");
        return n;
    }();
};

} // namespace

TEST_F(EndlessAnswerTest, EveryClientStopsAtItsLimitHoweverTheAnswerArrives)
{
    using Client = std::exception_ptr (EndlessAnswerTest::*)();
    // One row per client: the path at which its request meets the endless answer, its own body
    // limit, the method that runs it, and a check that it ended in the way this client reports an
    // oversized body.
    const struct {
        const char* name;
        const char* path;
        qint64 limit;
        Client run;
        bool (*tooLarge)(const std::exception_ptr&);
    } clients[] = {
        {"cloud", VelmoCloudBackendClient::workspacesPath, VelmoCloudBackendClient::maximumAnswerSize,
         &EndlessAnswerTest::cloudFetch,
         [](const std::exception_ptr& e) {
             return endedTooLarge<VelmoCloudError>(e, VelmoCloudError::Code::tooLarge);
         }},
        {"sign-in redeem", "/functions/v1/device-signin", BrowserSignIn::maximumAnswerSize,
         &EndlessAnswerTest::signInRedeem,
         [](const std::exception_ptr& e) {
             // The redeem lets the transport's own error through, which is told apart by kind()
             // and not by code(), so endedTooLarge does not fit here.
             try {
                 std::rethrow_exception(e);
             } catch (const HttpTransportError& error) {
                 return error.kind() == HttpTransportError::Kind::tooLarge;
             } catch (...) {
                 return false;
             }
         }},
        {"OpenAI", "/v1/responses", OpenAINoteTaskGenerator::limits.maximumBodySize, &EndlessAnswerTest::openAIDraft,
         [](const std::exception_ptr& e) { return endedTooLarge<NoteAIError>(e, NoteAIError::Code::invalidResponse); }},
        {"shared AI", "/tasks", SharedNoteTaskGenerator::limits.maximumBodySize, &EndlessAnswerTest::sharedDraft,
         [](const std::exception_ptr& e) { return endedTooLarge<NoteAIError>(e, NoteAIError::Code::invalidResponse); }},
        {"Google", "/calendar/v3/users/me/calendarList", GoogleClientTransport::maximumBodySize,
         &EndlessAnswerTest::googleRequest,
         [](const std::exception_ptr& e) {
             // An oversized calendar answer surfaces as invalidResponse, as it does for the two
             // note generators, and not as a code of its own.
             return endedTooLarge<VelmoCalendarError>(e, VelmoCalendarError::Code::invalidResponse);
         }},
    };
    const struct {
        const char* name;
        Endless endless;
        bool gzip;
    } forms[] = {
        {"chunked", Endless::chunked, false},
        {"ended by closing", Endless::closeDelimited, false},
        // A few bytes on the wire that decode to ever more.
        {"compressed, chunked", Endless::chunked, true},
    };
    for (const auto& client : clients) {
        for (const auto& form : forms) {
            // Scripted anew for every pass: five clients times three forms makes fifteen runs.
            FakeHttpResponse endless = FakeHttpResponse::json(200, QByteArray());
            endless.endless = form.endless;
            endless.gzip = form.gzip;
            server.script(QString::fromLatin1(client.path), endless);
            // The server's count runs on over all passes, so each run is measured as a difference.
            // The reading must come before the client is started.
            const qint64 before = server.streamedBytes();
            EXPECT_TRUE(client.tooLarge((this->*client.run)())) << client.name << ", " << form.name;
            // Read after the run above has ended. A client with a limit of 1 MiB, for instance,
            // would have to leave the server below 33 MiB sent.
            EXPECT_LT(server.streamedBytes() - before, client.limit + slack) << client.name << ", " << form.name;
        }
    }
}
