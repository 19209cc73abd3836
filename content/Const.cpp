/*
 * Turns one settings object into the full addresses and passwords that the client reads as static
 * strings. The defaults are applied during static initialisation, so the strings are filled before
 * main runs. Static initialisers in other source files must not read them, because the order
 * between files is not fixed.
 */
#include "content/Const.h"

// Calling this again replaces each field it sets from s alone, so nothing of the earlier settings
// remains. The data root is left as it is.
void Const::configure(const ConstSettings& s) {
    serverUrl = s.serverUrl;
    probeUrl = s.probeUrl;
    // Just the font catalog and the font packages hang off this base, so fonts can live on another
    // server.
    const std::string& fonts = s.fontServerUrl;

    home_content_data_json = serverUrl + "uploads/json/homecontents.json";
    home_cat_icon_json = serverUrl + "uploads/json/homecategory.json";
    magic_effect_category_json = serverUrl + "uploads/json/magiccategory.json";
    magic_effect_data_json = serverUrl + "uploads/json/magiccontents.json";
    lyrics_content_data_json = serverUrl + "uploads/json/lyricscontents.json";
    font_effect_data_json = fonts + "uploads/json/fontcontents.json";
    audio_cat_icon_json = serverUrl + "uploads/json/musiccategory.json";
    audio_content_data_json = serverUrl + "uploads/json/musiccontents.json";
    home_cat_icon_apiLink = serverUrl + "/images/thumbs/home_category_thumb/";
    home_video_thumbanail = serverUrl + "images/home_contents/";
    home_video_previewPath = serverUrl + "uploads/previewvideo/home_contents/";
    audio_zip_path = serverUrl + "uploads/music/music_contents/";
    audio_cat_icon_path = serverUrl + "images/music_category/";
    magic_package_path = serverUrl + "uploads/android/magic_contents/";
    lyrics_package_path = serverUrl + "uploads/android/lyrics_contents/";
    fonts_package_path = fonts + "uploads/android/font_contents/";
    magic_image_path = serverUrl + "images/magic_contents/";
    lyrics_image_path = serverUrl + "/images/lyrics_contents/";
    magic_effect_category_icon_path = serverUrl + "/images/magic_category/";

    categoryApp = s.categoryApp;
    video_data_allJson = s.video_data_allJson;
    test_pass = s.test_pass;
    homeContent_json_DecriptPass = s.homeContent_json_DecriptPass;
    beatEffect_json_DecriptPass = s.beatEffect_json_DecriptPass;
    lyricsText_json_DecriptPass = s.lyricsText_json_DecriptPass;
}

namespace {
// The documented defaults hold from the start, before any settings are read.
const bool defaultsApplied = (Const::configure(ConstSettings{}), true);
}  // namespace
