#pragma once
// The catalog cipher: AES-256-CBC with PKCS#7 padding, a key that is the SHA-256 digest of a
// password's ASCII bytes, an all-zero IV, ASCII plain text and standard Base64 on the wire.
// Whole catalog files, lyrics files and most string values inside catalogs and manifests are
// enciphered this way; callers pick the password from Const.
//
// Text is ASCII both ways. The std::string arguments are UTF-8: each non-ASCII code point, and
// each byte that is not part of valid UTF-8, enciphers as one '?'. On deciphering, each byte of
// 0x80 or above comes out as '?'. Catalog texts that need other characters carry JSON \u escapes.
//
// Errors: deciphering throws CryptoHelper::DecryptError (a platform::CryptoError) when the cipher
// text is not valid Base64, is not a whole number of 16-byte blocks, or does not end in valid
// PKCS#7 padding (a wrong password almost always gives that). No placeholder or partial text is
// ever returned instead. A key shorter than 32 bytes or an IV that is not 16 bytes is a
// programming error and throws std::invalid_argument.
//
// All methods are static and may run on any thread. Each thread keeps the ciphers of the last
// few passwords it used (encryptName, encipherWithPassword), so that a reader of many values
// derives each key once.

#include "platform/Crypto.h"

#include <cstdint>
#include <string>
#include <vector>

class CryptoHelper {
public:
    class DecryptError : public platform::CryptoError {
    public:
        using platform::CryptoError::CryptoError;
    };

    CryptoHelper() = delete;

    // Deciphers, despite its name: the call every reader of enciphered content makes.
    // key = SHA-256 of the password's ASCII bytes, iv = 16 zero bytes, then DecryptString.
    static std::string encryptName(const std::string& msg, const std::string& myKey);

    // Base64 cipher text -> ASCII text. Uses the first 32 bytes of key.
    static std::string DecryptString(const std::string& cipherText, const std::vector<std::uint8_t>& key,
                                     const std::vector<std::uint8_t>& iv);

    // ASCII text -> Base64 cipher text (no line breaks); the exact inverse of DecryptString.
    // Uses the first 32 bytes of key.
    static std::string EncryptString(const std::string& plainText, const std::vector<std::uint8_t>& key,
                                     const std::vector<std::uint8_t>& iv);

    // The inverse of encryptName: enciphers with the key of a password and the zero IV. This is
    // how content for the server is produced (the content tool, test fixtures).
    static std::string encipherWithPassword(const std::string& plainText, const std::string& password);

    // SHA-256 of the password's ASCII bytes: 32 bytes.
    static std::vector<std::uint8_t> keyFromPassword(const std::string& password);
    // 16 zero bytes.
    static std::vector<std::uint8_t> zeroIv();

    // UTF-8 text -> ASCII bytes: one '?' per non-ASCII code point and per invalid byte.
    static std::string toAscii(const std::string& utf8);
    // Bytes -> ASCII text: every byte of 0x80 or above becomes '?'.
    static std::string fromAsciiBytes(const std::vector<std::uint8_t>& bytes);
};
