#pragma once
// The app's stored key-value settings: string, integer and float values under case-sensitive
// keys, kept in one JSON file that is rewritten atomically (temporary file, then rename) on
// every change, so a crash never leaves it half-written.

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/EngineContext.h"

namespace eng {

class StoredSettings {
public:
    // Where the file lives; read at once. A missing file is an empty store; an unreadable one
    // is logged and treated as empty (it is replaced on the next change).
    static void open(const std::filesystem::path& file);
    static void close();
    static const std::filesystem::path& file() { return state().file; }

    static void setString(const std::string& key, const std::string& value);
    static std::string getString(const std::string& key, const std::string& defaultValue = "");
    static void setInt(const std::string& key, int value);
    static int getInt(const std::string& key, int defaultValue = 0);
    static void setFloat(const std::string& key, float value);
    static float getFloat(const std::string& key, float defaultValue = 0);
    static bool hasKey(const std::string& key);
    static void deleteKey(const std::string& key);

private:
    struct State {
        std::filesystem::path file;
        nlohmann::json values = nlohmann::json::object();
    };
    static State& state() { return EngineContext::currentState<State>(); }
    static void write();
};

}  // namespace eng
