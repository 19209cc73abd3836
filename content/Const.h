#pragma once
// The content client's settings: server addresses, the app category, the manifest name and the
// catalog passwords. Every address is its base followed by its relative path, joined by plain
// concatenation and sent exactly so (some paths begin with "/" and therefore hold two slashes
// after the base's own). The values are fixed once at start (configure) from the settings;
// only the data root is set later, by the start-up sequence.

#include <string>

struct ConstSettings {
    std::string serverUrl = "http://127.0.0.1:8787/";
    std::string fontServerUrl = "http://127.0.0.1:8787/";
    std::string probeUrl = "https://www.debian.org/";
    std::string categoryApp = "Birthday";
    std::string video_data_allJson = "system_log.json";
    std::string test_pass = "5192746031864250";
    std::string homeContent_json_DecriptPass = "2913487056623194";
    std::string beatEffect_json_DecriptPass = "2913487056623194";
    std::string lyricsText_json_DecriptPass = "KQD8140693817";
    // The HTTP client's low-speed limit: a transfer slower than lowSpeedLimit bytes a second for
    // lowSpeedTime seconds fails ("0" turns the limit off). Whole numbers, as the settings file
    // writes them.
    std::string lowSpeedLimit = "1024";
    std::string lowSpeedTime = "30";
};

class Const {
public:
    Const() = delete;

    static void configure(const ConstSettings& s);

    static inline std::string serverUrl;
    // The connectivity probe: a public page that answers whenever the device is online.
    static inline std::string probeUrl;

    static inline std::string home_content_data_json;
    static inline std::string home_cat_icon_json;
    static inline std::string magic_effect_category_json;
    static inline std::string magic_effect_data_json;
    static inline std::string lyrics_content_data_json;
    static inline std::string font_effect_data_json;
    static inline std::string audio_cat_icon_json;
    static inline std::string audio_content_data_json;
    static inline std::string home_cat_icon_apiLink;
    static inline std::string home_video_thumbanail;
    static inline std::string home_video_previewPath;
    static inline std::string audio_zip_path;
    static inline std::string audio_cat_icon_path;
    static inline std::string magic_package_path;
    static inline std::string lyrics_package_path;
    static inline std::string fonts_package_path;
    static inline std::string magic_image_path;
    static inline std::string lyrics_image_path;
    static inline std::string magic_effect_category_icon_path;

    static inline std::string categoryApp;
    static inline std::string video_data_allJson;
    static inline std::string test_pass;
    static inline std::string homeContent_json_DecriptPass;
    static inline std::string beatEffect_json_DecriptPass;
    static inline std::string lyricsText_json_DecriptPass;

    // The data root: empty until the start-up sequence chooses it.
    static inline std::string appDataStorePath;
};
