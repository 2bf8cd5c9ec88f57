#include "ai/SharedNoteTaskGenerator.h"
#include "ai/NoteAIError.h"
#include "ai/SharedAIIdentity.h"
#include "ai/SharedAISigningKey.h"
#include "common/Sha256.h"

#include "AITestSupport.h"
#include "FakeClock.h"
#include "FakeScheduler.h"
#include "FakeSecretStore.h"
#include "FakeSharedAIServer.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

using namespace velmo;
using namespace velmo::test;
using Code = NoteAIError::Code;

namespace {

const QUrl endpoint(QStringLiteral("https://ai.velmo.example/v1/tasks"));
const QUuid requestID(QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));

QByteArray header(const NoteAIPost& post, const QByteArray& name)
{
    for (const auto& [key, value] : post.headers) {
        if (key == name)
            return value;
    }
    return {};
}

// Whether the point's Y is the smaller of Y and p − Y.
bool hasSmallerY(const QByteArray& point)
{
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    BIGNUM* p = BN_new();
    BIGNUM* y = BN_bin2bn(reinterpret_cast<const unsigned char*>(point.constData()) + 33, 32, nullptr);
    BIGNUM* other = BN_new();
    EC_GROUP_get_curve(group, p, nullptr, nullptr, nullptr);
    BN_sub(other, p, y);
    const bool smaller = BN_cmp(y, other) <= 0;
    BN_free(p);
    BN_free(y);
    BN_free(other);
    EC_GROUP_free(group);
    return smaller;
}

} // namespace

TEST(SharedAISigningKeyTest, RawScalarsRoundTripAndSignaturesVerifyAsRawHalves)
{
    const SharedAISigningKey key = SharedAISigningKey::generate();
    const QByteArray raw = key.rawRepresentation();
    ASSERT_EQ(raw.size(), 32);
    const auto rebuilt = SharedAISigningKey::fromRawRepresentation(raw);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->publicPoint(), key.publicPoint());
    EXPECT_EQ(key.publicPoint().size(), 65);
    EXPECT_EQ(key.publicPoint().at(0), '\x04');

    // About one signature in 128 has an r or s shorter than 32 bytes: each half is padded.
    for (int i = 0; i < 600; ++i) {
        const QByteArray message = "message " + QByteArray::number(i);
        const QByteArray signature = rebuilt->sign(message);
        ASSERT_EQ(signature.size(), 64);
        ASSERT_TRUE(FakeSharedAIServer::verifySignature(key.publicPoint(), message, signature)) << i;
        ASSERT_FALSE(FakeSharedAIServer::verifySignature(key.publicPoint(), message + "!", signature)) << i;
    }
}

