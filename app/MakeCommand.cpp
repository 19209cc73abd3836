#include "app/MakeCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <thread>
#include <tuple>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "app/App.h"
#include "app/AppComponents.h"
#include "app/AppSettings.h"
#include "app/FetchServerData.h"
#include "catalog/HomeContent_ScrollData.h"
#include "catalog/HomeVideo_Data.h"
#include "catalog/Home_cat_button.h"
#include "music/AudioContent_ScrollData.h"
#include "music/AudioManager.h"
#include "music/AudioTrimmer.h"
#include "music/Audio_Data.h"
#include "chrome/SplaceScreen.h"
#include "content/Const.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Screen.h"
#include "engine/StoredSettings.h"
#include "engine/Time.h"
#include "engine/media/AudioMixer.h"
#include "engine/media/AudioSource.h"
#include "engine/ui/RecyclingListView.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RangeSlider.h"
#include "engine/ui/RectTransform.h"
#include "editor/FontButton.h"
#include "editor/FontManager.h"
#include "editor/LyricsThemeManager.h"
#include "editor/SetThemeDetailsOnButton.h"
#include "engine/ui/Text.h"
#include "engine/ui/ScrollRect.h"
#include "engine/window/InputDriver.h"
#include "engine/window/UiSystem.h"
#include "platform/GalleryPicker.h"
#include "platform/HostFolders.h"
#include "platform/ImageCodec.h"
#include "platform/HttpClient.h"
#include "platform/NativeDialog.h"
#include "platform/SystemLinks.h"
#include "platform/Toast.h"
#include "recording/VideoRecord.h"

namespace fs = std::filesystem;

