#include "ai/OpenAINoteTaskGenerator.h"
#include "ai/NoteAIError.h"
#include "common/Json.h"
#include "common/Sha256.h"

#include "AITestSupport.h"
#include "FakeClock.h"
#include "FakeOpenAIServer.h"
#include "FakeScheduler.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QTcpServer>

using namespace velmo;
using namespace velmo::test;
using Code = NoteAIError::Code;

namespace {

const QString model = QStringLiteral("gpt-5-mini");
const QString key = QStringLiteral("sk-test-0123456789abcdef");

Json sentBody(const NoteAIPost& post)
{
    return json::parse(post.body);
}

// A completed answer whose one message holds these content parts.
QByteArray answerWithParts(const char* parts)
{
    return QByteArray(R"({"status":"completed","output":[{"type":"message","content":)") + parts + "}]}";
}

} // namespace

TEST(OpenAINoteTaskGeneratorRequest, CarriesTheInstructionsTheNoteAndTheStrictSchema)
{
    EXPECT_EQ(OpenAINoteTaskGenerator::instructions.size(), 835);
    EXPECT_EQ(sha256Hex(OpenAINoteTaskGenerator::instructions),
              QStringLiteral("61cb814391923fd67e322db4421943c3606eee34a7b2296c40bb55d1d0753583"));

    const Note note = noteWith(QStringLiteral(" Trip / plans "), QStringLiteral("Book https://example.com/a\n"));
    const NoteAIPost post = OpenAINoteTaskGenerator::request(note, QStringLiteral(" gpt-5-mini "), key);
    EXPECT_EQ(post.url, QUrl(QStringLiteral("https://api.openai.com/v1/responses")));
    EXPECT_EQ(post.headers,
              (QList<std::pair<QByteArray, QByteArray>>{{"Authorization", "Bearer sk-test-0123456789abcdef"},
                                                        {"Content-Type", "application/json"}}));
    EXPECT_EQ(post.limits.idleTimeout, 90);
    EXPECT_EQ(post.limits.totalTimeout, 120);
    EXPECT_EQ(post.limits.maximumBodySize, 2'000'000);

    const Json body = sentBody(post);
    EXPECT_EQ(body.at("model"), "gpt-5-mini");
    EXPECT_EQ(body.at("store"), false);
    EXPECT_EQ(body.at("stream"), false);
    EXPECT_EQ(body.at("max_output_tokens"), 8000);
    EXPECT_EQ(QByteArray::fromStdString(body.at("instructions").get<std::string>()),
              OpenAINoteTaskGenerator::instructions);
    EXPECT_EQ(body.at("reasoning"), Json::parse(R"({"effort":"low"})"));
    EXPECT_EQ(body.at("text"), Json::parse(R"({"format":{"type":"json_schema","name":"note_tasks","strict":true,
        "schema":{"type":"object","additionalProperties":false,"required":["tasks"],
        "properties":{"tasks":{"type":"array","maxItems":100,"items":{"type":"string","maxLength":500}}}}}})"));
    EXPECT_EQ(body.size(), 8u);

    // The note as stored, untrimmed, with every "/" escaped inside the input text.
    const std::string input = body.at("input").get<std::string>();
    EXPECT_EQ(input, R"({"title":" Trip \/ plans ","body":"Book https:\/\/example.com\/a\n"})");
    EXPECT_EQ(Json::parse(input).at("body"), "Book https://example.com/a\n");
}

TEST(OpenAINoteTaskGeneratorRequest, ReasoningOnlyForGpt5Models)
{
    const Note note = noteWith(QStringLiteral("Call Ana"), QString());
    const std::pair<const char*, bool> cases[] = {
        {" gpt-5-mini ", true}, {"gpt-5", true},    {"gpt-5.1-codex", true},
        {"o3", false},          {"gpt-4.1", false}, {"GPT-5", false},
    };
    for (const auto& [name, reasoning] : cases) {
        const Json body = sentBody(OpenAINoteTaskGenerator::request(note, QString::fromUtf8(name), key));
        EXPECT_EQ(body.contains("reasoning"), reasoning) << name;
        EXPECT_EQ(body.at("model"), QString::fromUtf8(name).trimmed().toStdString()) << name;
    }
}

