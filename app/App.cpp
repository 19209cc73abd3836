/*
 * Runs the app from parsed options to an exit status. Settings are resolved first, then the engine
 * is created, and the folders, stored settings, component types, dialog answers and gallery are
 * set up on it before the window, the UI and the scene. With a window, the loop pumps events, runs
 * a frame and presents it. Headless, it replays scripted taps, gestures, keys and text before a
 * frame, takes scripted screenshots after it, and ends with a summary. Bad settings, options or
 * scripts return 2; a window, renderer or scene that cannot be set up returns 1.
 */
#include "app/App.h"

#include <charconv>

#include <iostream>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "app/AppComponents.h"
#include "app/AppSettings.h"
#include "app/FetchServerData.h"
#include "content/Const.h"
#include "content/NumberFormat.h"
#include "engine/Engine.h"
#include "engine/window/InputDriver.h"
#include "engine/Log.h"
#include "engine/Reflection.h"
#include "engine/StoredSettings.h"
#include "engine/Time.h"
#include "engine/window/DesktopWindow.h"
#include "engine/window/UiSystem.h"
#include "engine/ui/Text.h"
#include "engine/media/AudioMixer.h"
#include "engine/Screen.h"
#include "platform/GalleryPicker.h"
#include "platform/HostFolders.h"
#include "platform/NativeDialog.h"
#include "platform/SystemLinks.h"
#include "platform/Toast.h"

namespace fs = std::filesystem;

// The binary is found through its /proc link, so the result does not depend on the working
// directory. When the link cannot be read, or no folder named resources lies beside the binary,
// GLIMMORA_SOURCE_RESOURCES is used.
fs::path defaultResourcesDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::is_directory(exe.parent_path() / "resources")) return exe.parent_path() / "resources";
    return GLIMMORA_SOURCE_RESOURCES;
}