namespace {

const std::string kEditor = "Canvas/VideoEditingScreen";
const std::string kPhotoButtons = kEditor + "/VideoEditing/PhotoSelection/PhotoButtons";
const std::string kCrop = "Canvas/CropScreen";
const std::string kCropConfirm = kCrop + "/TopBar/ConfirmButton";
const std::string kSave = kEditor + "/TopBar/SaveButton";
const std::string kSavePopup = kEditor + "/SaveVideoPopup";
const std::string kSaveConfirm = kSavePopup + "/Card/SaveButton";
const std::string kBeatTab = kEditor + "/VideoEditing/BottomBtn/BeatTab";
const std::string kFilters = kEditor + "/VideoEditing/BeatSelection/FilterList";
const std::string kTransitions = kEditor + "/VideoEditing/BeatSelection/TransitionList";
const std::string kLyricsTab = kEditor + "/VideoEditing/BottomBtn/LyricsTab";
const std::string kMagicTab = kEditor + "/VideoEditing/BottomBtn/MagicTab";
const std::string kFonts = kEditor + "/VideoEditing/LyricsSelection/FontList";
const std::string kMagicThemes = kEditor + "/VideoEditing/MagicSelection/ThemeList";
const std::string kMusicButton = kEditor + "/TopBar/MusicButton";
const std::string kMusicSheet = "Canvas/ChangeAudioObject";
const std::string kTrimPanel = kMusicSheet + "/Sheet/TrimPanel";
const std::string kStoredToast = "Your Video is Stored on Gallery.";
// A wait gives up once nothing has moved for this much real time: no byte arrived for a request in
// flight, no request started or ended. A download that keeps moving is waited for however long
// it takes (the HTTP client's low-speed limit ends one that only trickles).
constexpr auto kStallWait = std::chrono::seconds(30);
// A button counts as settled once it has kept its place this many frames (a list settles within
// kSettleFrames).
constexpr int kStillFrames = 3;
constexpr int kSettleFrames = 120;

// A failure of the road: its message is the one line the user reads.
struct MakeError {
    // The type does not derive from std::exception, so runMake needs its own catch for it.
    std::string message;
};

// A window of the music, in seconds.
struct TrimWindow {
    float from = 0, to = 0;
};

// "FROM,TO" in seconds, 0 <= FROM < TO, at most the trimmer's longest window apart; nullopt with
// the message in `error` otherwise.
std::optional<TrimWindow> parseTrim(const std::string& text, std::string& error) {
    const auto comma = text.find(',');
    TrimWindow w;
    try {
        if (comma == std::string::npos) throw std::invalid_argument("no comma");
        std::size_t used = 0;
        const std::string from = text.substr(0, comma), to = text.substr(comma + 1);
        w.from = std::stof(from, &used);
        if (used != from.size()) throw std::invalid_argument(from);
        w.to = std::stof(to, &used);
        if (used != to.size()) throw std::invalid_argument(to);
    } catch (const std::exception&) {
        error = "--trim wants FROM,TO in seconds (e.g. 10,25), not \"" + text + "\"";
        return std::nullopt;
    }
    if (!(w.from >= 0 && w.to > w.from)) {
        error = "--trim " + text + ": the window must start at 0 s or later and end after it starts";
        return std::nullopt;
    }
    if (w.to - w.from > AudioTrimmer::kMaxWindowSeconds) {
        error = fmt::format("--trim {}: the window may last at most {:g} s", text, AudioTrimmer::kMaxWindowSeconds);
        return std::nullopt;
    }
    return w;
}

// The unsigned char parameter matters: std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes. In the default C locale only A to Z change, so accented
// letters must match as typed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Edit distance, for naming the templates near a mistyped name.
std::size_t distance(const std::string& a, const std::string& b) {
    // One row of the edit table is enough: after pass i, row[j] is the cost of turning the first i
    // characters of a into the first j of b. It starts as the cost of building b from nothing, so
    // an empty a gives b.size().
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // diagonal keeps the previous pass's value for j - 1, which the inner loop has already
        // overwritten. For a = "ab", b = "b" the row goes from {0, 1} to {1, 1} to {2, 1}: in the
        // last step the letters match, so the diagonal 1 is taken with no added cost, and the
        // distance is 1.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            // The three candidates are dropping a character of a, inserting one of b, and
            // replacing one, which is free when the two are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// Progress on standard error: a bar redrawn in place on a terminal, else one line per step and
// per tenth of the recording.
class Progress {
public:
    // "auto" looks at standard error rather than standard output, so the bar stays when the
    // printed path is piped elsewhere. A mode other than "bar", "auto" and "none" gives plain
    // lines.
    explicit Progress(const std::string& mode)
        : bar_(mode == "bar" || (mode == "auto" && isatty(STDERR_FILENO))), quiet_(mode == "none") {}
    void step(const std::string& what) {
        if (quiet_) return;
        // A shown bar has no newline after it, so it is closed first; otherwise this message would
        // continue on the bar's line.
        endBar();
        std::cerr << "glimmora make: " << what << std::endl;
    }
    void recording(double fraction) {
        if (quiet_) return;
        // The clamp keeps percent within 0 to 100, and with it both string lengths below
        // non-negative. A fraction of 0.437 gives 43 %, drawn as 8 marks and 12 spaces.
        const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
        if (bar_) {
            const int filled = percent / 5;
            std::cerr << "\rrecording [" << std::string(static_cast<std::size_t>(filled), '#')
                      << std::string(static_cast<std::size_t>(20 - filled), ' ') << "] " << percent << " %"
                      << std::flush;
            barShown_ = true;
        } else if (percent / 10 > lastTenth_) {
            // A line is printed when a higher tenth is reached: 43 % prints "40 %", 47 % then
            // prints nothing, and a fraction that moves backwards prints nothing either.
            lastTenth_ = percent / 10;
            std::cerr << "glimmora make: recording " << lastTenth_ * 10 << " %" << std::endl;
        }
    }
    // The flag makes repeated calls harmless, so both error paths and normal ends can call this
    // without checking whether a bar is on screen.
    void endBar() {
        if (barShown_) std::cerr << "\n";
        barShown_ = false;
    }

private:
    bool bar_, quiet_;
    bool barShown_ = false;
    // Starting below zero lets the first call print "0 %".
    int lastTenth_ = -1;
};

// One catalog entry as the lists hold it.
struct Entry {
    // A pointer into the scene, not owned; index selects the same position in the list's parallel
    // vectors. The entry is usable as long as that list exists and keeps its order.
    HomeContent_ScrollData* list = nullptr;
    std::size_t index = 0;
    std::string name, package;
};

// Inactive objects are visited too, because the lists of unselected categories are hidden. The
// walk takes a parent before its children, and this order decides which of two equal names comes
// first.
void collectLists(eng::GameObject& object, std::vector<HomeContent_ScrollData*>& out) {
    if (auto* list = object.getComponent<HomeContent_ScrollData>()) out.push_back(list);
    for (std::size_t i = 0; i < object.childCount(); ++i) collectLists(*object.child(i), out);
}

// Between start() and end(), the engine's frames are laid out but not drawn.
class SkipDrawing {
public:
    explicit SkipDrawing(eng::Engine& engine) : engine_(engine) {}
    // Restores the engine's own step when an exception unwinds the driver, so the engine is not
    // left with the layout-only one.
    ~SkipDrawing() { end(); }
    SkipDrawing(const SkipDrawing&) = delete;
    SkipDrawing& operator=(const SkipDrawing&) = delete;
    void start() {
        // draw_ doubles as the "already started" flag. Without this check a second start() would
        // save the layout-only step over the real one, and drawing could not be restored.
        if (draw_) return;
        draw_ = std::move(engine_.renderStep);
        // Layout has to go on, because taps are aimed at the centres of laid-out objects and lists
        // place their rows by it.
        engine_.renderStep = [&engine = engine_] { eng::RectTransform::layout(engine.scene()); };
    }
    void end() {
        if (draw_) engine_.renderStep = std::move(draw_);
        // A moved-from std::function has an unspecified state, so it is cleared explicitly;
        // start() and end() both test it.
        draw_ = nullptr;
    }

private:
    eng::Engine& engine_;
    std::function<void()> draw_;
};

class MakeDriver {
public:
    // The scene must already be loaded, and engine and progress must outlive the driver, which
    // keeps references to both.
    MakeDriver(eng::Engine& engine, Progress& progress)
        : engine_(engine), input_(engine.scene()), progress_(progress), skip_(engine) {}

    std::string run(const MakeOptions& o, const std::optional<TrimWindow>& trim) {
        // Nobody looks at the screens here: their frames run (timers, taps, downloads, layout)
        // but are drawn only where a picture is read, for each crop and for the recording.
        skip_.start();
        progress_.step("starting and reading the catalog");
        // Offline, start-up shows the no-connection dialog; the lists may still hold the cached catalog.
        waitReal([&] { return !entries().empty() || platform::NativeDialog::openCount() > 0; }, "the catalog",
                 Shown::Allowed);
        if (entries().empty()) throw MakeError{"the content server cannot be reached and no catalog is stored"};
        // The no-connection dialog over a stored catalog is no failure: the installed templates
        // can still be made.
        acceptShown();
        // The splash screen covers the home screen for its first seconds: taps would land on it.
        waitReal([&] { return engine_.scene().findComponent<SplaceScreen>() == nullptr; }, "the splash screen");
        Entry entry = resolve(o.templateName);
        HomeVideo_Data& item = showItem(entry);
        if (!item.isInstalled()) {
            if (!FetchServerData::isInternetAvailable)
                throw MakeError{"the content server cannot be reached and \"" + entry.name + "\" is not installed"};
            progress_.step("installing \"" + entry.name + "\"");
            installTemplate(entry, item);
        }
        progress_.step("opening \"" + entry.name + "\"");
        tap(*showItem(entry).downloadBtn->gameObject());
        waitReal(
            [&] {
                auto* main = FetchServerData::_instance.get();
                return main && main->currentAssetBundleObject && shown(kEditor);
            },
            "the editor");
        addPhotos(o.photos);
        if (o.name) {
            progress_.step("typing the name");
            typeName(*o.name);
        }
        if (o.music) {
            chooseMusic(*o.music, trim);
        } else if (trim) {
            trimOwnMusic(*trim);
        }
        if (o.filter || o.transition) tap(kBeatTab);
        if (o.filter) pickInRow(kFilters + "/Content", *o.filter, "filter");
        if (o.transition) pickInRow(kTransitions, *o.transition, "transition");
        if (o.magicTheme) chooseTheme(false, *o.magicTheme);
        if (o.lyricsTheme) chooseTheme(true, *o.lyricsTheme);
        if (o.font) chooseFont(*o.font);
        return save();
    }

private:
    eng::Engine& engine_;
    eng::InputDriver input_;
    Progress& progress_;
    SkipDrawing skip_;

    // How far the app's toasts and dialogs have been read: one shown after that is a failure the
    // user would read, and the make ends with its text.
    std::size_t toastsSeen_ = platform::Toast::history().size();
    std::size_t dialogsSeen_ = platform::NativeDialog::history().size();
    enum class Shown { Failure, Allowed };

    void acceptShown() {
        toastsSeen_ = platform::Toast::history().size();
        dialogsSeen_ = platform::NativeDialog::history().size();
    }
    static std::string oneLine(std::string text) {
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }
    void failOnShown(const std::string& during) {
        const auto& toasts = platform::Toast::history();
        if (toasts.size() > toastsSeen_)
            throw MakeError{"the app showed \"" + oneLine(toasts[toastsSeen_].text) + "\" " + during};
        const auto& dialogs = platform::NativeDialog::history();
        if (dialogs.size() > dialogsSeen_)
            throw MakeError{"the app asked \"" + oneLine(dialogs[dialogsSeen_].title) + "\" (\"" +
                            oneLine(dialogs[dialogsSeen_].message) + "\") " + during};
    }

    // What the network is doing: each request in flight with the bytes it has received.
    using NetworkState = std::vector<std::pair<std::string, std::uint64_t>>;
    static NetworkState networkState() {
        NetworkState out;
        if (platform::HttpClient* client = platform::HttpClient::current())
            for (const platform::HttpRequest* r : client->inFlightRequests())
                out.emplace_back(r->url(), r->bytesReceived());
        std::sort(out.begin(), out.end());
        return out;
    }

    bool shown(const std::string& path) {
        const eng::GameObject* o = engine_.scene().find(path);
        return o && o->activeInHierarchy();
    }
    void settle() {
        while (eng::InputDriver::framesQueued() > 0) engine_.runFrame();
        engine_.runFrame();
    }
    void tap(const std::string& path) {
        eng::GameObject* object = engine_.scene().find(path);
        if (!object || !shown(path)) throw MakeError{"the app did not show " + path};
        tap(*object);
    }
    // A tap lands only on what the user sees: an object shown, laid out, its centre on the screen.
    void tap(eng::GameObject& object) {
        eng::RectTransform::layout(engine_.scene());
        const eng::Vec2 at = eng::InputDriver::centerOf(object);
        if (!object.activeInHierarchy() || !onScreen(at))
            throw MakeError{fmt::format("the app did not show {} on screen (its centre at {:.0f}, {:.0f})", object.name,
                                        at.x, at.y)};
        input_.tap(at);
        settle();
        failOnShown("after the tap on " + object.name);
    }
    static bool onScreen(eng::Vec2 at) {
        return at.x >= 0 && at.y >= 0 && at.x <= static_cast<float>(eng::Screen::width()) &&
               at.y <= static_cast<float>(eng::Screen::height());
    }
    // Runs frames until done. A toast or dialog the app shows meanwhile ends the make with its
    // text (unless `shownIs` allows them); so does a wait in which nothing moved for kStallWait.
    void waitReal(const std::function<bool()>& done, const std::string& what, Shown shownIs = Shown::Failure) {
        NetworkState last = networkState();
        // The last request seen in flight, for naming what ended before the wait gave up.
        std::optional<std::pair<std::string, std::uint64_t>> lastDownload;
        if (!last.empty()) lastDownload = last.front();
        auto lastMove = std::chrono::steady_clock::now();
        while (!done()) {
            if (shownIs == Shown::Failure) failOnShown("while waiting for " + what);
            if (engine_.quitRequested()) throw MakeError{"the app quit while waiting for " + what};
            engine_.runFrame();
            const auto now = std::chrono::steady_clock::now();
            if (NetworkState state = networkState(); state != last) {
                last = std::move(state);
                if (!last.empty()) lastDownload = last.front();
                lastMove = now;
            } else if (!last.empty() && now - lastMove > std::chrono::milliseconds(100)) {
                // Only the network can end this wait now: no need to spin the frames at full speed.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (now - lastMove > kStallWait) {
                if (!last.empty())
                    throw MakeError{
                        fmt::format("gave up waiting for {}: the download of {} stalled at {} bytes for {} s", what,
                                    last.front().first, last.front().second, kStallWait.count())};
                throw MakeError{fmt::format("gave up waiting for {}: nothing was downloading for {} s{}", what,
                                            kStallWait.count(),
                                            lastDownload ? fmt::format(" (the last download, {}, ended after {} bytes)",
                                                                       lastDownload->first, lastDownload->second)
                                                         : std::string())};
            }
        }
        if (shownIs == Shown::Failure) failOnShown("while waiting for " + what);
    }

    // Taps the item's download button and waits until the package is unpacked and the button
    // shows its play face (the download popup covers the list meanwhile). The no-connection
    // dialog ends the wait at once; a wait that runs out says what it saw.
    void installTemplate(const Entry& entry, HomeVideo_Data& item) {
        const eng::Vec2 at = eng::InputDriver::centerOf(*item.downloadBtn->gameObject());
        spdlog::debug("make: tapping the download button of {} at {}, {}", entry.list->gameObject()->name, at.x, at.y);
        const std::size_t dialogs = platform::NativeDialog::openCount();
        tap(*item.downloadBtn->gameObject());
        const auto installed = [&] { return item.isInstalled() && item.downloadBtn->sprite == item.playBtn; };
        try {
            waitReal([&] { return installed() || platform::NativeDialog::openCount() > dialogs; },
                     "the template's install");
        } catch (const MakeError& e) {
            // A failure the app showed speaks for itself; a wait that ran out says what it saw.
            if (!e.message.starts_with("gave up")) throw;
            throw MakeError{e.message + fmt::format(" (download popup {}, package folder {}, button {})",
                                                    shown("Canvas/DownloadPopup") ? "shown" : "not shown",
                                                    item.isInstalled() ? "there" : "missing",
                                                    item.downloadBtn->sprite == item.playBtn ? "play" : "download")};
        }
        if (!installed())
            throw MakeError{"the content server cannot be reached: \"" + entry.name + "\" was not installed"};
    }

    // The scene is read afresh on each call, since lists fill while frames run. With no list
    // filled yet the result is empty, which run() uses as its sign to keep waiting.
    std::vector<Entry> entries() {
        std::vector<HomeContent_ScrollData*> lists;
        for (eng::GameObject* root : engine_.scene().roots()) collectLists(*root, lists);
        std::vector<Entry> out;
        for (HomeContent_ScrollData* list : lists) {
            // The search results repeat the category lists' entries.
            if (list->gameObject()->name.find("Search") != std::string::npos) continue;
            for (std::size_t i = 0; i < list->entryCount(); ++i) {
                std::string package = list->homeContent_videodataZip[i];
                // "Name.zip" becomes "Name". A text of just ".zip" is kept, as removing the ending
                // would leave an empty package name.
                if (package.size() > 4 && package.ends_with(".zip")) package.resize(package.size() - 4);
                out.push_back({list, i, list->homeContent_videoName[i], package});
            }
        }
        return out;
    }

    // The catalog name (the first of equal names), the package name, or a unique
    // case-insensitive match of either.
    Entry resolve(const std::string& wanted) {
        // The passes go from strict to loose and each returns at once, so an exact name wins over
        // another entry's package name, and both win over a match that ignores case.
        const std::vector<Entry> all = entries();
        for (const Entry& e : all)
            if (e.name == wanted) return e;
        for (const Entry& e : all)
            if (e.package == wanted || e.list->homeContent_VeltoBundle[e.index] == wanted) return e;
        // Entries are collected once per package: a template listed in two categories is still a
        // unique match, while two packages whose names differ only in case are ambiguous.
        std::vector<Entry> folded;
        for (const Entry& e : all)
            if ((lower(e.name) == lower(wanted) || lower(e.package) == lower(wanted)) &&
                std::none_of(folded.begin(), folded.end(), [&](const Entry& f) { return f.package == e.package; }))
                folded.push_back(e);
        if (folded.size() == 1) return folded[0];
        // From here on the call ends in an error; the rest only gathers names worth showing in it.
        std::vector<std::string> near;
        if (folded.size() > 1) {
            for (const Entry& e : folded) near.push_back(e.name + " (" + e.package + ")");
            throw MakeError{"template \"" + wanted + "\" is ambiguous: " + join(near)};
        }
        // A name is near when one text contains the other or the edit distance is small: at most 2
        // for short names, a third of the length for longer ones. "sunset" allows 2 edits, a
        // 12-letter name allows 4.
        for (const Entry& e : all) {
            const std::string n = lower(e.name), w = lower(wanted);
            if ((n.find(w) != std::string::npos || w.find(n) != std::string::npos ||
                 distance(n, w) <= std::max<std::size_t>(2, w.size() / 3)) &&
                std::find(near.begin(), near.end(), e.name) == near.end())
                near.push_back(e.name);
        }
        throw MakeError{"no template \"" + wanted + "\"" + (near.empty() ? "" : "; near names: " + join(near))};
    }
    // Each name is quoted and separated by a comma, so names containing spaces stay readable. An
    // empty list gives an empty string.
    static std::string join(const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "\"" : ", \"") + n + "\"";
        return out;
    }

    // Brings the entry's list on screen and scrolls it to the entry's row; returns its item.
    HomeVideo_Data& showItem(const Entry& entry) {
        eng::GameObject* listObject = entry.list->gameObject();
        for (eng::GameObject* o = listObject; o; o = o->parent()) o->setActive(true);
        auto* view = listObject->getComponent<eng::RecyclingListView>();
        if (!view) throw MakeError{"the template list has no rows"};
        // The scroll position is worked out from the list's laid-out rectangles: a list filled or
        // shown this very frame has none yet (the scroll would put its rows off screen), so one
        // frame lays it out first.
        engine_.run(1);
        const int row = static_cast<int>(entry.index / 2);
        if (auto* scroll = listObject->getComponent<eng::ScrollRect>(); scroll && view->rowCount() > 1)
            scroll->setVerticalNormalizedPosition(1.0f -
                                                  static_cast<float>(row) / static_cast<float>(view->rowCount() - 1));
        engine_.run(2);
        const auto itemNow = [&]() -> HomeVideo_Data* {
            eng::GameObject* rowView = view->viewForRow(row);
            eng::GameObject* side = rowView ? rowView->find(entry.index % 2 == 0 ? "LeftItem" : "RightItem") : nullptr;
            return side ? side->getComponent<HomeVideo_Data>() : nullptr;
        };
        // A list filled a moment ago still moves its rows into place for a few frames; a tap
        // whose press and release meet different objects is no click. The tap waits until the
        // button has stayed where it is.
        const auto where = [&] {
            HomeVideo_Data* item = itemNow();
            return item && item->downloadBtn ? eng::InputDriver::centerOf(*item->downloadBtn->gameObject())
                                             : eng::Vec2{-1, -1};
        };
        eng::Vec2 last = where();
        int frames = 0;
        for (int still = 0; still < kStillFrames && frames < kSettleFrames; ++frames) {
            engine_.runFrame();
            const eng::Vec2 now = where();
            still = now.x == last.x && now.y == last.y ? still + 1 : 0;
            last = now;
        }
        spdlog::debug("make: the template list settled in {} frames", frames);
        HomeVideo_Data* item = itemNow();
        if (!item) throw MakeError{"the template \"" + entry.name + "\" is not shown in its list"};
        const eng::Vec2 at = where();
        if (at.x < 0 || at.y < 0 || at.x > static_cast<float>(eng::Screen::width()) ||
            at.y > static_cast<float>(eng::Screen::height()))
            throw MakeError{fmt::format("the template \"{}\" is shown off screen (its button at {:.0f}, {:.0f})",
                                        entry.name, at.x, at.y)};
        return *item;
    }

    // Each photo on its button in turn: the gallery answers with it, the crop screen confirms
    // the frame as it opens (its centre).
    void addPhotos(const std::vector<fs::path>& photos) {
        // The children of this object are the template's photo places, so their number limits how
        // many photos are used. Giving fewer photos than places is accepted without a message.
        const std::string buttons = kPhotoButtons + "/Content";
        for (std::size_t i = 0; i < photos.size(); ++i) {
            eng::GameObject* content = engine_.scene().find(buttons);
            // Too many photos is not an error: the loop stops with a message and the video is made
            // with those already placed.
            if (!content || i >= content->childCount()) {
                progress_.step("the template takes " + std::to_string(content ? content->childCount() : 0) +
                               " photos; the rest are left out");
                return;
            }
            progress_.step("photo " + std::to_string(i + 1) + ": " + photos[i].string());
            // The picker is replaced before the tap, since the tap is what asks the gallery for a
            // picture. Each one holds just the current photo.
            platform::GalleryPicker::install(std::make_unique<platform::ScriptedPicker>(std::vector{photos[i]}));
            eng::GameObject& button = *content->child(i);
            const float x = eng::InputDriver::centerOf(button).x;
            // A button too near the edge, or beyond it, cannot be tapped reliably. At x = 40 the
            // row is dragged right, at x = 700 left, far enough to reach its end; tap() then
            // measures the button's new centre.
            if (x < 90 || x > 630) {
                input_.dragObject(kPhotoButtons, {x < 90 ? 1000.0f : -1000.0f, 0});
                settle();
                engine_.run(90);  // the row settles against its end
            }
            tap(button);
            waitReal([&] { return shown(kCrop); }, "the crop screen");
            skip_.end();  // the crop is a capture of the drawn screen
            engine_.run(2);
            // Toasts are counted before confirming, so that an older one is not taken for the
            // answer to this photo.
            const std::size_t toasts = platform::Toast::history().size();
            tap(kCropConfirm);
            waitReal([&] { return !shown(kCrop) || platform::Toast::history().size() > toasts; }, "the crop");
            skip_.start();
            // The crop screen closes when the photo is accepted. If it is still open, the wait
            // must have ended on a new toast, so the history is not empty and its last text is the
            // reason.
            if (shown(kCrop))
                throw MakeError{"the photo " + photos[i].string() +
                                " was refused: " + platform::Toast::history().back().text};
            engine_.run(1);
        }
    }

    // The template's name control opens the name popup; its field takes the typed name.
    void typeName(const std::string& name) {
        const std::string popup = kEditor + "/TextEditPopup";
        const std::size_t toasts = platform::Toast::history().size();
        // A template without a name answers the tap with a toast: no failure, the name is left out.
        if (!shown(kEditor + "/TopBar/NameButton")) throw MakeError{"the app did not show the name button"};
        input_.tap(kEditor + "/TopBar/NameButton");
        settle();
        acceptShown();
        if (!shown(popup)) {
            progress_.step("the template has no name; --name is left out" +
                           (platform::Toast::history().size() > toasts
                                ? " (\"" + platform::Toast::history().back().text + "\")"
                                : std::string()));
            return;
        }
        tap(popup + "/Card/InputName");
        input_.type(name);
        settle();
        tap(popup + "/Card/OkButton");
    }

    // The name an item shows: its "Label" child's text, else the object's name.
    static std::string labelOf(eng::GameObject& item) {
        if (eng::GameObject* label = item.find("Label"))
            if (auto* text = label->getComponent<eng::Text>(); text && !text->text.empty()) return text->text;
        return item.name;
    }
    // The index of `wanted` among `names`: the exact name, else the one equal but for case; an
    // unknown name is an error that lists the names there are.
    // `available` lists the names for the error when it is more than `names` (choices the
    // user has seen elsewhere).
    static std::size_t choose(const std::vector<std::string>& names, const std::string& wanted, const std::string& what,
                              const std::vector<std::string>& available = {}) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == wanted) return i;
        for (std::size_t i = 0; i < names.size(); ++i)
            if (lower(names[i]) == lower(wanted)) return i;
        throw MakeError{"no " + what + " \"" + wanted +
                        "\"; available: " + join(available.empty() ? names : available)};
    }

    // A rectangle on the screen, in screen pixels (lower-left origin).
    struct ScreenRect {
        float left, bottom, right, top;
        ScreenRect clippedBy(const ScreenRect& o) const {
            return {std::max(left, o.left), std::max(bottom, o.bottom), std::min(right, o.right), std::min(top, o.top)};
        }
        float centreX() const { return (left + right) / 2; }
        float centreY() const { return (bottom + top) / 2; }
    };
    static ScreenRect screenRectOf(const eng::GameObject& object) {
        const auto* rect = object.getComponent<eng::RectTransform>();
        if (!rect) return {0, 0, 0, 0};
        const auto corners = rect->worldCorners();
        ScreenRect r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
        for (const eng::Vec2& c : corners)
            r = {std::min(r.left, c.x), std::min(r.bottom, c.y), std::max(r.right, c.x), std::max(r.top, c.y)};
        return r;
    }
    // The part of the screen where an object can be seen: the screen, cut by every strip (scroll
    // view) and mask it lies in.
    ScreenRect visibleAreaFor(const eng::GameObject& item) {
        const eng::GameObject* canvas = engine_.scene().find("Canvas");
        ScreenRect area = canvas ? screenRectOf(*canvas) : ScreenRect{0, 0, 720, 1280};
        for (const eng::GameObject* o = item.parent(); o; o = o->parent()) {
            if (auto* scroll = o->getComponent<eng::ScrollRect>())
                area =
                    area.clippedBy(scroll->viewport ? screenRectOf(*scroll->viewport->gameObject()) : screenRectOf(*o));
            else if (o->getComponent<eng::Mask>())
                area = area.clippedBy(screenRectOf(*o));
        }
        return area;
    }
    static eng::ScrollRect* stripOf(const eng::GameObject& item) {
        for (eng::GameObject* o = item.parent(); o; o = o->parent())
            if (auto* scroll = o->getComponent<eng::ScrollRect>()) return scroll;
        return nullptr;
    }

    // Scrolls the strip an item lies in (its scroll view) with the mouse wheel over the strip, as
    // a user does, until the whole item is inside what the strip shows; taps must hit only what
    // the user can see. A strip that cannot move further, or an item in no strip that is not
    // seen, is an error.
    void bringIntoView(eng::GameObject& item) {
        float pixelsPerStep = 0;
        for (int tries = 0; tries < 40; ++tries) {
            const ScreenRect area = visibleAreaFor(item);
            const ScreenRect at = screenRectOf(item);
            // How far the item must move to the right (negative: to the left) to be seen whole.
            float move = 0;
            if (at.left < area.left - 0.5f)
                move = area.left - at.left;
            else if (at.right > area.right + 0.5f)
                move = area.right - at.right;
            if (move == 0) return;
            eng::ScrollRect* strip = stripOf(item);
            if (!strip) break;
            // A step turned up moves the content to the left; move a step at a time until a
            // step's length is known, then the steps needed (a little more, to clear the edge).
            const float direction = move > 0 ? -1.0f : 1.0f;
            const float steps =
                pixelsPerStep > 0 ? std::max(1.0f, std::ceil((std::abs(move) + 4) / pixelsPerStep)) : 1.0f;
            const ScreenRect wheelAt = screenRectOf(*strip->gameObject()).clippedBy(area);
            spdlog::debug("make: {} at x {}..{}, its strip shows {}..{}: the wheel turned {} steps", item.name, at.left,
                          at.right, area.left, area.right, direction * steps);
            input_.wheel({wheelAt.centreX(), wheelAt.centreY()}, direction * steps);
            settle();
            engine_.run(30);  // an elastic strip springs back inside its bounds
            const float moved = std::abs(screenRectOf(item).left - at.left);
            if (moved < 0.5f) break;  // the strip is at its end
            if (pixelsPerStep == 0) pixelsPerStep = moved / steps;
        }
        spdlog::debug("make: {} stays at x {}..{}, outside what its strip shows", item.name, screenRectOf(item).left,
                      screenRectOf(item).right);
        throw MakeError{"the app did not bring \"" + labelOf(item) + "\" on screen"};
    }

    // Taps the shown item of that name in a row of buttons (the filters, the transitions).
    void pickInRow(const std::string& content, const std::string& wanted, const std::string& what) {
        progress_.step(what + " \"" + wanted + "\"");
        eng::GameObject* row = engine_.scene().find(content);
        if (!row || !shown(content)) throw MakeError{"the editor shows no " + what + "s"};
        std::vector<eng::GameObject*> items;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < row->childCount(); ++i)
            if (eng::GameObject* item = row->child(i); item->activeInHierarchy()) {
                items.push_back(item);
                names.push_back(labelOf(*item));
            }
        eng::GameObject& item = *items[choose(names, wanted, what)];
        bringIntoView(item);
        tap(item);
        engine_.run(2);
    }

    // The music sheet: the track's category, its row (installed first when it is not), "use";
    // done when the editor plays the new music. With a window, the track's preview is trimmed
    // first and its "use" takes the cut.
    void chooseMusic(const std::string& wanted, const std::optional<TrimWindow>& trim) {
        progress_.step("music \"" + wanted + "\"");
        openMusicSheet();
        std::vector<AudioContent_ScrollData*> lists;
        collectAll(*engine_.scene().find(kMusicSheet), lists);
        struct Track {
            AudioContent_ScrollData* list;
            std::size_t index;
        };
        std::vector<Track> tracks;
        std::vector<std::string> names;
        for (AudioContent_ScrollData* list : lists) {
            if (list->gameObject()->name.find("Search") != std::string::npos) continue;
            for (std::size_t i = 0; i < list->homeContent_videoName.size(); ++i) {
                tracks.push_back({list, i});
                names.push_back(list->homeContent_videoName[i]);
            }
        }
        if (tracks.empty()) throw MakeError{"the music library has no tracks"};
        const Track track = tracks[choose(names, wanted, "music track")];
        const std::string listName = track.list->gameObject()->name;
        const std::string category = listName.substr(0, listName.rfind("_ContentScroll"));
        tap(kMusicSheet + "/Sheet/Categories/" + category);
        engine_.run(2);
        Audio_Data& row = showTrack(*track.list, track.index);
        if (row.downloadBtn && row.downloadBtn->activeInHierarchy()) {
            if (!FetchServerData::isInternetAvailable)
                throw MakeError{"the content server cannot be reached and the track \"" + wanted +
                                "\" is not installed"};
            progress_.step("installing the track \"" + wanted + "\"");
            tap(*row.downloadBtn);
            waitReal([&] { return row.useBtn && row.useBtn->activeInHierarchy(); }, "the track's install");
        }
        if (trim) {
            // The trimmer cuts the preview: the track plays in the sheet first.
            Audio_Data& item = showTrack(*track.list, track.index);
            auto* library = AudioManager::_instance.get();
            if (!item.toggleBtn || !library) throw MakeError{"the music sheet offers no preview of \"" + wanted + "\""};
            tap(*item.toggleBtn->gameObject());
            waitReal([&] { return library->isPreviewing(item.audio_zipPath); }, "the track's preview");
            cutWindow(*trim);
            tap(kTrimPanel + "/DoneButton");
        }
        useMusic(
            "the track \"" + wanted + "\"", [&] { tap(*showTrack(*track.list, track.index).useBtn); }, trim);
    }

    // The template's own music, trimmed: the trim screen takes the editor's music when no
    // preview played, and its "use" gives the window to the editor.
    void trimOwnMusic(const TrimWindow& trim) {
        openMusicSheet();
        cutWindow(trim);
        useMusic(
            "the trimmed music", [&] { tap(kTrimPanel + "/UseButton"); }, trim);
    }

    // Opens the music sheet once the library has been built (or has failed to be).
    void openMusicSheet() {
        if (!shown(kMusicSheet)) tap(kMusicButton);
        waitReal([&] { return shown(kMusicSheet); }, "the music sheet");
        waitReal(
            [&] {
                auto* library = AudioManager::_instance.get();
                return library && library->isSettled();
            },
            "the music library");
    }

    // The trim screen: both handles dragged to the window (the end first, so that the 30 s limit
    // never pulls the start along), the exact values set on the slider, then "Cut".
    void cutWindow(const TrimWindow& w) {
        progress_.step(fmt::format("trimming the music to {:g} s - {:g} s", w.from, w.to));
        tap(kMusicSheet + "/Sheet/TrimButton");
        if (!shown(kTrimPanel)) throw MakeError{"the app did not show the trim screen"};
        auto* slider = engine_.scene().find(kTrimPanel + "/Slider")->getComponent<eng::RangeSlider>();
        if (!slider || slider->maxValue <= 0) throw MakeError{"the trim screen has no music to trim"};
        if (w.to > slider->maxValue + 0.01f)
            throw MakeError{
                fmt::format("--trim {:g},{:g}: the music lasts only {:.2f} s", w.from, w.to, slider->maxValue)};
        const auto handle = [&](const char* name) {
            return eng::InputDriver::centerOf(*engine_.scene().find(kTrimPanel + "/Slider/" + name));
        };
        const float span = slider->highValue - slider->lowValue;
        if (span > 0) {
            const float perSecond = (handle("HighHandle").x - handle("LowHandle").x) / span;
            const eng::Vec2 high = handle("HighHandle");
            input_.drag(high, {high.x + (w.to - slider->highValue) * perSecond, high.y});
            settle();
            const eng::Vec2 low = handle("LowHandle");
            input_.drag(low, {low.x + (w.from - slider->lowValue) * perSecond, low.y});
            settle();
        }
        // A drag lands within a pixel's worth of the window; the slider takes the exact values.
        slider->setValues(w.from, w.to);
        engine_.run(1);
        auto* library = AudioManager::_instance.get();
        tap(kTrimPanel + "/CutButton");
        if (!library || !library->cut()) throw MakeError{"the trim screen did not cut the music"};
    }

    // Taps "use" and waits until the editor plays the new music (a window: of the window's length).
    void useMusic(const std::string& what, const std::function<void()>& tapUse, const std::optional<TrimWindow>& trim) {
        auto* main = FetchServerData::_instance.get();
        eng::AudioSource* music = main ? main->video_audioSource.get() : nullptr;
        const auto before = music ? music->clip() : nullptr;
        const std::size_t toasts = platform::Toast::history().size();
        tapUse();
        waitReal([&] { return (music && music->clip() != before) || platform::Toast::history().size() > toasts; },
                 what + " in the editor");
        if (!music || music->clip() == before)
            throw MakeError{what + " was refused: " + platform::Toast::history().back().text};
        if (trim && std::abs(music->clip()->length() - (trim->to - trim->from)) > 0.01f)
            throw MakeError{fmt::format("the editor plays {:.2f} s of music, not the {:g} s window",
                                        music->clip()->length(), trim->to - trim->from)};
        if (shown(kMusicSheet)) tap(kMusicSheet + "/Sheet/CloseButton");
        engine_.run(2);
    }
    // The font strip under the lyrics tab: one tap on the font's button picks it; a font not on
    // the device is fetched first and applied once it is there.
    void chooseFont(const std::string& wanted) {
        progress_.step("font \"" + wanted + "\"");
        tap(kLyricsTab);
        auto buttons = [&] {
            std::vector<FontButton*> out;
            if (eng::GameObject* content = engine_.scene().find(kFonts + "/Content"))
                for (std::size_t i = 0; i < content->childCount(); ++i)
                    if (auto* b = content->child(i)->getComponent<FontButton>();
                        b && b->gameObject()->activeInHierarchy())
                        out.push_back(b);
            return out;
        };
        waitReal([&] { return !buttons().empty(); }, "the font list");
        const std::vector<FontButton*> all = buttons();
        std::vector<std::string> names;
        for (FontButton* b : all) names.push_back(b->assetBundleURL);
        FontButton& button = *all[choose(names, wanted, "font")];
        bringIntoView(*button.gameObject());
        const std::size_t toasts = platform::Toast::history().size();
        auto loadingShown = [] {
            FontManager* manager = FontManager::instance();
            return manager && manager->DataSettingLoading && manager->DataSettingLoading->activeInHierarchy();
        };
        auto refused = [&] { return platform::Toast::history().size() > toasts; };
        if (button.downloadBadge && button.downloadBadge->activeInHierarchy())
            progress_.step("installing the font \"" + wanted + "\"");
        tap(*button.gameObject());
        waitReal(
            [&] {
                return refused() ||
                       (!button.isDownloading() && !button.isLoading() && button.isChosen() && !loadingShown());
            },
            "the font");
        if (refused())
            throw MakeError{"the font \"" + wanted + "\" was refused: " + platform::Toast::history().back().text};
        engine_.run(2);
    }

    // A theme of the magic or lyrics picker, by its package name. Each picker shows one group
    // of themes at a time (a magic category's list, a lyrics category); the groups are opened by
    // their buttons, as a user does, until the theme is seen. One tap on it picks it: a theme not
    // on the device is fetched first and applied once it is there.
    void chooseTheme(bool lyrics, const std::string& wanted) {
        const std::string what = lyrics ? "lyrics theme" : "magic theme";
        const std::string picker =
            kEditor + (lyrics ? "/VideoEditing/LyricsSelection" : "/VideoEditing/MagicSelection");
        progress_.step(what + " \"" + wanted + "\"");
        tap(lyrics ? kLyricsTab : kMagicTab);
        auto shownThemes = [&] {
            std::vector<SetThemeDetailsOnButton*> out;
            collectThemes(*engine_.scene().find(picker), lyrics, out);
            return out;
        };
        const std::string groupRow = lyrics ? picker + "/Categories" : kMagicThemes + "/ThemeSelection/Categories";
        auto groups = [&] {
            std::vector<std::string> out;
            if (eng::GameObject* row = engine_.scene().find(groupRow))
                for (std::size_t i = 0; i < row->childCount(); ++i)
                    if (row->child(i)->activeSelf()) out.push_back(row->child(i)->name);
            return out;
        };
        // The pickers are built a few seconds after the editor opens.
        waitReal([&] { return !shownThemes().empty() || !groups().empty(); }, "the " + what + "s");
        std::vector<std::string> names;
        auto find = [&]() -> SetThemeDetailsOnButton* {
            SetThemeDetailsOnButton* folded = nullptr;
            for (SetThemeDetailsOnButton* b : shownThemes()) {
                if (std::find(names.begin(), names.end(), b->assetBundleURL) == names.end())
                    names.push_back(b->assetBundleURL);
                if (b->assetBundleURL == wanted) return b;
                if (!folded && lower(b->assetBundleURL) == lower(wanted)) folded = b;
            }
            return folded;
        };
        SetThemeDetailsOnButton* found = find();
        for (const std::string& group : groups()) {
            if (found) break;
            openThemeGroup(lyrics, groupRow + "/" + group);
            found = find();
        }
        if (!found) throw MakeError{"no " + what + " \"" + wanted + "\"; available: " + join(names)};
        SetThemeDetailsOnButton& button = *found;
        bringIntoView(*button.gameObject());
        const std::size_t toasts = platform::Toast::history().size();
        auto refused = [&] { return platform::Toast::history().size() > toasts; };
        auto loadingShown = [] {
            LyricsThemeManager* manager = LyricsThemeManager::_instance.get();
            return manager && manager->DataSettingLoading && manager->DataSettingLoading->activeInHierarchy();
        };
        if (button.downloadBadge && button.downloadBadge->activeInHierarchy())
            progress_.step("installing the " + what + " \"" + wanted + "\"");
        tap(*button.gameObject());
        waitReal(
            [&] {
                return refused() ||
                       (!button.isDownloading() && !button.isLoading() && button.isChosen() && !loadingShown());
            },
            "the " + what);
        if (refused())
            throw MakeError{"the " + what + " \"" + wanted +
                            "\" was refused: " + platform::Toast::history().back().text};
        engine_.run(2);
    }
    // Shows one group of a theme picker: a lyrics category by its toggle; a magic category by its
    // button on the category view (back from the list shown, if one is).
    void openThemeGroup(bool lyrics, const std::string& groupButton) {
        if (!lyrics && !shown(kMagicThemes + "/ThemeSelection"))
            if (eng::GameObject* lists = engine_.scene().find(kMagicThemes + "/ThemeLists"))
                for (std::size_t i = 0; i < lists->childCount(); ++i)
                    if (eng::GameObject* list = lists->child(i); list->activeInHierarchy())
                        if (eng::GameObject* back = list->find("Back")) tap(*back);
        eng::GameObject* button = engine_.scene().find(groupButton);
        if (!button || !button->activeInHierarchy()) throw MakeError{"the app did not show " + groupButton};
        bringIntoView(*button);
        tap(*button);
        engine_.run(10);
    }
    static void collectThemes(eng::GameObject& object, bool lyrics, std::vector<SetThemeDetailsOnButton*>& out) {
        if (!object.activeInHierarchy()) return;
        if (auto* b = object.getComponent<SetThemeDetailsOnButton>();
            b && b->isLyrics == lyrics && !b->assetBundleURL.empty())
            out.push_back(b);
        for (std::size_t i = 0; i < object.childCount(); ++i) collectThemes(*object.child(i), lyrics, out);
    }

    // Unlike the two walks above, this one enters inactive objects, since the lists of closed
    // categories are wanted.
    static void collectAll(eng::GameObject& object, std::vector<AudioContent_ScrollData*>& out) {
        if (auto* list = object.getComponent<AudioContent_ScrollData>()) out.push_back(list);
        for (std::size_t i = 0; i < object.childCount(); ++i) collectAll(*object.child(i), out);
    }
    // Scrolls the track's list to its row; returns the row's item.
    Audio_Data& showTrack(AudioContent_ScrollData& list, std::size_t index) {
        // Here each track has its own row, so the index is the row number: track 3 of 7 rows gives
        // 1 - 3/6 = 0.5. An inactive list is an error, not activated, as the caller has to open
        // its category first.
        eng::GameObject* listObject = list.gameObject();
        auto* view = listObject->getComponent<eng::RecyclingListView>();
        if (!view || !listObject->activeInHierarchy())
            throw MakeError{"the music sheet does not show the track's list"};
        const int row = static_cast<int>(index);
        if (auto* scroll = listObject->getComponent<eng::ScrollRect>(); scroll && view->rowCount() > 1)
            scroll->setVerticalNormalizedPosition(1.0f -
                                                  static_cast<float>(row) / static_cast<float>(view->rowCount() - 1));
        engine_.run(2);
        eng::GameObject* rowView = view->viewForRow(row);
        auto* item = rowView ? rowView->getComponent<Audio_Data>() : nullptr;
        if (!item) throw MakeError{"the track is not shown in its list"};
        return *item;
    }

    std::string save() {
        progress_.step("saving");
        skip_.end();  // the recording reads the drawn frames
        tap(kSave);
        // The recording ends in a toast: stored, or why it failed. A failure to start is shown at
        // the tap itself, and ends the make there.
        tap(kSaveConfirm);
        auto* main = FetchServerData::_instance.get();
        eng::AudioSource* music = main ? main->video_audioSource.get() : nullptr;
        const double length = music && music->clip() ? music->clip()->length() : 0;
        std::string path;
        // Once the recording has stopped, the frames until its toast are not drawn again.
        bool recordingSeen = false;
        // What the recording shows of its progress; a recording that shows none for kStallWait
        // (never starting, or never finishing its file) is given up.
        std::tuple<bool, double, std::string> last{false, -1.0, ""};
        auto lastMove = std::chrono::steady_clock::now();
        while (platform::Toast::history().size() == toastsSeen_) {
            failOnShown("while recording");
            if (engine_.quitRequested()) throw MakeError{"the app quit while recording"};
            engine_.runFrame();
            const VideoRecord* recorder = VideoRecord::_instance.get();
            const bool recording = recorder && recorder->isRecording();
            recordingSeen = recordingSeen || recording;
            if (recordingSeen && !recording) skip_.start();
            if (!VideoRecord::videoPath.empty()) path = VideoRecord::videoPath;
            if (length > 0 && music) progress_.recording(music->time() / length);
            const auto now = std::chrono::steady_clock::now();
            if (std::tuple state{recording, music ? music->time() : 0.0, path}; state != last) {
                last = std::move(state);
                lastMove = now;
            } else if (now - lastMove > kStallWait) {
                throw MakeError{fmt::format("the recording {} for {} s",
                                            recordingSeen ? "stopped moving" : "did not start", kStallWait.count())};
            }
        }
        progress_.endBar();
        const std::string toast = platform::Toast::history()[toastsSeen_].text;
        if (toast != kStoredToast || path.empty() || !fs::exists(path)) throw MakeError{"recording failed: " + toast};
        progress_.recording(1);
        progress_.endBar();
        return path;
    }
};

}  // namespace

