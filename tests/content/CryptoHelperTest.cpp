#include "content/CryptoHelper.h"

#include "platform/Crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kFieldPassword = "5192746031864250";    // password of field values
const std::string kCatalogPassword = "2913487056623194";  // password of whole catalog files

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 0xf];
    }
    return out;
}

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Known answers computed once, independently of this code, with
//   key=$(printf %s PASSWORD | openssl dgst -sha256 -hex)
//   printf %s PLAIN | openssl enc -aes-256-cbc -K $key -iv 00000000000000000000000000000000 -base64 -A
struct KnownAnswer {
    std::string password;
    std::string plain;
    std::string cipher;
};

const KnownAnswer kKnownAnswers[] = {
    {kFieldPassword, "Birthday", "/PCzmSGoupGyreL1+zvJ1g=="},
    {kFieldPassword, "", "krm9VhLinwqyp4UqwxplQA=="},
    {kFieldPassword, "happy_birthday_song_01.mp3", "8OEThz58xqjh/bxqAEGw7vFJKZ41C3ePIVeToryx+Tg="},
    {kCatalogPassword, R"([{"Name":"Cake"}])", "M+y6kpIctA6YQxMy6L98XlEHJ5agw6A2cHQEipD1sFs="},
};

TEST(CryptoHelperTest, KeyIsSha256OfPassword) {
    EXPECT_EQ(hex(CryptoHelper::keyFromPassword(kFieldPassword)),
              "e7ff0219a87b47439e8421f309003778f218035b17f3b216dc2ab9770d27f461");
    EXPECT_EQ(hex(CryptoHelper::keyFromPassword(kCatalogPassword)),
              "f5807ea3113e6a1bf4b270cba853fe659cbd050e4e9bd766bb3fdf539e38f19b");
    EXPECT_EQ(CryptoHelper::zeroIv(), std::vector<std::uint8_t>(16, 0));
}

TEST(CryptoHelperTest, MatchesIndependentlyComputedCipherTexts) {
    for (const KnownAnswer& known : kKnownAnswers) {
        SCOPED_TRACE(known.plain);
        EXPECT_EQ(CryptoHelper::encipherWithPassword(known.plain, known.password), known.cipher);
        EXPECT_EQ(CryptoHelper::encryptName(known.cipher, known.password), known.plain);
        EXPECT_EQ(CryptoHelper::DecryptString(known.cipher, CryptoHelper::keyFromPassword(known.password),
                                              CryptoHelper::zeroIv()),
                  known.plain);
    }
}

