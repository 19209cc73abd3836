#include "platform/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace platform {
namespace {

// OpenSSL 3 looks algorithms up in its providers on every init unless the caller fetches them
// once; the catalog readers call these functions thousands of times, so fetch once per process.
// Fetched algorithms are immutable and may be shared between threads.
struct Algorithms {
    EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
    EVP_CIPHER* aes256Cbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);

    Algorithms() = default;
    Algorithms(const Algorithms&) = delete;
    Algorithms& operator=(const Algorithms&) = delete;
    ~Algorithms() {
        EVP_MD_free(sha256);
        EVP_CIPHER_free(aes256Cbc);
    }
};

const Algorithms& algorithms() {
    static const Algorithms algs;
    if (!algs.sha256 || !algs.aes256Cbc) {
        throw CryptoError("OpenSSL does not provide SHA-256 or AES-256-CBC");
    }
    return algs;
}

// OpenSSL keeps a per-thread error queue; drop what a failed call left there so that it does not
// surface in some later, unrelated OpenSSL user on this thread.
[[noreturn]] void fail(const std::string& message) {
    ERR_clear_error();
    throw CryptoError(message);
}

void checkKeyAndIv(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv) {
    if (key.size() != kAes256KeySize) {
        throw std::invalid_argument("AES-256 key must be 32 bytes, got " + std::to_string(key.size()));
    }
    if (iv.size() != kAesBlockSize) {
        throw std::invalid_argument("AES-CBC IV must be 16 bytes, got " + std::to_string(iv.size()));
    }
}

void checkCipherText(std::span<const std::uint8_t> cipher) {
    if (cipher.empty()) fail("cipher text is empty");
    if (cipher.size() % kAesBlockSize != 0) {
        fail("cipher text is " + std::to_string(cipher.size()) + " bytes, not a whole number of 16-byte blocks");
    }
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t kInvalid = -1;
constexpr std::int8_t kSpace = -2;
constexpr std::int8_t kPad = -3;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    table.fill(kInvalid);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
    for (unsigned char c : {' ', '\t', '\r', '\n', '\v', '\f'}) table[c] = kSpace;
    table['='] = kPad;
    return table;
}
constexpr auto kDecodeTable = makeDecodeTable();

std::string describeChar(unsigned char c) {
    static const char* hex = "0123456789abcdef";
    std::string text = "byte 0x";
    text += hex[c >> 4];
    text += hex[c & 0xf];
    if (c >= 0x21 && c < 0x7f) {
        text += " ('";
        text += static_cast<char>(c);
        text += "')";
    }
    return text;
}

}  // namespace

Bytes sha256(std::span<const std::uint8_t> data) {
    Bytes digest(kSha256Size);
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &size, algorithms().sha256, nullptr) != 1 ||
        size != kSha256Size) {
        fail("SHA-256 failed");
    }
    return digest;
}

Bytes sha256(std::string_view data) {
    return sha256(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

Bytes aes256CbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                       std::span<const std::uint8_t> plain) {
    checkKeyAndIv(key, iv);
    return Aes256Cbc(key).encrypt(iv, plain);
}

Bytes aes256CbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                       std::span<const std::uint8_t> cipher) {
    checkKeyAndIv(key, iv);
    return Aes256Cbc(key).decrypt(iv, cipher);
}

Aes256Cbc::Aes256Cbc(std::span<const std::uint8_t> key) : key_(key.begin(), key.end()) {
    if (key.size() != kAes256KeySize) {
        throw std::invalid_argument("AES-256 key must be 32 bytes, got " + std::to_string(key.size()));
    }
    ctx_ = EVP_CIPHER_CTX_new();
    if (!ctx_) throw CryptoError("cannot allocate an OpenSSL cipher context");
}

Aes256Cbc::~Aes256Cbc() {
    EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
    OPENSSL_cleanse(key_.data(), key_.size());
}

Bytes Aes256Cbc::encrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plain) {
    checkKeyAndIv(key_, iv);
    return run(Direction::Encrypt, iv, plain);
}

Bytes Aes256Cbc::decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> cipher) {
    checkKeyAndIv(key_, iv);
    checkCipherText(cipher);
    return run(Direction::Decrypt, iv, cipher);
}