int runMake(const MakeOptions& o) {
    for (const fs::path& photo : o.photos) {
        try {
            platform::decodeImageFile(photo);
        } catch (const std::exception& e) {
            std::cerr << "glimmora make: cannot read the photo " << photo.string() << ": " << e.what() << "\n";
            return 1;
        }
    }
    ConstSettings settings;
    platform::HttpClient::Limits httpLimits;
    try {
        eng::setupLogging(o.logLevel);
        if (auto file = AppSettings::defaultFile()) AppSettings::applyFile(settings, *file, false);
        AppSettings::applyEnvironment(settings);
        if (o.server) {
            AppSettings::applyFlag(settings, "server_url", *o.server, "--server");
            AppSettings::applyFlag(settings, "font_server_url", *o.server, "--server");
            AppSettings::applyFlag(settings, "probe_url", *o.server, "--server");
        }
        httpLimits = AppSettings::httpLimits(settings);
    } catch (const std::exception& e) {
        std::cerr << "glimmora make: " << e.what() << "\n";
        return 1;
    }
    Const::configure(settings);
    eng::EngineOptions eo;
    eo.virtualClock = true;
    eo.paced = false;
    eo.resourcesDir = defaultResourcesDir();
    eng::Engine engine(eo);
    engine.http().setLimits(httpLimits);
    if (o.dataRoot) {
        platform::HostFolders::setPersistentDataPath(*o.dataRoot);
        platform::HostFolders::setPrivateDirOverride(*o.dataRoot);
    }
    if (o.picturesDir) platform::HostFolders::setPicturesDir(*o.picturesDir);
    eng::StoredSettings::open(platform::HostFolders::persistentDataPath() / "stored_settings.json");
    registerAppComponents();
    platform::GalleryPicker::install(std::make_unique<platform::ScriptedPicker>(std::vector<fs::path>{}));
    platform::SystemLinks::setWindowed(false);
    eng::AudioMixer mixer(engine, eng::AudioMixerOptions{.useDevice = false});
    Progress progress(o.progress);
    std::optional<TrimWindow> trim;
    if (o.trim) {
        std::string error;
        trim = parseTrim(*o.trim, error);
        if (!trim) {
            std::cerr << "glimmora make: " << error << "\n";
            return 1;
        }
    }
    try {
        eng::UiSystemOptions uo;
        uo.render = true;  // the recording reads the rendered frames
        eng::UiSystem ui(engine, uo);
        engine.loadSceneNow("Main");
        MakeDriver driver(engine, progress);
        const std::string path = driver.run(o, trim);
        std::cout << path << std::endl;
        return 0;
    } catch (const MakeError& e) {
        progress.endBar();
        std::cerr << "glimmora make: " << e.message << "\n";
    } catch (const std::exception& e) {
        progress.endBar();
        std::cerr << "glimmora make: " << e.what() << "\n";
    }
    return 1;
}
