#include "catalog/HomeContentCatalog.h"

#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "content/CryptoHelper.h"
#include "engine/JsonReader.h"

namespace {

using nlohmann::json;

constexpr std::array<const char*, 6> kFields{"category", "image", "name", "audio", "android_asset", "android_crc"};
enum Field { Category, Image, Name, Audio, Asset, Crc };

// One record as it stands in the file, values still enciphered.
struct RawRecord {
    enum class Value { Missing, Text, OtherKind };
    bool isObject = true;
    std::array<std::string, kFields.size()> text;
    std::array<Value, kFields.size()> kind{};
};

// Collects the records of "HOME_CONTENT" as the parser meets them, without building the
// document: a catalog of thousands of templates is read in a fraction of the time a tree of it
// takes. Nothing else in the file is kept.
class RecordCollector : public nlohmann::json_sax<json> {
public:
    std::vector<RawRecord> records;
    bool sawContent = false, contentIsList = false;
    std::string parseError;

    bool null() override { return value(Kind::Other); }
    bool boolean(bool) override { return value(Kind::Other); }
    bool number_integer(number_integer_t) override { return value(Kind::Other); }
    bool number_unsigned(number_unsigned_t) override { return value(Kind::Other); }
    bool number_float(number_float_t, const string_t&) override { return value(Kind::Other); }
    bool string(string_t& s) override { return value(Kind::String, &s); }
    bool binary(binary_t&) override { return value(Kind::Other); }
    bool start_object(std::size_t) override { return open(Kind::Object); }
    bool start_array(std::size_t) override { return open(Kind::Array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        if (depth_ == 1) topKey_ = k;
        if (inList() && depth_ == listDepth_ + 1) {
            field_ = -1;
            for (std::size_t i = 0; i < kFields.size(); ++i)
                if (k == kFields[i]) field_ = static_cast<int>(i);
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        parseError = e.what();
        return false;
    }

private:
    enum class Kind { String, Object, Array, Other };
    bool inList() const { return listDepth_ >= 0; }

    // A value that begins at the current depth: the records' list, a record, or a record's value.
    bool value(Kind kind, string_t* s = nullptr) {
        if (depth_ == 1 && topKey_ == "HOME_CONTENT") {
            // A repeated key counts as the last one, as in a parsed document.
            sawContent = true;
            contentIsList = kind == Kind::Array;
            records.clear();
            if (contentIsList) listDepth_ = depth_ + 1;
        } else if (inList() && depth_ == listDepth_) {
            records.emplace_back().isObject = kind == Kind::Object;
        } else if (inList() && depth_ == listDepth_ + 1 && field_ >= 0 && !records.empty()) {
            RawRecord& r = records.back();
            const auto f = static_cast<std::size_t>(field_);
            r.kind[f] = kind == Kind::String ? RawRecord::Value::Text : RawRecord::Value::OtherKind;
            r.text[f] = kind == Kind::String ? std::move(*s) : std::string();
            field_ = -1;
        }
        return true;
    }
    bool open(Kind kind) {
        value(kind);
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        if (inList() && depth_ < listDepth_) listDepth_ = -1;
        return true;
    }

    int depth_ = 0;       // containers open around the next event
    int listDepth_ = -1;  // the depth of the records' list's elements while in it
    int field_ = -1;      // the field whose value comes next in the current record
    std::string topKey_;
};

}  // namespace

HomeContentCatalog HomeContentCatalog::read(const std::string& fileText, const std::string& catalogPass,
                                            const std::string& fieldPass, const std::string& category) {
    HomeContentCatalog catalog;
    try {
        const std::string plain = CryptoHelper::encryptName(fileText, catalogPass);
        RecordCollector collector;
        if (!eng::saxParseJsonLimited(plain, collector)) throw std::runtime_error(collector.parseError);
        if (!collector.sawContent) throw std::runtime_error("no \"HOME_CONTENT\"");
        if (!collector.contentIsList) throw std::runtime_error("\"HOME_CONTENT\" is not a list");
        catalog.entries.reserve(collector.records.size());
        for (std::size_t i = 0; i < collector.records.size(); ++i) {
            const RawRecord& r = collector.records[i];
            const auto field = [&](Field f) {
                if (!r.isObject) throw std::runtime_error("record " + std::to_string(i) + " is not an object");
                if (r.kind[f] != RawRecord::Value::Text)
                    throw std::runtime_error("record " + std::to_string(i) + " has no text \"" + kFields[f] + "\"");
                return CryptoHelper::encryptName(r.text[f], fieldPass);
            };
            if (field(Category) != category) continue;
            catalog.entries.push_back({field(Image), field(Name), field(Audio), field(Asset), field(Crc)});
        }
    } catch (const std::exception& e) {
        catalog.error = e.what();
    }
    return catalog;
}
