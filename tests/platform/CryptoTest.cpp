/*
 * Checks SHA-256, base64 and AES-256-CBC against known answers, by round trips and with input that
 * must be refused. Malformed data is expected to raise CryptoError, while a key or IV of the wrong
 * size raises std::invalid_argument. Two small helpers turn text into bytes and digests into hex
 * for comparison.
 */
#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Bytes;
using platform::CryptoError;

std::string hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        // High half first and always two digits, so 0x0f gives "0f", as in the expected strings.
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

Bytes bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

TEST(PlatformCryptoTest, Sha256KnownAnswers) {
    // FIPS 180-4 examples.
    EXPECT_EQ(hex(platform::sha256(std::string_view(""))),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(platform::sha256(std::string_view("abc"))),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // At 56 bytes, the message plus a marker byte and an 8-byte length needs 65 bytes, so the
    // padding spills into a second 64-byte block.
    EXPECT_EQ(hex(platform::sha256(bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// The last vector splits into the 6-bit values 62, 63, 62, 63, which are '+' and '/' in turn.
TEST(PlatformCryptoTest, Base64RfcVectorsBothWays) {
    // RFC 4648, section 10, plus bytes that use '+' and '/'.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(encoded);
        EXPECT_EQ(platform::base64Encode(bytesOf(plain)), encoded);
        EXPECT_EQ(platform::base64Decode(encoded), bytesOf(plain));
    }
}

TEST(PlatformCryptoTest, Base64DecodeSkipsWhiteSpaceOnly) {
    EXPECT_EQ(platform::base64Decode(" Zm9v\r\nYmE=\n"), bytesOf("fooba"));
    // White space may stand anywhere, even before the padding: this reduces to "Zm8=".
    EXPECT_EQ(platform::base64Decode("\tZ\vm\f8 = "), bytesOf("fo"));
    EXPECT_EQ(platform::base64Decode(" \n"), Bytes{});

    const std::string bad[] = {
        "Zm9v!", "Zm9v-", "Zm9v_", "Zm 9v\x01", "Zm9v\xc3\xa9",           // characters outside the alphabet
        "Zm9",   "Zm9vY",                                                 // not whole 4-character groups
        "=Zm9",  "Z===",  "Zm9v=", "Zm=9",      "Zg==Zg==",     "Zg===",  // misplaced padding
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(platform::base64Decode(text), CryptoError);
    }
    // The explicit length keeps the zero byte in the view. If it were skipped like white space,
    // the rest would be "Zm9v" and decode to "foo", so it must count as a bad character.
    EXPECT_THROW(platform::base64Decode(std::string_view("Zm9\0v", 5)), CryptoError);
}

TEST(PlatformCryptoTest, AesCbcRoundTripAndBlockSizes) {
    const Bytes key(32, 0x11), iv(16, 0x22);
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        SCOPED_TRACE(size);
        Bytes plain(size);
        // Values differ by position and wrap at 256, so blocks put back in the wrong order would
        // not compare equal.
        for (std::size_t i = 0; i < size; ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
        const Bytes cipher = platform::aes256CbcEncrypt(key, iv, plain);
        // Padding adds 1 to 16 bytes, a whole block when the size is already a multiple of 16: 15
        // gives 16, 16 gives 32 and 1000 gives 1008.
        EXPECT_EQ(cipher.size(), (size / 16 + 1) * 16);
        EXPECT_EQ(platform::aes256CbcDecrypt(key, iv, cipher), plain);
    }
}

TEST(PlatformCryptoTest, AesCbcRejectsBadInputAndSizes) {
    const Bytes key(32, 0x11), iv(16, 0x22);
    EXPECT_THROW(platform::aes256CbcDecrypt(key, iv, Bytes{}), CryptoError);
    EXPECT_THROW(platform::aes256CbcDecrypt(key, iv, Bytes(20, 1)), CryptoError);
    // Sixteen plain bytes encrypt to two blocks, the second holding nothing but padding. In CBC a
    // bit flipped in the first cipher block flips the same bit in the second plain block, so the
    // change below hits the padding length.
    Bytes cipher = platform::aes256CbcEncrypt(key, iv, bytesOf("0123456789abcdef"));
    cipher[15] ^= 0x10;  // the last plain byte, 0x10 of a full padding block, becomes 0
    EXPECT_THROW(platform::aes256CbcDecrypt(key, iv, cipher), CryptoError);

    // The other arguments are valid in each call, so only the wrong key or IV size can cause the
    // exception.
    EXPECT_THROW(platform::aes256CbcEncrypt(Bytes(31), iv, Bytes{}), std::invalid_argument);
    EXPECT_THROW(platform::aes256CbcEncrypt(key, Bytes(15), Bytes{}), std::invalid_argument);
    EXPECT_THROW(platform::aes256CbcDecrypt(Bytes(33), iv, Bytes(16)), std::invalid_argument);
}

}  // namespace
