/*
 * Plays the service's side of a signed request: the route rebuilds the signed text from the
 * headers and body, verifies it, records the outcome and only then chooses an answer. The helpers
 * above it turn a raw public point and a raw signature into the forms OpenSSL takes.
 */
#include "FakeSharedAIServer.h"

#include <QCryptographicHash>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace velmo::test {

namespace {

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(const QByteArray& point)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> none(nullptr, EVP_PKEY_free);
    // An uncompressed point is the byte 0x04 followed by X and Y of 32 bytes each: 1 + 32 + 32 =
    // 65.
    if (point.size() != 65 || point.at(0) != 0x04)
        return none;
    // The parameters point into the caller's bytes rather than copying them, so `point` must stay
    // alive until the key is built.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char*>(point.constData()),
                                          size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return none;
    return {key, EVP_PKEY_free};
}

// r‖s as the DER that OpenSSL verifies.
QByteArray derSignature(const QByteArray& raw)
{
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(ECDSA_SIG_new(), ECDSA_SIG_free);
    // Reads 64 bytes unchecked; verifySignature() tests the size before it calls here.
    BIGNUM* r = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), 32, nullptr);
    BIGNUM* s = BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes over r and s only when it succeeds. On any failure here they still
    // belong to this function and are freed by hand.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    // A null pointer makes OpenSSL allocate the buffer, which is why it is copied and then
    // released with OPENSSL_free.
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(signature.get(), &der);
    if (length <= 0)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(der), length);
    OPENSSL_free(der);
    return bytes;
}

// Takes a base-10 number that fits 64 bits, without a leading plus or any space: "12" passes,
// "+12" and "1 2" do not. Empty or overflowing text fails in the conversion.
bool isWholeSeconds(const QByteArray& text)
{
    bool ok = false;
    text.toLongLong(&ok);
    return ok && !text.startsWith('+') && !text.contains(' ');
}

} // namespace

bool FakeSharedAIServer::verifySignature(const QByteArray& key, const QByteArray& message, const QByteArray& signature)
{
    const auto pkey = publicKey(key);
    if (!pkey || signature.size() != 64)
        return false;
    const QByteArray der = derSignature(signature);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return !der.isEmpty() && context
           && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1
           && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der.constData()),
                               size_t(der.size()), reinterpret_cast<const unsigned char*>(message.constData()),
                               size_t(message.size()))
                  == 1;
}

FakeSharedAIServer::FakeSharedAIServer()
{
    server.route("POST", QStringLiteral("/tasks"), [this](const FakeHttpRequest& request) {
        Check check;
        const QByteArray time = request.header("X-Velmo-Time");
        const QByteArray id = request.header("X-Velmo-Request");
        // Malformed Base64 decodes to nothing, which then fails the size checks in
        // verifySignature().
        check.key = QByteArray::fromBase64(request.header("X-Velmo-Key"), QByteArray::AbortOnBase64DecodingErrors);
        check.signature =
            QByteArray::fromBase64(request.header("X-Velmo-Signature"), QByteArray::AbortOnBase64DecodingErrors);
        // Four lines joined by newlines, the last being the body's SHA-256 in lowercase hex. A
        // change to the time, the id or a single body byte breaks the signature.
        check.signedText = "velmo-note-tasks-v1\n" + time + '\n' + id + '\n'
                           + QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex();
        const bool wellFormed = isWholeSeconds(time) && id == id.toLower() && !QUuid::fromString(id).isNull()
                                && request.header("Content-Type") == "application/json";
        check.verified = wellFormed && verifySignature(check.key, check.signedText, check.signature);
        // Recorded before answering, so refused requests show up here as well.
        checks.append(check);
        if (!check.verified)
            return FakeHttpResponse::json(401, R"({"error":"signature"})");
        // A refused request has already returned, so it does not use up a scripted answer.
        if (!answers.empty()) {
            FakeHttpResponse next = std::move(answers.front());
            answers.pop_front();
            return next;
        }
        // Made an array explicitly so that an empty title list is sent as [] and not as null.
        nlohmann::json tasks = nlohmann::json::array();
        for (const QString& title : titles)
            tasks.push_back(title.toStdString());
        return FakeHttpResponse::json(200, QByteArray::fromStdString(nlohmann::json{{"tasks", tasks}}.dump()));
    });
}

} // namespace velmo::test
