/*
 * Compares sha256Hex and sha256 with known digests, so that the lower-case hex text and the raw
 * bytes are both checked for one input.
 */
#include "common/Sha256.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace velmo;

TEST(Sha256Test, KnownVectors)
{
    struct Case {
        QByteArray input;
        const char* hex;
    };
    // The inputs include no bytes, a million bytes, and a leading zero byte, whose explicit length
    // of 4 keeps it from ending the input.
    const Case cases[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {QByteArray("\0abc", 4), "609f6e36d2405585188d5cfd761f407c7cc46a7d3f314c88270469dde315fcd1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256Hex(c.input), QLatin1String(c.hex));
        EXPECT_EQ(sha256(c.input), QByteArray::fromHex(c.hex));
    }
}