TEST(CryptoHelperTest, RoundTripsAsciiTexts) {
    const std::string texts[] = {
        "",
        "a",
        "exactly16chars!!",
        "seventeen chars!!",
        R"({"Name":"Cake \u00e9","Thumb":"cake.png"})",
        std::string("nul\0inside", 10),
        std::string(5000, 'x'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(CryptoHelper::encryptName(CryptoHelper::encipherWithPassword(text, kFieldPassword), kFieldPassword),
                  text);
    }
}

TEST(CryptoHelperTest, CipherTextLengthIsWholeBlocksInBase64) {
    struct Case {
        std::size_t plainLength;
        std::size_t base64Length;
    };
    const Case cases[] = {
        {0, 24},             // one block of padding only
        {15, 24},            // one block
        {16, 44},            // two blocks: a full block of padding follows
        {31, 44}, {32, 64},  // three blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plainLength);
        const std::string cipher = CryptoHelper::encipherWithPassword(std::string(c.plainLength, 'a'), kFieldPassword);
        EXPECT_EQ(cipher.size(), c.base64Length);
        EXPECT_EQ(cipher.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(CryptoHelperTest, WrongPasswordNeverYieldsThePlainText) {
    const std::string plains[] = {"Birthday", "happy_birthday_song_01.mp3", "", "exactly16chars!!"};
    const std::string others[] = {kCatalogPassword, "KQD8140693817", "", "5192746031864251"};
    for (const std::string& plain : plains) {
        const std::string cipher = CryptoHelper::encipherWithPassword(plain, kFieldPassword);
        for (const std::string& other : others) {
            SCOPED_TRACE(plain + " / " + other);
            try {
                EXPECT_NE(CryptoHelper::encryptName(cipher, other), plain);
            } catch (const CryptoHelper::DecryptError&) {
                // the usual outcome: the padding of the last block is not valid
            }
        }
    }
}

TEST(CryptoHelperTest, NonAsciiBecomesQuestionMarkWhenEnciphering) {
    struct Case {
        std::string utf8;
        std::string ascii;
    };
    const Case cases[] = {
        {"Caf\xc3\xa9", "Caf?"},  // é, two bytes
        {"\xe2\x82\xac"
         "5",
         "?5"},                                 // €, three bytes
        {"\xf0\x9f\x8e\x82 party", "? party"},  // birthday cake, four bytes: one code point
        {"a\xff"
         "b",
         "a?b"},                  // invalid byte
        {"\xe2\x82", "??"},       // cut-short sequence: two invalid bytes
        {"\xc0\xaf", "??"},       // overlong form of '/': both bytes invalid
        {"\xed\xa0\x80", "???"},  // encoded surrogate: invalid bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascii);
        EXPECT_EQ(CryptoHelper::toAscii(c.utf8), c.ascii);
        EXPECT_EQ(CryptoHelper::encipherWithPassword(c.utf8, kFieldPassword),
                  CryptoHelper::encipherWithPassword(c.ascii, kFieldPassword));
    }
}

TEST(CryptoHelperTest, HighBytesBecomeQuestionMarkWhenDeciphering) {
    // Cipher text of raw UTF-8 bytes, as a server that ignored the ASCII rule would produce.
    const std::vector<std::uint8_t> key = CryptoHelper::keyFromPassword(kFieldPassword);
    const std::string raw = "Caf\xc3\xa9 \x80\xff!";
    const std::string cipher =
        platform::base64Encode(platform::aes256CbcEncrypt(key, CryptoHelper::zeroIv(), bytesOf(raw)));
    EXPECT_EQ(CryptoHelper::encryptName(cipher, kFieldPassword),
              "Caf?? ?"
              "?!");
}

TEST(CryptoHelperTest, WhiteSpaceInAndAroundBase64IsSkipped) {
    const std::string cipher = CryptoHelper::encipherWithPassword("happy_birthday_song_01.mp3", kFieldPassword);
    const std::string variants[] = {
        cipher + "\n",
        cipher + "\r\n",
        "  \t" + cipher + " \n\n",
        cipher.substr(0, 10) + "\r\n" + cipher.substr(10, 20) + " \t\v\f" + cipher.substr(30),
        cipher.substr(0, cipher.size() - 1) + " \n=",  // white space before the padding
    };
    for (const std::string& variant : variants) {
        SCOPED_TRACE(variant);
        EXPECT_EQ(CryptoHelper::encryptName(variant, kFieldPassword), "happy_birthday_song_01.mp3");
    }
}

TEST(CryptoHelperTest, FailuresThrowDecryptError) {
    const std::string good = CryptoHelper::encipherWithPassword("exactly16chars!!", kFieldPassword);  // 2 blocks

    // CBC: flipping a byte of the first cipher block flips the same byte of the second plain
    // block, here the last padding byte (0x10): 0x10 ^ 0x10 = 0 and 0x10 ^ 0x01 = 0x11 are
    // both invalid PKCS#7.
    const std::vector<std::uint8_t> key = CryptoHelper::keyFromPassword(kFieldPassword);
    std::vector<std::uint8_t> raw = platform::base64Decode(good);
    std::vector<std::uint8_t> zeroPad = raw, overPad = raw;
    zeroPad[15] ^= 0x10;
    overPad[15] ^= 0x01;

    struct Case {
        const char* what;
        std::string cipher;
    };
    const Case cases[] = {
        {"empty text", ""},
        {"only white space", " \r\n\t"},
        {"junk character", good.substr(0, 20) + "!" + good.substr(20)},
        {"URL-safe alphabet", "-_" + good.substr(2)},
        {"dot", good.substr(0, 4) + "." + good.substr(4)},
        {"non-ASCII byte", good + "\xc3\xa9"},
        {"missing padding", good.substr(0, good.size() - 1)},
        {"data after padding", good + "AAAA"},
        {"15 bytes", platform::base64Encode(std::vector<std::uint8_t>(15, 7))},
        {"17 bytes", platform::base64Encode(std::vector<std::uint8_t>(17, 7))},
        {"padding byte 0", platform::base64Encode(zeroPad)},
        {"padding byte 17", platform::base64Encode(overPad)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(CryptoHelper::encryptName(c.cipher, kFieldPassword), CryptoHelper::DecryptError);
        EXPECT_THROW(CryptoHelper::DecryptString(c.cipher, key, CryptoHelper::zeroIv()), platform::CryptoError);
        // The password's cipher is kept for the next values: a failure leaves nothing behind in it.
        EXPECT_EQ(CryptoHelper::encryptName(good, kFieldPassword), "exactly16chars!!");
        EXPECT_EQ(CryptoHelper::encipherWithPassword("exactly16chars!!", kFieldPassword), good);
    }
}

TEST(CryptoHelperTest, UsesFirst32BytesOfLongerKeysAndRejectsShortOnes) {
    std::vector<std::uint8_t> key = CryptoHelper::keyFromPassword(kFieldPassword);
    std::vector<std::uint8_t> longer = key;
    longer.insert(longer.end(), 16, 0xab);
    const std::vector<std::uint8_t> iv = CryptoHelper::zeroIv();
    EXPECT_EQ(CryptoHelper::EncryptString("Birthday", longer, iv), "/PCzmSGoupGyreL1+zvJ1g==");
    EXPECT_EQ(CryptoHelper::DecryptString("/PCzmSGoupGyreL1+zvJ1g==", longer, iv), "Birthday");

    const std::vector<std::uint8_t> shorter(key.begin(), key.begin() + 31);
    EXPECT_THROW(CryptoHelper::EncryptString("Birthday", shorter, iv), std::invalid_argument);
    EXPECT_THROW(CryptoHelper::DecryptString("/PCzmSGoupGyreL1+zvJ1g==", shorter, iv), std::invalid_argument);
    EXPECT_THROW(CryptoHelper::DecryptString("/PCzmSGoupGyreL1+zvJ1g==", key, std::vector<std::uint8_t>(8)),
                 std::invalid_argument);
}

TEST(CryptoHelperTest, NonZeroIvChangesTheCipherText) {
    // DecryptString and EncryptString take the IV they are given; only encryptName fixes it.
    const std::vector<std::uint8_t> key = CryptoHelper::keyFromPassword(kFieldPassword);
    std::vector<std::uint8_t> iv(16, 0);
    iv[0] = 1;
    const std::string cipher = CryptoHelper::EncryptString("Birthday", key, iv);
    EXPECT_NE(cipher, "/PCzmSGoupGyreL1+zvJ1g==");
    EXPECT_EQ(CryptoHelper::DecryptString(cipher, key, iv), "Birthday");
}

}  // namespace