TEST(SharedAISigningKeyTest, NewKeysHaveTheSmallerYAndBadScalarsAreRefused)
{
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(hasSmallerY(SharedAISigningKey::generate().publicPoint()));
    // The order of P-256, n.
    const QByteArray order = QByteArray::fromHex("FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
    const std::pair<const char*, QByteArray> refused[] = {
        {"empty", QByteArray()},
        {"31 bytes", QByteArray(31, '\x01')},
        {"33 bytes", QByteArray(33, '\x01')},
        {"zero", QByteArray(32, '\0')},
        {"the order", order},
        {"above the order", QByteArray(32, '\xff')},
    };
    for (const auto& [name, raw] : refused)
        EXPECT_FALSE(SharedAISigningKey::fromRawRepresentation(raw)) << name;
    QByteArray belowOrder = order;
    belowOrder[31] = char(0x50);
    EXPECT_TRUE(SharedAISigningKey::fromRawRepresentation(belowOrder));
    EXPECT_TRUE(SharedAISigningKey::fromRawRepresentation(QByteArray(31, '\0') + '\x01'));
}

TEST(SharedNoteTaskGeneratorRequest, SignsTheTimeTheIdentifierAndTheBodyDigest)
{
    const SharedAISigningKey key = SharedAISigningKey::generate();
    const Note note = noteWith(QStringLiteral("Trip / plans"), QStringLiteral("Book \"https://a.example/b\"\n"));
    const NoteAIPost post = SharedNoteTaskGenerator::request(note, endpoint, key, Date(1'765'000'000.75), requestID);

    EXPECT_EQ(post.url, endpoint);
    EXPECT_EQ(post.body, QByteArray(R"({"body":"Book \"https://a.example/b\"\n","title":"Trip / plans"})"));
    const QByteArray text =
        "velmo-note-tasks-v1\n1765000000\n0f8fad5b-d9cb-469f-a165-70867728950e\n" + sha256Hex(post.body).toLatin1();
    EXPECT_EQ(SharedNoteTaskGenerator::signedText(Date(1'765'000'000.75), requestID, post.body), text);
    EXPECT_EQ(header(post, "Content-Type"), "application/json");
    EXPECT_EQ(header(post, "X-Velmo-Time"), "1765000000");
    EXPECT_EQ(header(post, "X-Velmo-Request"), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(QByteArray::fromBase64(header(post, "X-Velmo-Key")), key.publicPoint());
    const QByteArray signature = QByteArray::fromBase64(header(post, "X-Velmo-Signature"));
    EXPECT_EQ(signature.size(), 64);
    EXPECT_TRUE(FakeSharedAIServer::verifySignature(key.publicPoint(), text, signature));
    EXPECT_EQ(post.limits.idleTimeout, 115);
    EXPECT_EQ(post.limits.totalTimeout, 125);
    EXPECT_EQ(post.limits.maximumBodySize, 500'000);
}

TEST(SharedNoteTaskGeneratorRequest, ChecksTheAddressThenTheNoteThenTheBodySize)
{
    const SharedAISigningKey key = SharedAISigningKey::generate();
    const Note note = noteWith(QStringLiteral("Call"), QString());
    const struct {
        const char* name;
        QUrl address;
        Note note;
        std::optional<Code> failure;
    } cases[] = {
        {"plain http before the note", QUrl(QStringLiteral("http://ai.velmo.example/")), Note(),
         Code::sharedUnavailable},
        {"a user name", QUrl(QStringLiteral("https://me@ai.velmo.example/")), note, Code::sharedUnavailable},
        {"a blank note", endpoint, noteWith(QStringLiteral(" "), QStringLiteral("\n")), Code::emptyNote},
        {"64,001 bytes", endpoint, noteWith(QString(64'001, QLatin1Char('a')), QString()), Code::longNote},
        {"64,000 bytes", endpoint, noteWith(QString(64'000, QLatin1Char('a')), QString()), std::nullopt},
        // 64,000 bytes whose escaping makes the body longer than 80,000.
        {"64,000 bytes of quotes", endpoint, noteWith(QString(64'000, QLatin1Char('"')), QString()), Code::longNote},
        {"a local stand-in", QUrl(QStringLiteral("http://127.0.0.1:9/tasks")), note, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(noteAIFailure([&] {
                      SharedNoteTaskGenerator::request(c.note, c.address, key, Date(1'765'000'000), requestID);
                  }),
                  c.failure)
            << c.name;
    }
}

TEST(SharedNoteTaskGeneratorParse, ReadsTasksOnlyFromA200AndNamesEachRefusal)
{
    QString scalars500;
    for (int i = 0; i < 250; ++i)
        scalars500 += QStringLiteral("😀a");
    expectParses(
        SharedNoteTaskGenerator::parse,
        {
            {"titles", R"({"tasks":["  a  b ","A B",""]})", 200, QStringList{QStringLiteral("a b")}},
            {"only blank titles", R"({"tasks":[" ","\n"]})", 200, QStringList()},
            {"500 scalars", json::dump(Json{{"tasks", {scalars500.toStdString()}}}), 200, QStringList{scalars500}},
            {"501 scalars", json::dump(Json{{"tasks", {(scalars500 + QStringLiteral("b")).toStdString()}}}), 200,
             Code::invalidResponse},
            {"no tasks list", R"({"titles":[]})", 200, Code::invalidResponse},
            {"a 201 is a refusal", R"({"tasks":["a"]})", 201, Code::sharedUnavailable},
            {"shared_limit", R"({"error":"shared_limit"})", 429, Code::sharedLimit},
            {"clock", R"({"error":"clock"})", 401, Code::clock},
            {"long_note", R"({"error":"long_note"})", 400, Code::longNote},
            {"size", R"({"error":"size"})", 400, Code::longNote},
            {"empty_note", R"({"error":"empty_note"})", 400, Code::emptyNote},
            {"incomplete", R"({"error":"incomplete"})", 502, Code::incomplete},
            {"refusal", R"({"error":"refusal"})", 422, Code::refusal},
            {"another code", R"({"error":"maintenance"})", 503, Code::sharedUnavailable},
            {"a code that is not a string", R"({"error":{"code":"shared_limit"}})", 429, Code::sharedUnavailable},
            {"an HTML page", "<html>Bad gateway</html>", 503, Code::invalidResponse},
            {"a list", "[]", 200, Code::invalidResponse},
            {"over 500,000 bytes", QByteArray(500'001, ' '), 200, Code::invalidResponse},
        });
}

namespace {

struct SharedNoteTaskGeneratorTest : ::testing::Test {
    std::shared_ptr<TaskOutcome<QStringList>> draft(SharedNoteTaskGenerator& generator)
    {
        return watch(generator.generate(noteWith(QStringLiteral("Plans"), QStringLiteral("Call Ana / Ben")),
                                        QStringLiteral("ignored"), QStringLiteral("ignored")));
    }

    std::optional<QByteArray> storedKey() const
    {
        const auto found = secrets.items.find({SharedAIIdentity::defaultService, SharedAIIdentity::account});
        return found == secrets.items.end() ? std::nullopt : std::optional(found->second.data);
    }

    FakeClock clock{Date(1'765'000'000.5)};
    FakeScheduler scheduler{clock};
    FakeSecretStore secrets;
    FakeSharedAIServer service;
    SharedNoteTaskGenerator generator{service.endpoint(), [this] { return SharedAIIdentity(secrets).key(); }, clock,
                                      scheduler};
};

} // namespace

TEST_F(SharedNoteTaskGeneratorTest, EveryRequestIsSignedWithTheSameStoredKey)
{
    service.titles = {QStringLiteral("Call Ana"), QStringLiteral("Call Ben")};
    for (int i = 0; i < 2; ++i) {
        auto outcome = draft(generator);
        ASSERT_TRUE(outcome->wait());
        ASSERT_TRUE(outcome->value) << noteAIFailure(outcome).value_or(Code::connection);
        EXPECT_EQ(*outcome->value, service.titles);
    }
    ASSERT_EQ(service.checks.size(), 2);
    for (const auto& check : service.checks) {
        EXPECT_TRUE(check.verified);
        EXPECT_EQ(check.key.size(), 65);
        EXPECT_EQ(check.signature.size(), 64);
    }
    EXPECT_EQ(service.checks[0].key, service.checks[1].key);
    EXPECT_NE(service.checks[0].signedText, service.checks[1].signedText);
    EXPECT_TRUE(service.checks[0].signedText.startsWith("velmo-note-tasks-v1\n1765000000\n"));
    // The keyring holds the private scalar of that very key, labelled.
    ASSERT_TRUE(storedKey());
    EXPECT_EQ(SharedAISigningKey::fromRawRepresentation(*storedKey())->publicPoint(), service.checks[0].key);
    EXPECT_EQ(secrets.items.begin()->second.label, QStringLiteral("Velmo AI installation identity"));
    EXPECT_EQ(secrets.stores, 1);
    // The slash reaches the service as it is.
    EXPECT_EQ(service.server.requests().constFirst().body, R"({"body":"Call Ana / Ben","title":"Plans"})");
}

TEST_F(SharedNoteTaskGeneratorTest, ACorruptKeyItemFailsEveryTimeAndStaysAsItWas)
{
    secrets.items[{SharedAIIdentity::defaultService, SharedAIIdentity::account}] = {QStringLiteral("other"),
                                                                                    QByteArray(32, '\xff')};
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(noteAIFailure(draft(generator)), Code::installationKey);
    EXPECT_EQ(storedKey(), QByteArray(32, '\xff'));
    EXPECT_EQ(secrets.stores, 0);
    EXPECT_TRUE(service.checks.isEmpty());

    secrets.items.clear();
    secrets.failWith = SecretStoreError::Kind::locked;
    EXPECT_EQ(noteAIFailure(draft(generator)), Code::installationKey);
}

TEST_F(SharedNoteTaskGeneratorTest, AKeyringThatNeverShowsTheAddedKeyIsGivenUpOn)
{
    // Adds succeed, yet the item cannot be read back (as an item another program owns).
    struct ForgetfulSecretStore final : SecretStore {
        int stores = 0;
        std::optional<QByteArray> find(const QString&, const QString&) override { return std::nullopt; }
        void store(const QString&, const QString&, const QString&, const QByteArray&) override { ++stores; }
        void remove(const QString&, const QString&) override {}
    } forgetful;
    EXPECT_EQ(noteAIFailure([&] { SharedAIIdentity(forgetful).key(); }), Code::installationKey);
    EXPECT_EQ(forgetful.stores, SharedAIIdentity::maximumRounds);
}

TEST_F(SharedNoteTaskGeneratorTest, RefusalsAndMissingAddressesAreReported)
{
    service.answers.push_back(FakeHttpResponse::json(429, R"({"error":"shared_limit"})"));
    EXPECT_EQ(noteAIFailure(draft(generator)), Code::sharedLimit);
    service.answers.push_back(FakeHttpResponse::text(503, "<html>down</html>"));
    EXPECT_EQ(noteAIFailure(draft(generator)), Code::invalidResponse);
    FakeHttpResponse redirect = FakeHttpResponse::json(307, "{}");
    redirect.headers.append({"Location", service.server.url(QStringLiteral("/other")).toEncoded()});
    service.answers.push_back(redirect);
    EXPECT_EQ(noteAIFailure(draft(generator)), Code::sharedUnavailable);
    EXPECT_EQ(service.server.count(QStringLiteral("/other")), 0);
    // Qt sends a request once more when a kept-alive connection closes unanswered.
    service.answers.push_back(droppedConnection());
    service.answers.push_back(droppedConnection());
    EXPECT_EQ(noteAIFailure(draft(generator)), Code::sharedConnection);

    // No address: refused before the keyring is even asked.
    SharedNoteTaskGenerator unconfigured(
        std::nullopt, [this] { return SharedAIIdentity(secrets).key(); }, clock, scheduler);
    const int finds = secrets.finds;
    EXPECT_EQ(noteAIFailure(draft(unconfigured)), Code::sharedUnavailable);
    EXPECT_EQ(secrets.finds, finds);
    EXPECT_FALSE(unconfigured.requiresAPIKey());
}