namespace {

// Builds the settings in layers on top of the defaults of ConstSettings; a later layer overwrites
// an earlier one, so the order of these calls is the order of precedence.
ConstSettings resolveSettings(const AppOptions& o) {
    ConstSettings s;
    // A file named in the options replaces the default file, they are not merged. It has to exist,
    // whereas a missing default file is passed over.
    if (o.settingsFile)
        AppSettings::applyFile(s, *o.settingsFile, true);
    else if (auto file = AppSettings::defaultFile())
        AppSettings::applyFile(s, *file, false);
    AppSettings::applyEnvironment(s);
    // Flags come last so that they win over the file and the environment. The key strings must
    // match the table in AppSettings.cpp; an unknown one throws std::logic_error.
    if (o.server) AppSettings::applyFlag(s, "server_url", *o.server, "--server");
    if (o.fontServer) AppSettings::applyFlag(s, "font_server_url", *o.fontServer, "--font-server");
    if (o.probe) AppSettings::applyFlag(s, "probe_url", *o.probe, "--probe");
    return s;
}

// With both options given, persistent data goes to persistentDir and private data to dataRoot;
// with dataRoot alone, both go there. Call this before anything reads a folder, such as the
// opening of the stored settings in runApp.
void setUpFolders(const AppOptions& o) {
    if (o.persistentDir)
        platform::HostFolders::setPersistentDataPath(*o.persistentDir);
    else if (o.dataRoot)
        platform::HostFolders::setPersistentDataPath(*o.dataRoot);
    if (o.dataRoot) platform::HostFolders::setPrivateDirOverride(*o.dataRoot);
    if (o.picturesDir) platform::HostFolders::setPicturesDir(*o.picturesDir);
}

// One step of a headless script: "FRAME:WHAT".
struct FrameStep {
    // Counted from the start of the script, which is not the engine's first frame when the run
    // waits for an object.
    std::uint64_t frame = 0;
    std::string what;
};

// Splits each text at its first colon only, so the value may hold more: "30:10,20:300,400" gives
// frame 30 and the value "10,20:300,400". Steps are appended to out, and those before a malformed
// text stay there when false is returned.
bool parseFrameSteps(const std::vector<std::string>& texts, const char* option, std::vector<FrameStep>& out) {
    for (const std::string& text : texts) {
        const auto colon = text.find(':');
        FrameStep step;
        // Without a colon the number's range is empty, which keeps the parse inside the text; the
        // test below then refuses it.
        const char* end = text.data() + (colon == std::string::npos ? 0 : colon);
        const auto parsed = std::from_chars(text.data(), end, step.frame);
        // The digits must reach right up to the colon, so "3x:back" and "-1:back" are refused, as
        // are ":back" and "3:" with a part left out.
        if (colon == std::string::npos || colon == 0 || parsed.ptr != end || colon + 1 == text.size()) {
            std::cerr << "glimmora: " << option << " wants FRAME:VALUE, not '" << text << "'\n";
            return false;
        }
        step.what = text.substr(colon + 1);
        out.push_back(std::move(step));
    }
    return true;
}

// A scripted gesture: a one-finger drag between two points, or a pinch about a point.
struct Gesture {
    std::uint64_t frame = 0;
    bool pinch = false;
    eng::Vec2 from{}, to{};  // screenshot pixels, origin top-left (a pinch: its centre in from)
    float scale = 1;
};

// The whole text must be a number: "1.5" passes, while "1.5x" and an empty text fail. from_chars
// ignores the locale, so the decimal separator is a point whatever number format the user has.
bool parseNumber(std::string_view text, float& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "10,20" gives x 10 and y 20. "10,20,30" fails, because "20,30" is not one number. A failure may
// leave x already written.
bool parsePoint(std::string_view text, eng::Vec2& out) {
    const auto comma = text.find(',');
    return comma != std::string_view::npos && parseNumber(text.substr(0, comma), out.x) &&
           parseNumber(text.substr(comma + 1), out.y);
}

// Parses in two stages: parseFrameSteps takes off the frame, then the rest is split at its own
// colon. The pinch "60:100,200:1.5" becomes frame 60, centre (100,200) and scale 1.5.
bool parseGestures(const AppOptions& o, std::vector<Gesture>& out) {
    std::vector<FrameStep> drags, pinches;
    if (!parseFrameSteps(o.drags, "--drag", drags) || !parseFrameSteps(o.pinches, "--pinch", pinches)) return false;
    // Drags go into out before pinches, whatever their frames, so at the same frame the drags run
    // first.
    for (bool pinch : {false, true})
        for (const FrameStep& step : pinch ? pinches : drags) {
            Gesture g{step.frame, pinch};
            const auto colon = step.what.find(':');
            const std::string_view what = step.what;
            // The colon test must come first: the substr calls after it rely on a valid position.
            // A scale of zero or less is refused, since the fingers' final distance is a multiple
            // of it.
            const bool ok = colon != std::string::npos && parsePoint(what.substr(0, colon), g.from) &&
                            (pinch ? parseNumber(what.substr(colon + 1), g.scale) && g.scale > 0
                                   : parsePoint(what.substr(colon + 1), g.to));
            if (!ok) {
                std::cerr << "glimmora: "
                          << (pinch ? "--pinch wants FRAME:X,Y:SCALE" : "--drag wants FRAME:X1,Y1:X2,Y2") << ", not '"
                          << step.frame << ":" << step.what << "'\n";
                return false;
            }
            out.push_back(g);
        }
    return true;
}

// Runs a gesture through the input path that a finger takes (screen y grows upwards there).
void runGesture(eng::InputDriver& input, const Gesture& g) {
    // Turns a top-left origin into a bottom-left one: on a screen 800 high, y 100 becomes 700.
    const auto screen = [](eng::Vec2 p) { return eng::Vec2{p.x, static_cast<float>(eng::Screen::height()) - p.y}; };
    // Start distance of the two fingers in pixels; a scale of 1.5 moves them from 200 to 300
    // apart.
    constexpr float kPinchStart = 200;
    if (g.pinch)
        input.pinch(screen(g.from), kPinchStart, kPinchStart * g.scale);
    else
        input.drag(screen(g.from), screen(g.to));
}

// The gallery: scripted answers headless (or when given), else the desktop's file chooser, else
// the app's own picker screen.
void installGallery(const AppOptions& o) {
    if (o.headless || !o.picks.empty()) {
        platform::GalleryPicker::install(std::make_unique<platform::ScriptedPicker>(o.picks));
    } else if (auto chooser = platform::GalleryPicker::desktopChooser()) {
        platform::GalleryPicker::install(std::move(chooser));
    } else {
        platform::GalleryPicker::install(std::make_unique<platform::InAppPicker>());
    }
}

// The keys a headless script may press, by the names --key takes.
constexpr std::pair<const char*, eng::Key> scriptKeys[] = {
    {"back", eng::Key::Back},     {"enter", eng::Key::Enter}, {"backspace", eng::Key::Backspace},
    {"delete", eng::Key::Delete}, {"left", eng::Key::Left},   {"right", eng::Key::Right},
};

// Exact, case-sensitive match. runApp checks the scripted keys with this before its loop, which is
// what allows the loop to dereference the result without a test.
std::optional<eng::Key> keyNamed(const std::string& name) {
    for (const auto& [n, k] : scriptKeys)
        if (name == n) return k;
    return std::nullopt;
}

std::string knownKeyNames() {
    std::string out;
    for (const auto& [n, k] : scriptKeys) out += (out.empty() ? "" : ", ") + std::string(n);
    return out;
}

// Shows each named object and its parents, or hides objects, so that a screen can be looked at
// without walking there.
bool showObjects(eng::Scene& scene, const std::vector<std::string>& show, const std::vector<std::string>& hide) {
    // The show pass runs before the hide pass, so an object named in both lists ends up hidden.
    for (bool shown : {true, false})
        for (auto& path : shown ? show : hide) {
            eng::GameObject* obj = scene.find(path);
            // Stops at the first unknown path; objects handled before it keep their new state.
            if (!obj) {
                std::cerr << "glimmora: " << (shown ? "--show" : "--hide") << ": no object '" << path
                          << "' in the scene\n";
                return false;
            }
            if (!shown) obj->setActive(false);
            // Parents are activated too, because an active object under an inactive parent is
            // still not on screen. Hiding needs no such walk.
            for (eng::GameObject* o = obj; shown && o; o = o->parent()) o->setActive(true);
        }
    return true;
}

// Prints each watched text when it differs from what was printed last, at once (a script that
// reads the output may act on it while the app runs).
class TextWatch {
public:
    explicit TextWatch(const std::vector<std::string>& paths) {
        for (const auto& path : paths) watched_.push_back({path, std::nullopt});
    }
    void check(const eng::Scene& scene) {
        for (auto& [path, last] : watched_) {
            const eng::GameObject* obj = scene.find(path);
            const eng::Text* text = obj ? obj->getComponent<eng::Text>() : nullptr;
            // A missing object or one without a Text is skipped but its last value is kept, so a
            // text that disappears and returns unchanged is not printed again.
            if (!text || (last && *last == text->text)) continue;
            last = text->text;
            // std::endl flushes; a plain newline could leave the line in the buffer when the
            // output goes to a pipe.
            std::cout << "text " << path << ": \"" << text->text << "\" (frame " << eng::Time::frameCount() << ")"
                      << std::endl;
        }
    }

private:
    // Scene path and the text last printed for it. nullopt means nothing printed yet, so even an
    // empty text is printed the first time.
    std::vector<std::pair<std::string, std::optional<std::string>>> watched_;
};

void printSummary(const eng::Engine& engine) {
    std::cout << "frames run: " << eng::Time::frameCount() << " (" << eng::Time::realtimeSinceStartup()
              << " s of app time)\n";
    std::cout << "scene: " << engine.sceneName() << ", loaded " << engine.sceneLoadCount() << " time(s)\n";
    std::cout << "data root: " << Const::appDataStorePath << "\n";
    std::cout << "public output folder: " << FetchServerData::GetAndroidExternalStoragePath()
              << FetchServerData::outputFolderName << "\n";
    std::cout << "connectivity: " << (FetchServerData::isInternetAvailable ? "online" : "offline") << "\n";
    for (auto& d : platform::NativeDialog::history())
        std::cout << "dialog: \"" << d.title << "\" "
                  << (d.answer >= 0 ? "answered \"" + d.buttons[static_cast<std::size_t>(d.answer)] + "\""
                                    : std::string("still open, not answered"))
                  << "\n";
    for (auto& t : platform::Toast::history()) std::cout << "toast: \"" << t.text << "\"\n";
    // Shares, addresses and review prompts, one line each (the share's lines joined by " | ").
    for (auto& r : platform::SystemLinks::history()) {
        std::string detail = r.detail;
        // Ends because the replacement holds no newline: "a\nb" becomes "a | b" and the next
        // search finds nothing.
        for (std::size_t at; (at = detail.find('\n')) != std::string::npos;) detail.replace(at, 1, " | ");
        std::cout << r.kind << ": \"" << detail << "\" (" << r.outcome << ")\n";
    }
}

}  // namespace

// The engine is declared before the window, mixer and UI, so these are destroyed before it on each
// return path.
int runApp(const AppOptions& o) {
    ConstSettings settings;
    platform::HttpClient::Limits httpLimits;
    try {
        eng::setupLogging(o.logLevel);
        settings = resolveSettings(o);
        // Worked out here, though applied only once the engine exists, so that a bad pair of
        // limits ends the run before anything has started.
        httpLimits = AppSettings::httpLimits(settings);
    } catch (const std::exception& e) {
        std::cerr << "glimmora: " << e.what() << "\n";
        return 2;
    }
    Const::configure(settings);
    spdlog::info("settings: {}", AppSettings::describe(settings));
    // Shown numbers follow the user's number format, as a phone's do. Read through std::locale so
    // that the C library's locale stays "C" for everything that reads or writes numbers in files
    // and arguments (JSON, scene files, the encoder's options).
    NumberFormat::useDeviceFormat();
    spdlog::info("number format: decimal separator '{}'", NumberFormat::decimalSeparator());
    eng::EngineOptions eo;
    eo.virtualClock = o.headless;
    eo.frameRate = o.fps;
    eo.paced = !o.unpaced;
    eo.resourcesDir = o.resourcesDir ? *o.resourcesDir : defaultResourcesDir();
    // First: the engine's context holds the run's folders, stored settings and dialog answers.
    eng::Engine engine(eo);
    engine.http().setLimits(httpLimits);
    setUpFolders(o);
    // Must follow setUpFolders, which decides where persistentDataPath points.
    eng::StoredSettings::open(platform::HostFolders::persistentDataPath() / "stored_settings.json");
    // Must come before loadSceneNow, since scene files name these component types.
    registerAppComponents();
    for (auto& a : o.dialogAnswers) platform::NativeDialog::queueAnswer(a);
    installGallery(o);

    std::unique_ptr<eng::DesktopWindow> window;
    try {
        if (!o.headless) window = std::make_unique<eng::DesktopWindow>("Glimmora Video Maker");
    } catch (const std::exception& e) {
        std::cerr << "glimmora: " << e.what() << " (use --headless on a machine without a display)\n";
        return 1;
    }
    // Headless runs only record what they would have handed to the desktop.
    platform::SystemLinks::setWindowed(!o.headless);

    eng::AudioMixer mixer(engine);
    // Headless runs draw only when a screenshot is asked for; the window always draws.
    std::unique_ptr<eng::UiSystem> ui;
    try {
        eng::UiSystemOptions uo;
        uo.render = window || o.screenshot || !o.screenshotsAt.empty();
        ui = std::make_unique<eng::UiSystem>(engine, uo);
    } catch (const std::exception& e) {
        std::cerr << "glimmora: cannot render: " << e.what() << "\n";
        return 1;
    }
    try {
        engine.loadSceneNow(o.scene);
    } catch (const std::exception& e) {
        std::cerr << "glimmora: " << e.what() << "\n";
        return 1;
    }
    if (!showObjects(engine.scene(), o.show, o.hide)) return 2;

    int status = 0;
    if (window) {
        while (!engine.quitRequested() && (o.frames == 0 || eng::Time::frameCount() < o.frames)) {
            // quit is only a request: the frame below still runs, and the loop ends at its next
            // test.
            if (!window->pump()) engine.quit(0);
            engine.runFrame();
            if (ui->renderer()) window->present(*ui->renderer());
        }
        status = engine.run(1);
    } else {
        // Scripts are parsed before the first headless frame, so a malformed step returns 2
        // without part of the script having been played.
        std::vector<FrameStep> taps, shots, keys, typed;
        std::vector<Gesture> gestures;
        if (!parseFrameSteps(o.taps, "--tap", taps) || !parseFrameSteps(o.screenshotsAt, "--screenshot-at", shots) ||
            !parseFrameSteps(o.keys, "--key", keys) || !parseFrameSteps(o.typed, "--type", typed) ||
            !parseGestures(o, gestures))
            return 2;
        for (const FrameStep& k : keys)
            if (!keyNamed(k.what)) {
                std::cerr << "glimmora: --key knows " << knownKeyNames() << ", not '" << k.what << "'\n";
                return 2;
            }
        eng::InputDriver input(engine.scene());
        TextWatch texts(o.printTexts);
        // The frame from which the scripts count: at once, or when the awaited object is shown.
        std::optional<std::uint64_t> scriptStart;
        if (!o.waitFor) scriptStart = 0;
        // Frames since the script began: when the awaited object appears at frame 120, a step at 5
        // runs at frame 125. Before that the result is nullopt, which equals no step's frame, so
        // nothing fires.
        const auto scriptFrame = [&]() -> std::optional<std::uint64_t> {
            if (!scriptStart) return std::nullopt;
            return eng::Time::frameCount() - *scriptStart;
        };
        while (!engine.quitRequested() && (o.frames == 0 || eng::Time::frameCount() < o.frames)) {
            // Raised just before the frame that gets this number: for 50, when 49 frames have run.
            if (o.lowMemoryAtFrame && eng::Time::frameCount() + 1 == *o.lowMemoryAtFrame) engine.signalLowMemory();
            // Looked up again before each frame until found. It precedes the steps below, so a
            // step at frame 0 runs in the same pass in which the object is first seen.
            if (!scriptStart)
                if (const eng::GameObject* awaited = engine.scene().find(*o.waitFor);
                    awaited && awaited->activeInHierarchy())
                    scriptStart = eng::Time::frameCount();
            // Within one frame the order is taps, gestures, keys, text, so a tap that focuses a
            // field precedes text typed at the same frame.
            for (const FrameStep& t : taps) {
                if (t.frame != scriptFrame()) continue;
                try {
                    input.tap(t.what);
                } catch (const std::exception& e) {
                    std::cerr << "glimmora: --tap at frame " << t.frame << ": " << e.what() << "\n";
                    // A tap that cannot be carried out ends the run at once, without the summary.
                    return 2;
                }
            }
            for (const Gesture& g : gestures)
                if (g.frame == scriptFrame()) runGesture(input, g);
            for (const FrameStep& k : keys)
                if (k.frame == scriptFrame()) input.key(*keyNamed(k.what));
            for (const FrameStep& t : typed)
                if (t.frame == scriptFrame()) input.type(t.what);
            engine.runFrame();
            texts.check(engine.scene());
            for (const FrameStep& shot : shots) {
                // The script frame is read anew after runFrame: a tap at 10 goes in before the
                // eleventh frame, while a shot at 10 shows the picture after ten.
                if (shot.frame != scriptFrame()) continue;
                try {
                    ui->saveScreenshot(shot.what);
                    std::cout << "screenshot: " << shot.what << " (frame " << shot.frame << ")\n";
                } catch (const std::exception& e) {
                    std::cerr << "glimmora: screenshot not written: " << e.what() << "\n";
                    status = 1;
                }
            }
        }
        status = engine.quitRequested() ? engine.run(0) : 0;
        if (o.screenshot) {
            try {
                ui->saveScreenshot(*o.screenshot);
                std::cout << "screenshot: " << o.screenshot->string() << "\n";
            } catch (const std::exception& e) {
                std::cerr << "glimmora: screenshot not written: " << e.what() << "\n";
                // Keeps a non-zero status from the engine; only a 0 becomes 1.
                status = status ? status : 1;
            }
        }
        printSummary(engine);
    }
    return status;
}
