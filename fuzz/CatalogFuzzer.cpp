// A home content catalog as the server sends it. The first byte picks what the rest is:
//   even: the file's text exactly as it arrives (Base64 and AES cipher input, padding, length);
//   odd:  the catalog's plain JSON, enciphered here first, so that the record reader and the
//         per-field deciphering see well-formed cipher text around whatever the JSON holds.
// Any input must end in entries and/or an error text, never a crash or a hang.
#include "catalog/HomeContentCatalog.h"
#include "content/CryptoHelper.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
// Any passwords do: the reader's paths do not depend on them. The seeds are enciphered with these.
const std::string kCatalogPass = "fuzz-catalog";
const std::string kFieldPass = "fuzz-field";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string fileText = (data[0] & 1) ? CryptoHelper::encipherWithPassword(rest, kCatalogPass) : rest;
    HomeContentCatalog::read(fileText, kCatalogPass, kFieldPass, "Birthday");
    return 0;
}
