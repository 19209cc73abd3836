#include "engine/StoredSettings.h"

#include <fstream>
#include <system_error>

#include <spdlog/spdlog.h>

#include "platform/AtomicFile.h"

namespace eng {

using nlohmann::json;

namespace {
// Each value is stored with its kind, so that reading a key as another kind gives the default.
json entry(const char* kind, json value) { return json{{"type", kind}, {"value", std::move(value)}}; }
}  // namespace

void StoredSettings::open(const std::filesystem::path& file) {
    file_ = file;
    values_ = json::object();
    std::ifstream in(file);
    if (!in) return;
    try {
        json doc = json::parse(in);
        if (!doc.is_object()) throw std::runtime_error("not an object");
        values_ = std::move(doc);
    } catch (const std::exception& e) {
        spdlog::warn("stored settings {} unreadable ({}); starting empty", file.string(), e.what());
        values_ = json::object();
    }
}

void StoredSettings::close() {
    file_.clear();
    values_ = json::object();
}

void StoredSettings::write() {
    if (file_.empty()) return;
    try {
        if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path());
        platform::writeFileAtomically(file_, values_.dump(2));
    } catch (const std::exception& e) {
        spdlog::error("stored settings not saved to {}: {}", file_.string(), e.what());
    }
}

void StoredSettings::SetString(const std::string& key, const std::string& value) {
    values_[key] = entry("string", value);
    write();
}
void StoredSettings::SetInt(const std::string& key, int value) {
    values_[key] = entry("int", value);
    write();
}
void StoredSettings::SetFloat(const std::string& key, float value) {
    values_[key] = entry("float", value);
    write();
}

std::string StoredSettings::GetString(const std::string& key, const std::string& defaultValue) {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_object() || it->value("type", "") != "string" || !(*it)["value"].is_string())
        return defaultValue;
    return (*it)["value"].get<std::string>();
}
int StoredSettings::GetInt(const std::string& key, int defaultValue) {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_object() || it->value("type", "") != "int" ||
        !(*it)["value"].is_number_integer())
        return defaultValue;
    return (*it)["value"].get<int>();
}
float StoredSettings::GetFloat(const std::string& key, float defaultValue) {
    auto it = values_.find(key);
    if (it == values_.end() || !it->is_object() || it->value("type", "") != "float" || !(*it)["value"].is_number())
        return defaultValue;
    return (*it)["value"].get<float>();
}
bool StoredSettings::HasKey(const std::string& key) { return values_.contains(key); }
void StoredSettings::DeleteKey(const std::string& key) {
    if (values_.erase(key)) write();
}

}  // namespace eng
