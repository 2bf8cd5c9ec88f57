/*
 * Hashes a whole byte array with one OpenSSL call and gives the digest raw or as text.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace velmo {

QByteArray sha256(const QByteArray& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Any result but 1 throws, so a caller never receives an unfinished digest. On success length
    // is 32, the part of the larger buffer that is returned.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(sha256(bytes).toHex());
}

} // namespace velmo
