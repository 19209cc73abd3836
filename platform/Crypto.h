#pragma once
// Crypto primitives on OpenSSL 3 (EVP): SHA-256, AES-256-CBC with PKCS#7 padding, and standard
// Base64. They are pure functions of their arguments and safe to call from any thread.
//
// Errors in the data (bad Base64, cipher text that is not whole blocks, bad padding) throw
// CryptoError. Arguments of the wrong size (a key that is not 32 bytes, an IV that is not 16)
// are the caller's bug and throw std::invalid_argument.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t kSha256Size = 32;
inline constexpr std::size_t kAes256KeySize = 32;
inline constexpr std::size_t kAesBlockSize = 16;

// SHA-256 digest (FIPS 180-4), 32 bytes.
Bytes sha256(std::span<const std::uint8_t> data);
Bytes sha256(std::string_view data);

// AES-256-CBC with PKCS#7 padding. key: exactly 32 bytes, iv: exactly 16 bytes.
// Encrypting always yields a whole number of blocks, at least one (an empty input gives one
// block of padding).
Bytes aes256CbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                       std::span<const std::uint8_t> plain);
// Throws CryptoError when the input is empty, is not a whole number of 16-byte blocks, or its
// last block does not end in valid PKCS#7 padding (what a wrong key almost always gives).
Bytes aes256CbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                       std::span<const std::uint8_t> cipher);

// AES-256-CBC with PKCS#7 padding under one key, for many texts: the context and its key
// schedule are set up once and only the IV is set per text. One object is for one thread.
class Aes256Cbc {
public:
    // key: exactly 32 bytes.
    explicit Aes256Cbc(std::span<const std::uint8_t> key);
    ~Aes256Cbc();
    Aes256Cbc(const Aes256Cbc&) = delete;
    Aes256Cbc& operator=(const Aes256Cbc&) = delete;

    // As aes256CbcEncrypt and aes256CbcDecrypt with this key.
    Bytes encrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> plain);
    Bytes decrypt(std::span<const std::uint8_t> iv, std::span<const std::uint8_t> cipher);

private:
    enum class Direction { None, Encrypt, Decrypt };
    Bytes run(Direction direction, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> input);

    Bytes key_;
    void* ctx_ = nullptr;  // EVP_CIPHER_CTX
    Direction keyedFor_ = Direction::None;
};

// Standard Base64 (RFC 4648 alphabet with '+' and '/', '=' padding), no line breaks.
std::string base64Encode(std::span<const std::uint8_t> data);
// Skips white space (space, tab, CR, LF, VT, FF) anywhere. Throws CryptoError on any other
// character outside the alphabet, on '=' anywhere but at the end, and on a length that is not
// a whole number of 4-character groups once white space is dropped.
Bytes base64Decode(std::string_view text);

}  // namespace platform
