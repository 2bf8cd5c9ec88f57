/*
 * Makes P-256 signing keys with OpenSSL, either from a stored scalar or at random, and signs
 * messages with them. Both routes first get a scalar d in 1 … n−1, compute its public point and
 * then meet in made(), so the EVP_PKEY and the point kept beside it belong to the same d. Raw
 * bytes that are no such scalar give an empty optional, while a failing OpenSSL call is thrown as
 * std::runtime_error through failed(). Numbers leave as fixed 32-byte big-endian fields. Copies of
 * a key share one EVP_PKEY through the shared_ptr.
 */
#include "SharedAISigningKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace velmo {

namespace {

// The order and the field prime of P-256 are both 256 bits long, so this one size serves d, X, Y,
// r and s.
constexpr int scalarSize = 32;
constexpr int pointSize = 1 + 2 * scalarSize;

// The freeing function is part of the type, so a unique_ptr with it needs no stored function
// pointer. BigNumber uses BN_clear_free, which wipes the number before releasing it, because it
// also holds private scalars.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using BigNumber = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_clear_free>>;
using Group = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Deleter<EC_POINT, EC_POINT_free>>;
using Context = std::unique_ptr<BN_CTX, Deleter<BN_CTX, BN_CTX_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

[[noreturn]] void failed(const char* what)
{
    throw std::runtime_error(what);
}

Group p256()
{
    Group group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group)
        failed("P-256 is not available");
    return group;
}

// Reads the bytes as one unsigned big-endian number. Leading zero bytes leave no trace in the
// result, which is why toBytes() has to pad.
BigNumber fromBytes(const QByteArray& bytes)
{
    BigNumber number(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), nullptr));
    if (!number)
        failed("out of memory");
    return number;
}

// Pads with zeros on the left: the number 1 becomes 31 zero bytes and then 0x01. Without the
// padding a number below 2^248 would come out shorter and move whatever is joined after it.
QByteArray toBytes(const BIGNUM* number)
{
    QByteArray bytes(scalarSize, '\0');
    if (BN_bn2binpad(number, reinterpret_cast<unsigned char*>(bytes.data()), scalarSize) != scalarSize)
        failed("a number does not fit 32 bytes");
    return bytes;
}

// Zero would give the point at infinity, and a scalar of n or more repeats a smaller one: n + 1
// has the same public point as 1. Since n is below 2^256, 32 bytes can hold such values and the
// length check alone does not exclude them.
bool isPrivateScalar(const EC_GROUP* group, const BIGNUM* scalar)
{
    return !BN_is_zero(scalar) && !BN_is_negative(scalar) && BN_cmp(scalar, EC_GROUP_get0_order(group)) < 0;
}

// d·G in uncompressed form.
QByteArray publicPointOf(const EC_GROUP* group, const BIGNUM* scalar)
{
    const Context context(BN_CTX_new());
    const Point point(EC_POINT_new(group));
    QByteArray bytes(pointSize, '\0');
    // The scalar in third place multiplies the curve's generator; the two nulls leave out a second
    // term. The encoder returns the bytes it wrote, 65 for an ordinary point but 1 for the point
    // at infinity, so the comparison refuses that one too.
    if (!context || !point || EC_POINT_mul(group, point.get(), scalar, nullptr, nullptr, context.get()) != 1
        || EC_POINT_point2oct(group, point.get(), POINT_CONVERSION_UNCOMPRESSED,
                              reinterpret_cast<unsigned char*>(bytes.data()), pointSize, context.get())
               != size_t(pointSize))
        failed("the public point could not be computed");
    return bytes;
}

// The caller owns the returned key. The builder keeps references to the scalar and the point, so
// both must live until OSSL_PARAM_BLD_to_param() has copied them.
EVP_PKEY* makeKey(const BIGNUM* scalar, const QByteArray& point)
{
    const ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder || OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1
        || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar) != 1
        || OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(),
                                            size_t(point.size()))
               != 1)
        failed("the key parameters could not be built");
    const Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1
        || EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1)
        failed("the key could not be made");
    return key;
}

} // namespace