TEST(OpenAINoteTaskGeneratorRequest, ChecksTheNoteThenTheModelThenTheKey)
{
    const QString ascii64k(64'000, QLatin1Char('a'));
    const struct {
        const char* name;
        Note note;
        QString model;
        QString key;
        std::optional<Code> failure;
    } cases[] = {
        {"blank note before everything", noteWith(QStringLiteral(" \n"), QStringLiteral("\t\u2028")), QString(),
         QString(), Code::emptyNote},
        {"a title alone is sent", noteWith(QStringLiteral("Call"), QString()), model, key, std::nullopt},
        {"64,000 bytes are sent", noteWith(ascii64k.left(10), ascii64k.mid(10)), model, key, std::nullopt},
        {"64,001 bytes are too long", noteWith(ascii64k, QStringLiteral("a")), QString(), QString(), Code::longNote},
        {"multi-byte characters count as bytes", noteWith(QString(32'001, QChar(0xE9)), QString()), model, key,
         Code::longNote},
        {"blank model before the key", noteWith(QStringLiteral("Call"), QString()), QStringLiteral("  "), QString(),
         Code::invalidModel},
        {"150 characters of model", noteWith(QStringLiteral("Call"), QString()), QString(150, QLatin1Char('m')), key,
         std::nullopt},
        {"151 characters of model", noteWith(QStringLiteral("Call"), QString()), QString(151, QLatin1Char('m')), key,
         Code::invalidModel},
        {"a space inside the model", noteWith(QStringLiteral("Call"), QString()), QStringLiteral("gpt 5"), key,
         Code::invalidModel},
        {"a non-ASCII model", noteWith(QStringLiteral("Call"), QString()), QStringLiteral("gpt-5é"), key,
         Code::invalidModel},
        {"an empty key", noteWith(QStringLiteral("Call"), QString()), model, QString(), Code::invalidKey},
        {"a key with a line break", noteWith(QStringLiteral("Call"), QString()), model, key + QStringLiteral("\n"),
         Code::invalidKey},
        {"a key with a no-break space", noteWith(QStringLiteral("Call"), QString()), model, key + QChar(0xA0),
         Code::invalidKey},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noteAIFailure([&] { OpenAINoteTaskGenerator::request(c.note, c.model, c.key); }), c.failure)
            << c.name;
    }
}

TEST(OpenAINoteTaskGeneratorParse, ReadsOnlyOneCompletedTextOfValidTitles)
{
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    QString graphemes500;
    for (int i = 0; i < 100; ++i)
        graphemes500 += family + QStringLiteral("abcd");
    QStringList hundredTitles;
    for (int i = 0; i < 100; ++i)
        hundredTitles.append(QString::number(i));

    expectParses(
        OpenAINoteTaskGenerator::parse,
        {
            {"titles normalised and repeats dropped",
             FakeOpenAIServer::completedBody({QStringLiteral("  a  b "), QStringLiteral("A B"), QString()}), 200,
             QStringList{QStringLiteral("a b")}},
            {"no tasks", FakeOpenAIServer::completedBody({}), 200, QStringList()},
            {"another 2xx reads the same", FakeOpenAIServer::completedBody({QStringLiteral("x")}), 201,
             QStringList{QStringLiteral("x")}},
            {"500 graphemes with ZWJ emoji", FakeOpenAIServer::completedBody({graphemes500}), 200,
             QStringList{graphemes500}},
            {"501 graphemes", FakeOpenAIServer::completedBody({graphemes500 + QStringLiteral("e")}), 200,
             Code::invalidResponse},
            // The length is checked before white space is folded.
            {"501 with spaces that fold away",
             FakeOpenAIServer::completedBody({QString(496, QLatin1Char('a')) + "     "}), 200, Code::invalidResponse},
            {"100 titles", FakeOpenAIServer::completedBody(hundredTitles), 200, hundredTitles},
            {"101 titles", FakeOpenAIServer::completedBody(hundredTitles + QStringList{QStringLiteral("x")}), 200,
             Code::invalidResponse},
            {"incomplete with usable text", FakeOpenAIServer::incompleteBody(), 200, Code::incomplete},
            {"another status", QByteArray(R"({"status":"in_progress","output":[]})"), 200, Code::invalidResponse},
            {"no status", QByteArray(R"({"output":[]})"), 200, Code::invalidResponse},
            {"a refusal", FakeOpenAIServer::refusalBody(), 200, Code::refusal},
            {"a refusal beside text", answerWithParts(R"([{"type":"output_text","text":"{\"tasks\":[]}"},
            {"type":"refusal","refusal":"no"}])"),
             200, Code::refusal},
            {"two texts", answerWithParts(R"([{"type":"output_text","text":"{\"tasks\":[]}"},
            {"type":"output_text","text":"{\"tasks\":[]}"}])"),
             200, Code::invalidResponse},
            {"a text that is not a string is skipped", answerWithParts(R"([{"type":"output_text","text":5},
            {"type":"output_text","text":"{\"tasks\":[\"y\"]}"}])"),
             200, QStringList{QStringLiteral("y")}},
            {"a message whose content is not all objects adds nothing", answerWithParts(R"([1,
            {"type":"output_text","text":"{\"tasks\":[]}"}])"),
             200, Code::invalidResponse},
            {"no text at all", answerWithParts("[]"), 200, Code::invalidResponse},
            {"output not a list", QByteArray(R"({"status":"completed","output":{}})"), 200, Code::invalidResponse},
            {"text that is not JSON", FakeOpenAIServer::completedText("tasks: a"), 200, Code::invalidResponse},
            {"a title that is not a string", FakeOpenAIServer::completedText(R"({"tasks":["a",1]})"), 200,
             Code::invalidResponse},
            {"not JSON", QByteArray("<html>"), 200, Code::invalidResponse},
            {"401", QByteArray(), 401, Code::authentication},
            {"403", QByteArray("{}"), 403, Code::authentication},
            {"429 without quota", QByteArray(R"({"error":{"code":"rate_limit_exceeded"}})"), 429, Code::rateLimit},
            {"429 with quota", QByteArray(R"({"error":{"code":"insufficient_quota"}})"), 429, Code::quota},
            {"429 unreadable", QByteArray("busy"), 429, Code::rateLimit},
            {"500", QByteArray("{}"), 500, Code::unavailable},
            {"a redirect", QByteArray(), 302, Code::unavailable},
            {"over 2,000,000 bytes whatever the status", QByteArray(2'000'001, ' '), 429, Code::invalidResponse},
        });
}

