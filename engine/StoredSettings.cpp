/*
 * Keeps the settings as one JSON object in memory and mirrors it to disk. Opening fills the
 * object, the getters answer from it without touching the file, and each setter replaces one entry
 * and then writes the whole object out. With no file open, changes stay in memory only.
 */
#include "engine/StoredSettings.h"

#include <fstream>
#include <system_error>

#include <spdlog/spdlog.h>

#include "engine/JsonReader.h"
#include "platform/AtomicFile.h"

namespace eng {

using nlohmann::json;

namespace {
// Each value is stored with its kind, so that reading a key as another kind gives the default.
json entry(const char* kind, json value) { return json{{"type", kind}, {"value", std::move(value)}}; }
}  // namespace

void StoredSettings::open(const std::filesystem::path& file) {
    state().file = file;
    // Emptied before reading, so a missing file can't leave the values of a previously opened one
    // behind.
    state().values = json::object();
    std::ifstream in(file);
    if (!in) return;
    try {
        json doc = parseJsonLimited(in);
        // The setters index the document by key, so another valid JSON value, such as an array,
        // counts as unreadable.
        if (!doc.is_object()) throw std::runtime_error("not an object");
        state().values = std::move(doc);
    } catch (const std::exception& e) {
        spdlog::warn("stored settings {} unreadable ({}); starting empty", file.string(), e.what());
        state().values = json::object();
    }
}

void StoredSettings::close() {
    state().file.clear();
    state().values = json::object();
}

void StoredSettings::write() {
    if (state().file.empty()) return;
    try {
        // A bare file name has no parent folder to create.
        if (state().file.has_parent_path()) std::filesystem::create_directories(state().file.parent_path());
        platform::writeFileAtomically(state().file, state().values.dump(2));
    } catch (const std::exception& e) {
        // A failed save is logged, not thrown. The new value stays in memory, and the next change
        // tries to write everything again.
        spdlog::error("stored settings not saved to {}: {}", state().file.string(), e.what());
    }
}

void StoredSettings::setString(const std::string& key, const std::string& value) {
    // Replaces the entry whatever its kind was: after setInt on the same key, getString gives its
    // default.
    state().values[key] = entry("string", value);
    write();
}
void StoredSettings::setInt(const std::string& key, int value) {
    state().values[key] = entry("int", value);
    write();
}
void StoredSettings::setFloat(const std::string& key, float value) {
    state().values[key] = entry("float", value);
    write();
}

std::string StoredSettings::getString(const std::string& key, const std::string& defaultValue) {
    auto it = state().values.find(key);
    // An entry without "value" reads as null here, fails the kind check and gives the default.
    if (it == state().values.end() || !it->is_object() || it->value("type", "") != "string" ||
        !(*it)["value"].is_string())
        return defaultValue;
    return (*it)["value"].get<std::string>();
}
int StoredSettings::getInt(const std::string& key, int defaultValue) {
    auto it = state().values.find(key);
    if (it == state().values.end() || !it->is_object() || it->value("type", "") != "int" ||
        !(*it)["value"].is_number_integer())
        return defaultValue;
    return (*it)["value"].get<int>();
}
float StoredSettings::getFloat(const std::string& key, float defaultValue) {
    auto it = state().values.find(key);
    // Accepts any JSON number, so a hand-edited 1 reads as 1.0.
    if (it == state().values.end() || !it->is_object() || it->value("type", "") != "float" ||
        !(*it)["value"].is_number())
        return defaultValue;
    return (*it)["value"].get<float>();
}
// True for a value of any kind, even where a getter of another kind would give its default.
bool StoredSettings::hasKey(const std::string& key) { return state().values.contains(key); }
void StoredSettings::deleteKey(const std::string& key) {
    // The file is rewritten only if the key existed.
    if (state().values.erase(key)) write();
}

}  // namespace eng
