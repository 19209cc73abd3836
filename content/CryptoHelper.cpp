#include "content/CryptoHelper.h"

#include <array>
#include <memory>
#include <span>
#include <stdexcept>

namespace {

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xbf; }

// Length of the well-formed UTF-8 sequence that starts at text[pos] (a non-ASCII lead byte),
// or 0 when the bytes there are not one (stray continuation, overlong form, surrogate, beyond
// U+10FFFF, or cut short).
std::size_t utf8SequenceLength(const std::string& text, std::size_t pos) {
    const auto at = [&](std::size_t i) -> int {
        return pos + i < text.size() ? static_cast<unsigned char>(text[pos + i]) : -1;
    };
    const int lead = at(0);
    // Allowed range of the second byte for each lead byte; later bytes are plain continuations.
    int length = 0, low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // no overlong forms
        if (lead == 0xed) high = 0x9f;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // no overlong forms
        if (lead == 0xf4) high = 0x8f;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    const int second = at(1);
    if (second < low || second > high) return 0;
    for (int i = 2; i < length; ++i) {
        const int c = at(static_cast<std::size_t>(i));
        if (c < 0 || !isContinuation(static_cast<unsigned char>(c))) return 0;
    }
    return static_cast<std::size_t>(length);
}

std::vector<std::uint8_t> aesKey(const std::vector<std::uint8_t>& key) {
    if (key.size() < platform::kAes256KeySize) {
        throw std::invalid_argument("cipher key must hold at least 32 bytes, got " + std::to_string(key.size()));
    }
    return {key.begin(), key.begin() + platform::kAes256KeySize};
}

std::span<const std::uint8_t> asBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string CryptoHelper::toAscii(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[pos]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++pos;
            continue;
        }
        out += '?';
        const std::size_t length = utf8SequenceLength(utf8, pos);
        pos += length == 0 ? 1 : length;
    }
    return out;
}

std::string CryptoHelper::fromAsciiBytes(const std::vector<std::uint8_t>& bytes) {
    std::string out(bytes.begin(), bytes.end());
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return out;
}

std::vector<std::uint8_t> CryptoHelper::keyFromPassword(const std::string& password) {
    return platform::sha256(toAscii(password));
}

std::vector<std::uint8_t> CryptoHelper::zeroIv() { return std::vector<std::uint8_t>(platform::kAesBlockSize, 0); }

std::string CryptoHelper::EncryptString(const std::string& plainText, const std::vector<std::uint8_t>& key,
                                        const std::vector<std::uint8_t>& iv) {
    const std::string ascii = toAscii(plainText);
    return platform::base64Encode(platform::aes256CbcEncrypt(aesKey(key), iv, asBytes(ascii)));
}

std::string CryptoHelper::DecryptString(const std::string& cipherText, const std::vector<std::uint8_t>& key,
                                        const std::vector<std::uint8_t>& iv) {
    const std::vector<std::uint8_t> key32 = aesKey(key);
    try {
        return fromAsciiBytes(platform::aes256CbcDecrypt(key32, iv, platform::base64Decode(cipherText)));
    } catch (const platform::CryptoError& e) {
        throw DecryptError(e.what());
    }
}

namespace {

constexpr std::array<std::uint8_t, platform::kAesBlockSize> kZeroIv{};

// A catalog reader deciphers thousands of values with two or three passwords: each thread keeps
// the cipher of its last few passwords, so a key is derived and scheduled once, not per value.
platform::Aes256Cbc& cipherFor(const std::string& password) {
    struct Entry {
        explicit Entry(const std::string& p) : password(p), cipher(CryptoHelper::keyFromPassword(p)) {}
        std::string password;
        platform::Aes256Cbc cipher;
    };
    constexpr std::size_t kKept = 8;
    thread_local std::vector<std::unique_ptr<Entry>> recent;
    for (auto& entry : recent)
        if (entry->password == password) return entry->cipher;
    if (recent.size() == kKept) recent.erase(recent.begin());
    recent.push_back(std::make_unique<Entry>(password));
    return recent.back()->cipher;
}

}  // namespace

std::string CryptoHelper::encryptName(const std::string& msg, const std::string& myKey) {
    try {
        return fromAsciiBytes(cipherFor(myKey).decrypt(kZeroIv, platform::base64Decode(msg)));
    } catch (const platform::CryptoError& e) {
        throw DecryptError(e.what());
    }
}

std::string CryptoHelper::encipherWithPassword(const std::string& plainText, const std::string& password) {
    const std::string ascii = toAscii(plainText);
    return platform::base64Encode(cipherFor(password).encrypt(kZeroIv, asBytes(ascii)));
}
