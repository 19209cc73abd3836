#pragma once
// The templates of one category in a home content catalog (a whole enciphered file holding
// {"HOME_CONTENT": [records]}, each record's values enciphered on their own), deciphered in
// catalog order up to the first fault. It reads nothing but its arguments and may run on any
// thread.

#include <string>
#include <vector>

struct HomeContentCatalog {
    struct Entry {
        std::string image, name, zip, asset, crc;  // "image", "name", "audio", "android_asset", "android_crc"
    };
    std::vector<Entry> entries;
    // Empty when the whole catalog was read; otherwise what stopped it (the entries before stay).
    std::string error;

    // catalogPass deciphers the file, fieldPass each value; only records whose "category"
    // deciphers to category are kept.
    static HomeContentCatalog read(const std::string& fileText, const std::string& catalogPass,
                                   const std::string& fieldPass, const std::string& category);
};
