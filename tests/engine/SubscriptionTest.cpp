// Every kind of registration hands out one Subscription: an event's subscribe, a control event's
// and a value event's addListener, the UI system's frame listeners and the mixer's taps. Each
// kind is driven the way its owner raises it (frames for the UI system and the mixer).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/media/AudioMixer.h"
#include "engine/Event.h"
#include "engine/Reflection.h"
#include "engine/ui/ValueEvent.h"
#include "engine/window/UiSystem.h"
#include "engine/EngineTestSupport.h"

namespace {

// One registry under test: subscribe a handler, raise it, and destroy it.
struct Source {
    virtual ~Source() = default;
    virtual eng::Subscription subscribe(std::function<void()> handler) = 0;
    virtual void raise() = 0;
};

template <class E>
struct EventSource : Source {
    std::unique_ptr<E> event = std::make_unique<E>();
    eng::Subscription subscribe(std::function<void()> h) override {
        if constexpr (requires { event->subscribe([h] {}); })
            return event->subscribe(h);
        else
            return event->addListener([h](auto&&...) { h(); });
    }
    void raise() override {
        if constexpr (requires { event->raise(); })
            event->raise();
        else if constexpr (requires { event->invoke(1, 2); })
            event->invoke(1, 2);
        else if constexpr (requires { event->invoke(1); })
            event->invoke(1);
        else
            event->invoke();
    }
};

// Frame listeners and taps are raised by running a frame of an engine that has their owner.
struct FrameSource : Source {
    std::unique_ptr<eng::Engine> engine = testsupport::makeEngine();
    std::unique_ptr<eng::UiSystem> ui;
    std::unique_ptr<eng::AudioMixer> mixer;
    bool tap;
    explicit FrameSource(bool tap) : tap(tap) {
        if (tap)
            mixer = std::make_unique<eng::AudioMixer>(*engine);
        else
            ui = std::make_unique<eng::UiSystem>(*engine, eng::UiSystemOptions{.render = true, .renderer = {}});
    }
    ~FrameSource() override {
        // The engine goes last; its registry (the owner) is destroyed when the test asks.
        mixer.reset();
        ui.reset();
    }
    eng::Subscription subscribe(std::function<void()> h) override {
        if (tap) return mixer->addTap([h](std::span<const float>, std::int64_t) { h(); });
        return ui->addFrameRenderedListener([h](eng::Renderer&) { h(); });
    }
    void raise() override { engine->runFrame(); }
};

struct Kind {
    const char* name;
    std::function<std::unique_ptr<Source>()> make;
    // Destroys the registry, leaving what the test still holds.
    std::function<void(std::unique_ptr<Source>&)> destroyRegistry;
    bool endsDuringRaise;  // a tap's subscription may not be ended from inside a tap call
};

template <class E>
Kind eventKind(const char* name) {
    return {name, [] { return std::make_unique<EventSource<E>>(); },
            [](std::unique_ptr<Source>& s) { static_cast<EventSource<E>&>(*s).event.reset(); }, true};
}

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all = {
        eventKind<eng::Event<>>("event"),
        eventKind<eng::ControlEvent<>>("control event"),
        eventKind<eng::ControlEvent<int>>("control event with a value"),
        eventKind<eng::ValueEvent<int, int>>("value event"),
        {"frame listener", [] { return std::make_unique<FrameSource>(false); },
         [](std::unique_ptr<Source>& s) { static_cast<FrameSource&>(*s).ui.reset(); }, true},
        {"mixer tap", [] { return std::make_unique<FrameSource>(true); },
         [](std::unique_ptr<Source>& s) { static_cast<FrameSource&>(*s).mixer.reset(); }, false},
    };
    return all;
}

TEST(Subscription, DroppedOrResetSubscriptionsAreNotCalled) {
    for (const Kind& k : kinds()) {
        auto source = k.make();
        int kept = 0, dropped = 0, reset = 0;
        eng::Subscription keep = source->subscribe([&] { ++kept; });
        static_cast<void>(source->subscribe([&] { ++dropped; }));  // dropped at once
        eng::Subscription ended = source->subscribe([&] { ++reset; });
        ended.reset();
        EXPECT_FALSE(ended) << k.name;
        eng::Subscription moved = std::move(keep);  // moving keeps the registration
        source->raise();
        EXPECT_EQ(kept, 1) << k.name;
        EXPECT_EQ(dropped, 0) << k.name;
        EXPECT_EQ(reset, 0) << k.name;
        moved = eng::Subscription{};  // assigning over a subscription ends it
        source->raise();
        EXPECT_EQ(kept, 1) << k.name;
    }
}

TEST(Subscription, OutlivesItsRegistry) {
    for (const Kind& k : kinds()) {
        auto source = k.make();
        int calls = 0;
        eng::Subscription held = source->subscribe([&] { ++calls; });
        eng::Subscription other = source->subscribe([&] { ++calls; });
        k.destroyRegistry(source);
        held.reset();  // the registry is gone: nothing to end, nothing touched
        EXPECT_EQ(calls, 0) << k.name;
    }  // `other` ends after its registry too
}

TEST(Subscription, HandlersEndSubscriptionsWhileRaised) {
    for (const Kind& k : kinds()) {
        if (!k.endsDuringRaise) continue;
        auto source = k.make();
        std::vector<std::string> calls;
        eng::Subscription first, second, third;
        first = source->subscribe([&] {
            calls.push_back("first");
            first.reset();   // itself
            second.reset();  // one still due in this raise: not called any more
        });
        second = source->subscribe([&] { calls.push_back("second"); });
        third = source->subscribe([&] { calls.push_back("third"); });
        source->raise();
        source->raise();
        EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "third"})) << k.name;
    }
}

TEST(Subscription, ARegistryDestroyedByItsOwnHandlerCallsNoOneElse) {
    auto event = std::make_unique<eng::Event<>>();
    int later = 0;
    const auto destroys = event->subscribe([&] { event.reset(); });
    const auto after = event->subscribe([&] { ++later; });
    event->raise();
    EXPECT_EQ(event, nullptr);
    EXPECT_EQ(later, 0);
}

}  // namespace