namespace {

struct OpenAINoteTaskGeneratorTest : ::testing::Test {
    std::shared_ptr<TaskOutcome<QStringList>> draft(std::stop_token stop = {})
    {
        return watch(
            generator.generate(noteWith(QStringLiteral("Plans"), QStringLiteral("Call Ana")), model, key, stop));
    }

    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeOpenAIServer openAI;
    OpenAINoteTaskGenerator generator{openAI.apiRoot(), scheduler};
};

} // namespace

TEST_F(OpenAINoteTaskGeneratorTest, DraftsThroughTheResponsesAPI)
{
    openAI.titles = {QStringLiteral("Call Ana"), QStringLiteral(" call  ana ")};
    auto outcome = draft();
    ASSERT_TRUE(outcome->wait());
    ASSERT_TRUE(outcome->value) << noteAIFailure(outcome).value_or(Code::connection);
    EXPECT_EQ(*outcome->value, QStringList{QStringLiteral("Call Ana")});
    ASSERT_EQ(openAI.requests().size(), 1);
    const FakeHttpRequest sent = openAI.requests().constFirst();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + key.toUtf8());
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_FALSE(sent.hasHeader("Cookie"));
    EXPECT_EQ(json::parse(sent.body).at("input"), R"({"title":"Plans","body":"Call Ana"})");
}

TEST_F(OpenAINoteTaskGeneratorTest, AnswersAreJudgedByTheirStatusAndSize)
{
    FakeHttpResponse redirect = FakeHttpResponse::json(302, FakeOpenAIServer::completedBody({QStringLiteral("x")}));
    redirect.headers.append({"Location", openAI.server.url(QStringLiteral("/elsewhere")).toEncoded()});
    FakeHttpResponse streamed = FakeHttpResponse::json(200, QByteArray(2'000'001, ' '));
    streamed.undeclaredLength = true;
    const std::pair<FakeHttpResponse, Code> cases[] = {
        {redirect, Code::unavailable},
        {FakeHttpResponse::json(429, R"({"error":{"code":"insufficient_quota"}})"), Code::quota},
        {FakeHttpResponse::json(401, "{}"), Code::authentication},
        // Over the cap: refused while it streams in, declared or not.
        {FakeHttpResponse::json(200, QByteArray(2'000'001, ' ')), Code::invalidResponse},
        {streamed, Code::invalidResponse},
    };
    for (const auto& [response, code] : cases) {
        openAI.answers.push_back(response);
        EXPECT_EQ(noteAIFailure(draft()), code);
    }
    EXPECT_EQ(openAI.server.count(QStringLiteral("/elsewhere")), 0);

    // Qt sends a request once more when a kept-alive connection closes unanswered.
    openAI.answers.push_back(droppedConnection());
    openAI.answers.push_back(droppedConnection());
    EXPECT_EQ(noteAIFailure(draft()), Code::connection);
}

TEST_F(OpenAINoteTaskGeneratorTest, ARefusedConnectionOrATimeOutIsAConnectionFailure)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    QUrl root(QStringLiteral("http://127.0.0.1"));
    root.setPort(closed.serverPort());
    closed.close();
    OpenAINoteTaskGenerator nowhere(root, scheduler);
    EXPECT_EQ(noteAIFailure(watch(nowhere.generate(noteWith(QStringLiteral("a"), QString()), model, key))),
              Code::connection);

    FakeHttpResponse held;
    held.hold = true;
    openAI.answers.push_back(held);
    auto outcome = draft();
    ASSERT_TRUE(openAI.server.waitForCount(QStringLiteral("/v1/responses"), 1));
    scheduler.advance(90);
    EXPECT_EQ(noteAIFailure(outcome), Code::connection);
}

TEST_F(OpenAINoteTaskGeneratorTest, StoppingTheCallerCancelsTheTransfer)
{
    FakeHttpResponse held;
    held.hold = true;
    openAI.answers.push_back(held);
    std::stop_source stop;
    auto outcome = draft(stop.get_token());
    ASSERT_TRUE(openAI.server.waitForCount(QStringLiteral("/v1/responses"), 1));
    stop.request_stop();
    ASSERT_TRUE(outcome->wait());
    EXPECT_TRUE(outcome->errorAs<NoteAICancelled>());

    // Nothing is sent for a note that fails its checks.
    EXPECT_EQ(noteAIFailure(watch(generator.generate(noteWith(QString(), QStringLiteral(" ")), model, key))),
              Code::emptyNote);
    EXPECT_EQ(openAI.requests().size(), 1);
}
