// Each engine owns the process state: one that follows another starts from fresh state with no
// reset call, and code without an engine (the default context) does not see an engine's state.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Assets.h"
#include "engine/media/AudioListener.h"
#include "engine/Engine.h"
#include "engine/Screen.h"
#include "engine/StoredSettings.h"
#include "engine/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Font.h"
#include "engine/ui/SpriteLibrary.h"
#include "engine/EngineTestSupport.h"
#include "platform/HostFolders.h"
#include "platform/NativeDialog.h"
#include "platform/Permissions.h"
#include "platform/Toast.h"
#include "tools/ToolTestSupport.h"

namespace {

// Runs a table of checks over process-wide state in stages. All the changes are made inside a
// first engine, where no piece may look fresh any more; then the same predicates must hold with no
// engine at all, and again under a second engine. The middle check gives the others their worth,
// since a predicate that never turned false would prove nothing. The second test pins the rule
// that this order rests on: one engine at a time, current from its creation to its destruction.
struct Piece {
    const char* name;
    std::function<void()> change;  // while the first engine runs
    std::function<bool()> fresh;   // as a new engine sees it
};

// The table's lambdas capture the locals above it by reference, so those have to be declared first
// and outlive it.
TEST(EngineContext, AnEngineAfterAnotherStartsFromFreshState) {
    tooltest::ScratchDir scratch;
    // Sprite and font stay alive past the first engine. A later load therefore can't land on the
    // same address, and comparing pointers really tells old from new.
    std::shared_ptr<eng::Sprite> firstSprite;
    std::shared_ptr<eng::Font> firstFont;
    // Keeps the subscription beyond the first engine, so a count of zero later comes from fresh
    // state and not from a handler that went away.
    std::vector<eng::Subscription> held;
    const std::vector<Piece> pieces = {
        {"time", [] { eng::Time::setTimeScale(3); },
         [] { return eng::Time::frameCount() == 0 && eng::Time::time() == 0 && eng::Time::timeScale() == 1; }},
        {"input",
         [] {
             // No release follows, so the press still shows after the frames have run, either as
             // pending input or as a touch.
             eng::Input::post(eng::InputEvent::pointer(eng::InputEvent::Type::PointerDown, 0, {5, 5}), 3);
         },
         [] { return !eng::Input::hasPending() && eng::Input::touchCount() == 0; }},
        {"screen",
         [] {
             eng::Screen::setResolution(100, 200);
             eng::Screen::setSleepTimeout(eng::Screen::NeverSleep);
         },
         [] {
             // Size and sleep setting must both be back at their defaults; 100 by 200 and
             // NeverSleep were picked to differ from them.
             return eng::Screen::width() == 720 && eng::Screen::height() == 1280 &&
                    eng::Screen::sleepTimeout() == eng::Screen::SystemSetting;
         }},
        {"toasts", [] { platform::Toast::show("hello"); }, [] { return platform::Toast::history().empty(); }},
        {"dialogs",
         [] {
             platform::NativeDialog::queueAnswer("No");
             platform::NativeDialog::show("t", "m", {"Yes", "No"}, nullptr);
         },
         [] { return platform::NativeDialog::history().empty() && platform::NativeDialog::openCount() == 0; }},
        {"host folders", [&] { platform::HostFolders::setPersistentDataPath(scratch.path()); },
         [&] { return platform::HostFolders::persistentDataPath() != scratch.path(); }},
        {"permissions", [] { platform::Permissions::request(platform::Permission::ExternalStorageRead); },
         [] { return platform::Permissions::requestCount() == 0; }},
        {"stored settings",
         [&] {
             eng::StoredSettings::open(scratch.path() / "s.json");
             eng::StoredSettings::setInt("k", 1);
         },
         [] { return eng::StoredSettings::file().empty() && !eng::StoredSettings::hasKey("k"); }},
        {"sprite cache", [&] { firstSprite = eng::SpriteLibrary::get("circle:20"); },
         [&] { return eng::SpriteLibrary::get("circle:20") != firstSprite; }},
        {"font cache", [&] { firstFont = eng::FontLibrary::get(eng::FontLibrary::DefaultFamily); },
         [&] { return eng::FontLibrary::get(eng::FontLibrary::DefaultFamily) != firstFont; }},
        {"master volume", [] { eng::AudioListener::setVolume(0.25f); },
         [] { return eng::AudioListener::volume() == 1.0f; }},
        {"low-memory handlers", [&] { held.push_back(eng::Engine::lowMemory().subscribe([] {})); },
         [] { return eng::Engine::lowMemory().subscriberCount() == 0; }},
        {"asset unloads", [] { eng::Assets::unloadUnused(); }, [] { return eng::Assets::unloadCount() == 0; }},
    };

    {
        // The block ends this engine before the next is made, which would throw otherwise.
        auto first = testsupport::makeEngine();
        // Changes come after the engine exists, so they land in its state and not in the default
        // context.
        for (const Piece& p : pieces) p.change();
        // Frames have to pass for the time piece, whose predicate looks at the frame count and the
        // clock as well as the scale.
        first->run(3);
        for (const Piece& p : pieces) EXPECT_FALSE(p.fresh()) << p.name << " did not change in the first engine";
    }
    // The cache predicates load a sprite and a font here. They compare with the first engine's
    // objects, so running them again below still gives a valid answer.
    for (const Piece& p : pieces) EXPECT_TRUE(p.fresh()) << p.name << " leaked into the default context";
    auto second = testsupport::makeEngine();
    for (const Piece& p : pieces) EXPECT_TRUE(p.fresh()) << p.name << " leaked into the next engine";
}

TEST(EngineContext, AnEngineIsCurrentWhileItExists) {
    // Also fails if an earlier test in the process left an engine behind.
    EXPECT_EQ(eng::Engine::current(), nullptr);
    {
        auto engine = testsupport::makeEngine();
        EXPECT_EQ(eng::Engine::current(), engine.get());
        // The refused constructor must leave the running engine registered, which the next line
        // checks.
        EXPECT_THROW(testsupport::makeEngine(), std::logic_error) << "one engine at a time";
        EXPECT_EQ(eng::Engine::current(), engine.get()) << "a refused engine changes nothing";
    }
    EXPECT_EQ(eng::Engine::current(), nullptr);
}

}  // namespace
