#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct bignum_st BIGNUM;

namespace velmo {

// The installation's P-256 signing key. Its private half only ever leaves this object as
// the raw scalar stored in the keyring; requests carry the public point.
class SharedAISigningKey {
public:
    // The key whose private scalar is these 32 big-endian bytes; nothing for any other length
    // or a scalar outside 1 … n−1.
    static std::optional<SharedAISigningKey> fromRawRepresentation(const QByteArray& raw);
    // A new random key whose public point has the smaller of its two possible Y coordinates
    // (so the point can also be given by X alone).
    static SharedAISigningKey generate();

    // The 32-byte private scalar, for the keyring.
    QByteArray rawRepresentation() const;
    // The public key in ANSI X9.63 uncompressed form: 0x04, X, Y (65 bytes).
    const QByteArray& publicPoint() const { return m_publicPoint; }
    // ECDSA over SHA-256 of `message`, as r then s, 32 big-endian bytes each. Throws
    // std::runtime_error when OpenSSL fails.
    QByteArray sign(const QByteArray& message) const;

private:
    SharedAISigningKey(std::shared_ptr<EVP_PKEY> key, QByteArray publicPoint);
    static SharedAISigningKey made(const BIGNUM* scalar, QByteArray publicPoint);

    std::shared_ptr<EVP_PKEY> m_key;
    QByteArray m_publicPoint;
};

} // namespace velmo
