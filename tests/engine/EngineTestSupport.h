/*
 * Builds an engine that tests step frame by frame, and keeps a log of the lifecycle calls its
 * components get. makeEngine registers Recorder, empties the log and then constructs the engine;
 * the Recorder overrides append to the log and tests read it back whole or through entriesOf. The
 * log is shared by the whole process, so it holds whatever happened since the last makeEngine or
 * explicit clear.
 */
#pragma once
// A headless engine on the virtual clock, unpaced, for engine tests, with a recorder component
// that logs its lifecycle calls.

#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Reflection.h"
#include "engine/Time.h"

namespace testsupport {

// A static inside an inline function is one object for all the sources that include this header,
// built on first use.
inline std::vector<std::string>& lifecycleLog() {
    static std::vector<std::string> log;
    return log;
}

// Logs "name:Event@frame" for every lifecycle call.
class Recorder : public eng::Component {
    GLIMMORA_COMPONENT(Recorder)
public:
    // Read at the time of each call, so entries logged before a test sets its own tag start with
    // "r:".
    std::string tag = "r";
    int counter = 0;
    eng::Ref<eng::GameObject> target;
    eng::Ref<Recorder> peer;
    eng::ControlEvent<> onPoke;
    eng::ControlEvent<int> onNumber;

    void awake() override { note("Awake"); }
    void onEnable() override { note("OnEnable"); }
    void start() override { note("Start"); }
    void update() override { note("Update"); }
    void lateUpdate() override { note("LateUpdate"); }
    void onDisable() override { note("OnDisable"); }
    void onDestroy() override { note("OnDestroy"); }
    void bump() { ++counter; }
    void add(int n) { counter += n; }
    void rename(const std::string& t) { tag = t; }

    static void reflect(eng::TypeBuilder<Recorder>& t) {
        t.field("tag", &Recorder::tag)
            .field("counter", &Recorder::counter)
            .field("target", &Recorder::target)
            .field("peer", &Recorder::peer)
            .field("onPoke", &Recorder::onPoke)
            .field("onNumber", &Recorder::onNumber)
            .method("bump", &Recorder::bump)
            .method("add", &Recorder::add)
            .method("rename", &Recorder::rename);
    }

private:
    void note(const char* what) {
        lifecycleLog().push_back(tag + ":" + what + "@" + std::to_string(eng::Time::frameCount()));
    }
};

// Runs again with each makeEngine, so adding a type that is already registered has to be harmless.
inline void registerTestComponents() { eng::TypeRegistry::global().add<Recorder>(); }

inline std::unique_ptr<eng::Engine> makeEngine(std::filesystem::path resources = {}) {
    registerTestComponents();
    lifecycleLog().clear();
    eng::EngineOptions o;
    o.paced = false;
    o.resourcesDir = std::move(resources);
    return std::make_unique<eng::Engine>(o);
}

// Log entries that start with prefix, in order.
inline std::vector<std::string> entriesOf(const std::string& prefix) {
    std::vector<std::string> out;
    // Searching back from position 0 can match only at the start: "a:" takes "a:Start@2" but not
    // "aa:Start@2".
    for (auto& e : lifecycleLog())
        if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
}

}  // namespace testsupport
