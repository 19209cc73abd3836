// Reading the home content catalog: decipher the whole file, parse it, decipher six field values
// per record. The app derives the key afresh for every value (CryptoHelper::encryptName); this
// program times that against a variant that derives each key once, to show what the key
// derivation costs. Prints medians; it asserts nothing.

#include "content/CryptoHelper.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The builder and both readers must agree on which password goes where: this one is for single
// field values, the next for the whole file.
const std::string kFieldPassword = "5192746031864250";
const std::string kCatalogPassword = "2913487056623194";
constexpr int kRecords = 1000;
// An odd count gives the sorted times a true middle element, index 10 of 21.
constexpr int kRuns = 21;
// Must name only fields that buildCatalog writes, and the enciphered ones: the readers fetch each
// with at(), which throws on a missing key, and then decipher it.
const char* const kEncipheredFields[] = {"category", "image", "name", "audio", "android_asset", "android_crc"};

// Enciphers in two layers: the six field values first, then the whole JSON text around them. The
// id and created_at stay plain inside it, so the readers have to undo the outer layer before they
// can parse anything.
std::string buildCatalog() {
    nlohmann::json records = nlohmann::json::array();
    for (int i = 0; i < kRecords; ++i) {
        const std::string n = std::to_string(i);
        const auto enc = [](const std::string& text) {
            return CryptoHelper::encipherWithPassword(text, kFieldPassword);
        };
        records.push_back({
            {"id", n},
            {"category", enc(i % 10 == 0 ? "Anniversary" : "Birthday")},
            {"image", enc("thumbs/birthday_template_" + n + ".jpg")},
            {"name", enc("Happy Birthday Template " + n)},
            {"audio", enc("birthday_template_" + n + ".zip")},
            {"android_asset", enc("birthday_template_" + n)},
            {"android_crc",
             enc(std::to_string(1000000007ULL * static_cast<unsigned long long>(i + 1) % 4294967291ULL))},
            {"created_at", "2024-05-" + std::to_string(1 + i % 28) + " 10:00:00"},
        });
    }
    const nlohmann::json catalog = {{"HOME_CONTENT", records}};
    return CryptoHelper::encipherWithPassword(catalog.dump(), kCatalogPassword) + "\n";
}

// The app's way: every call derives its key from the password.
std::size_t readFreshKeys(const std::string& file) {
    // Despite its name, encryptName deciphers here: its result is parsed as JSON.
    const nlohmann::json catalog = nlohmann::json::parse(CryptoHelper::encryptName(file, kCatalogPassword));
    std::size_t total = 0;
    for (const nlohmann::json& record : catalog.at("HOME_CONTENT")) {
        for (const char* field : kEncipheredFields) {
            // Adding up the deciphered lengths gives every call a result that is used. With 1000
            // records of six fields, one read makes 6001 password-based calls, counting the one
            // for the file.
            total += CryptoHelper::encryptName(record.at(field).get<std::string>(), kFieldPassword).size();
        }
    }
    return total;
}

// The same work with each key derived once.
std::size_t readReusedKeys(const std::string& file) {
    // The keys are made inside the read, so each timed run still pays for two derivations, against
    // one per call in readFreshKeys.
    const std::vector<std::uint8_t> iv = CryptoHelper::zeroIv();
    const std::vector<std::uint8_t> catalogKey = CryptoHelper::keyFromPassword(kCatalogPassword);
    const std::vector<std::uint8_t> fieldKey = CryptoHelper::keyFromPassword(kFieldPassword);
    const nlohmann::json catalog = nlohmann::json::parse(CryptoHelper::DecryptString(file, catalogKey, iv));
    std::size_t total = 0;
    for (const nlohmann::json& record : catalog.at("HOME_CONTENT")) {
        for (const char* field : kEncipheredFields) {
            total += CryptoHelper::DecryptString(record.at(field).get<std::string>(), fieldKey, iv).size();
        }
    }
    return total;
}

// Takes either reader, so both are timed by the same steps. The lengths from the timed runs are
// added to check, which the caller must have initialised.
template <typename Read>
double medianMs(Read read, const std::string& file, std::size_t& check) {
    std::vector<double> times;
    // This result is dropped and not timed, so first-use costs stay out of the median.
    read(file);  // warm-up
    for (int run = 0; run < kRuns; ++run) {
        const auto start = std::chrono::steady_clock::now();
        check += read(file);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const std::string file = buildCatalog();
    // Shared by both measurements and printed at the end, so the deciphering has a visible result.
    std::size_t check = 0;
    const double fresh = medianMs(readFreshKeys, file, check);
    const double reused = medianMs(readReusedKeys, file, check);

    std::printf("home content catalog: %d records, %zu enciphered values, file %zu bytes of Base64\n", kRecords,
                static_cast<std::size_t>(kRecords) * std::size(kEncipheredFields), file.size());
    std::printf("median of %d runs (decipher file + parse JSON + decipher fields):\n", kRuns);
    std::printf("  key derived per call (app)  %8.2f ms   goal < 20 ms: %s\n", fresh, fresh < 20.0 ? "met" : "MISSED");
    std::printf("  key derived once            %8.2f ms\n", reused);
    // If the fresh median were 30 ms and the reused one 10 ms, this would print a ratio of 3.00
    // and about 67%.
    std::printf("  ratio per-call / once       %8.2f   (key derivation ~%.0f%% of the per-call time)\n", fresh / reused,
                100.0 * (fresh - reused) / fresh);
    std::printf("  (checksum %zu)\n", check);
    return 0;
}