// Runs the whole input through the context with PKCS#7 padding. The key schedule is kept while
// the direction stays the same (enciphering and deciphering schedule the key differently); a new
// IV restarts the chain and drops whatever a failed run left buffered.
Bytes Aes256Cbc::run(Direction direction, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input) {
    auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
    const int enc = direction == Direction::Encrypt ? 1 : 0;
    const bool keyed = keyedFor_ == direction;
    keyedFor_ = Direction::None;  // until this init succeeds
    if (EVP_CipherInit_ex2(ctx, keyed ? nullptr : algorithms().aes256Cbc, keyed ? nullptr : key_.data(), iv.data(), enc,
                           nullptr) != 1) {
        fail("cannot initialise AES-256-CBC");
    }
    keyedFor_ = direction;

    // Update may write up to one block more than it reads; Final writes at most one block.
    Bytes out(input.size() + 2 * kAesBlockSize);
    std::size_t written = 0;
    constexpr std::size_t kChunk = std::size_t{1} << 20;  // EVP takes int lengths
    for (std::size_t offset = 0; offset < input.size(); offset += kChunk) {
        const int inLen = static_cast<int>(std::min(kChunk, input.size() - offset));
        int outLen = 0;
        if (EVP_CipherUpdate(ctx, out.data() + written, &outLen, input.data() + offset, inLen) != 1) {
            fail("AES-256-CBC failed");
        }
        written += static_cast<std::size_t>(outLen);
    }
    int finalLen = 0;
    if (EVP_CipherFinal_ex(ctx, out.data() + written, &finalLen) != 1) {
        if (direction == Direction::Decrypt) {
            fail("bad padding after deciphering: wrong key or damaged cipher text");
        }
        fail("AES-256-CBC failed");
    }
    written += static_cast<std::size_t>(finalLen);
    out.resize(written);
    return out;
}

std::string base64Encode(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t{data[i]} << 16;
        if (rest == 2) n |= std::uint32_t{data[i + 1]} << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Bytes base64Decode(std::string_view text) {
    // Written by index into a buffer sized for the whole text: catalogs are megabytes.
    Bytes out(text.size() / 4 * 3 + 3);
    std::size_t written = 0;
    std::uint32_t group = 0;  // bits of the current 4-character group
    int inGroup = 0;          // characters of the current group seen so far
    int padding = 0;          // '=' seen; once non-zero only '=' and white space may follow
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        // Whole groups of four alphabet characters, the common case, in one step.
        if (inGroup == 0 && padding == 0) {
            while (pos + 4 <= text.size()) {
                const std::int8_t a = kDecodeTable[static_cast<unsigned char>(text[pos])],
                                  b = kDecodeTable[static_cast<unsigned char>(text[pos + 1])],
                                  c = kDecodeTable[static_cast<unsigned char>(text[pos + 2])],
                                  d = kDecodeTable[static_cast<unsigned char>(text[pos + 3])];
                if ((a | b | c | d) < 0) break;
                const std::uint32_t n =
                    (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
                out[written++] = static_cast<std::uint8_t>(n >> 16);
                out[written++] = static_cast<std::uint8_t>(n >> 8);
                out[written++] = static_cast<std::uint8_t>(n);
                pos += 4;
            }
            if (pos >= text.size()) break;
        }
        const auto c = static_cast<unsigned char>(text[pos]);
        const std::int8_t value = kDecodeTable[c];
        if (value == kSpace) continue;
        if (value == kInvalid) {
            throw CryptoError("invalid Base64: " + describeChar(c) + " at offset " + std::to_string(pos));
        }
        if (value == kPad) {
            // "xx==" or "xxx=": padding only fills the end of the last group.
            if (inGroup < 2) throw CryptoError("invalid Base64: misplaced '=' at offset " + std::to_string(pos));
            ++padding;
            ++inGroup;
        } else {
            if (padding > 0) {
                throw CryptoError("invalid Base64: data after '=' padding at offset " + std::to_string(pos));
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
            ++inGroup;
        }
        if (inGroup == 4) {
            const int dataChars = 4 - padding;
            group <<= 6 * padding;
            out[written++] = static_cast<std::uint8_t>(group >> 16);
            if (dataChars >= 3) out[written++] = static_cast<std::uint8_t>(group >> 8);
            if (dataChars == 4) out[written++] = static_cast<std::uint8_t>(group);
            group = 0;
            inGroup = 0;
            if (padding > 0) padding = 3;  // a padded group ends the text: nothing may follow
        }
    }
    if (inGroup != 0) {
        throw CryptoError("invalid Base64: length is not a whole number of 4-character groups");
    }
    out.resize(written);
    return out;
}

}  // namespace platform