SharedAISigningKey SharedAISigningKey::made(const BIGNUM* scalar, QByteArray publicPoint)
{
    // makeKey() reads the point here, before the next line moves it away.
    std::shared_ptr<EVP_PKEY> key(makeKey(scalar, publicPoint), EVP_PKEY_free);
    return SharedAISigningKey(std::move(key), std::move(publicPoint));
}

SharedAISigningKey::SharedAISigningKey(std::shared_ptr<EVP_PKEY> key, QByteArray publicPoint)
    : m_key(std::move(key))
    , m_publicPoint(std::move(publicPoint))
{}

std::optional<SharedAISigningKey> SharedAISigningKey::fromRawRepresentation(const QByteArray& raw)
{
    // A shorter array would still read as a valid number, so the length is tested by itself.
    if (raw.size() != scalarSize)
        return std::nullopt;
    const Group group = p256();
    const BigNumber scalar = fromBytes(raw);
    if (!isPrivateScalar(group.get(), scalar.get()))
        return std::nullopt;
    QByteArray point = publicPointOf(group.get(), scalar.get());
    return made(scalar.get(), std::move(point));
}

SharedAISigningKey SharedAISigningKey::generate()
{
    const Group group = p256();
    BigNumber scalar(BN_secure_new());
    if (!scalar)
        failed("out of memory");
    // The range call yields 0 … n−1, which leaves zero as the one value to draw again.
    do {
        if (BN_priv_rand_range(scalar.get(), EC_GROUP_get0_order(group.get())) != 1)
            failed("no random numbers");
    } while (BN_is_zero(scalar.get()));
    QByteArray point = publicPointOf(group.get(), scalar.get());
    // Y and p − Y give the same X; n − d gives the other one. Keep the smaller Y.
    BigNumber prime(BN_new());
    if (!prime || EC_GROUP_get_curve(group.get(), prime.get(), nullptr, nullptr, nullptr) != 1)
        failed("the curve could not be read");
    // Y starts after the format byte and X, at offset 33.
    const BigNumber y = fromBytes(point.mid(1 + scalarSize));
    BigNumber otherY(BN_new());
    if (!otherY || BN_sub(otherY.get(), prime.get(), y.get()) != 1)
        failed("out of memory");
    // The prime is odd, so Y and p − Y are never equal. With a small prime of 23, a Y of 15 has
    // the counterpart 8, and the scalar is replaced by n − d to get it.
    if (BN_cmp(y.get(), otherY.get()) > 0) {
        if (BN_sub(scalar.get(), EC_GROUP_get0_order(group.get()), scalar.get()) != 1)
            failed("out of memory");
        // The new scalar is again in 1 … n−1, and the point must be computed anew to match it.
        point = publicPointOf(group.get(), scalar.get());
    }
    return made(scalar.get(), std::move(point));
}

QByteArray SharedAISigningKey::rawRepresentation() const
{
    // Starting from null makes OpenSSL allocate the number; `owned` then takes it over and wipes
    // it on return.
    BIGNUM* scalar = nullptr;
    if (EVP_PKEY_get_bn_param(m_key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1)
        failed("the private key could not be read");
    const BigNumber owned(scalar);
    return toBytes(owned.get());
}

QByteArray SharedAISigningKey::sign(const QByteArray& message) const
{
    const DigestContext context(EVP_MD_CTX_new());
    size_t length = 0;
    // With no output buffer the call only reports the largest size the signature can have. The
    // second call writes it and sets `length` to the real size, which may be smaller because DER
    // integers vary in length.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1
        || EVP_DigestSign(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(message.constData()),
                          size_t(message.size()))
               != 1)
        failed("the message could not be signed");
    QByteArray der(qsizetype(length), '\0');
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
        != 1)
        failed("the message could not be signed");
    // OpenSSL writes DER; the service reads r and s as two fixed 32-byte halves.
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_ECDSA_SIG moves the pointer it is given, hence the separate cursor, and reads `length`
    // bytes rather than the whole buffer.
    const Signature signature(d2i_ECDSA_SIG(nullptr, &cursor, long(length)));
    if (!signature)
        failed("the signature could not be read");
    return toBytes(ECDSA_SIG_get0_r(signature.get())) + toBytes(ECDSA_SIG_get0_s(signature.get()));
}

} // namespace velmo
