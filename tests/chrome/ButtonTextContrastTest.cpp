// Every text on a button of the app's scene against the colour drawn behind it, computed from the
// scene files themselves: the text's colour (white unless set) against the plain fills of the
// button and of its ancestors, composited by their alpha. A fill drawn before the text inside
// the button (a "selected" highlight, a progress veil) is a second state the text must also be
// read on. Contrast of relative luminances, at least 4.5 : 1.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

double luminance(const Rgb& c) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double contrast(const Rgb& a, const Rgb& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb over(const Rgb& under, const json& rgba) {
    const double a = rgba.size() > 3 ? rgba[3].get<double>() : 1.0;
    return {rgba[0].get<double>() * a + under.r * (1 - a), rgba[1].get<double>() * a + under.g * (1 - a),
            rgba[2].get<double>() * a + under.b * (1 - a)};
}

const json* component(const json& object, const std::string& type) {
    const auto list = object.find("components");
    if (list == object.end()) return nullptr;
    for (const auto& c : *list)
        if (c.value("type", "") == type) return &c;
    return nullptr;
}

// The colour of a plain fill (an image without a sprite, or a rounded shape), when the object
// draws one that is not fully transparent. Icons and pictures are not backgrounds.
std::optional<json> fillOf(const json& object) {
    const json* image = component(object, "Image");
    if (!image) return std::nullopt;
    const std::string sprite = image->value("sprite", "");
    if (!sprite.empty() && sprite.rfind("round:", 0) != 0 && sprite.rfind("circle:", 0) != 0) return std::nullopt;
    json color = image->value("color", json::array({1, 1, 1, 1}));
    if (color.size() > 3 && color[3].get<double>() <= 0) return std::nullopt;
    return color;
}

// Whether the object's rectangle is stretched over its parent's both ways (so that it lies behind
// the parent's other children) rather than placed as a mark at one side.
bool spansParent(const json& object) {
    const json* rect = component(object, "RectTransform");
    return rect && rect->value("anchorMin", json::array({0, 0})) == json::array({0, 0}) &&
           rect->value("anchorMax", json::array({1, 1})) == json::array({1, 1});
}

json readJson(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

// One object with its prefab resolved: the prefab's root, renamed and given the entry's fields.
json resolved(const json& entry, const fs::path& folder, fs::path& objectFolder) {
    objectFolder = folder;
    if (!entry.contains("prefab")) return entry;
    const fs::path file = folder / entry["prefab"].get<std::string>();
    objectFolder = file.parent_path();
    json root = readJson(file)["objects"][0];
    for (auto it = entry.begin(); it != entry.end(); ++it)
        if (it.key() != "prefab") root[it.key()] = it.value();
    return root;
}

struct Finding {
    std::string path;
    double contrast;
};

struct Walk {
    std::vector<Finding> texts;  // every text on a button, at its lowest contrast

    // backdrops: the colours that can be behind this object (the first is its resting state).
    void visit(const json& entry, const fs::path& folder, const std::string& parentPath, std::vector<Rgb> backdrops,
               bool onButton) {
        fs::path objectFolder;
        const json object = resolved(entry, folder, objectFolder);
        const std::string path = parentPath + "/" + object.value("name", "?");
        if (auto fill = fillOf(object))
            for (auto& b : backdrops) b = over(b, *fill);
        onButton = onButton || component(object, "Button") || component(object, "Toggle");
        if (onButton)
            if (const json* text = component(object, "Text")) {
                const json color = text->value("color", json::array({1, 1, 1, 1}));
                if (color.size() < 4 || color[3].get<double>() > 0) {
                    double lowest = 1e9;
                    for (const auto& b : backdrops) lowest = std::min(lowest, contrast(over(b, color), b));
                    texts.push_back({path, lowest});
                }
            }
        // A child's fill drawn inside a button lies under the children that come after it.
        std::vector<Rgb> forLater = backdrops;
        for (const auto& child : object.value("children", json::array())) {
            visit(child, objectFolder, path, forLater, onButton);
            fs::path childFolder;
            const json c = resolved(child, objectFolder, childFolder);
            if (!onButton || component(c, "Text") || !spansParent(c)) continue;
            if (auto fill = fillOf(c))
                for (const auto& b : backdrops) forLater.push_back(over(b, *fill));
        }
    }
};

TEST(ButtonTextContrast, EveryTextOnAButtonStandsOutFromItsFill) {
    const fs::path scene = fs::path(GLIMMORA_SOURCE_RESOURCES) / "scenes/Main.scene.json";
    Walk walk;
    const json main = readJson(scene);
    for (const auto& object : main["objects"]) walk.visit(object, scene.parent_path(), "", {Rgb{0, 0, 0}}, false);
    // The scene's buttons are many; far fewer would mean the walk lost its way.
    EXPECT_GT(walk.texts.size(), 40u);
    std::ostringstream low;
    for (const auto& t : walk.texts)
        if (t.contrast < 4.5) low << t.path << " " << t.contrast << " : 1\n";
    EXPECT_EQ(low.str(), "");
}

}  // namespace
