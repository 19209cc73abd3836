// Routine semantics: where each wait resumes within the frame, stopping, nesting, interleaving.

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/EngineTestSupport.h"

using namespace testsupport;

namespace {

std::vector<std::string> trace;
void mark(const std::string& what) { trace.push_back(what + "@" + std::to_string(eng::Time::frameCount())); }

// Marks its own Update and LateUpdate so that routine steps can be placed inside the frame.
class Host : public eng::Component {
    GLIMMORA_COMPONENT(Host)
public:
    void update() override { mark("update"); }
    void lateUpdate() override { mark("late"); }
    static void reflect(eng::TypeBuilder<Host>&) {}
};

struct RoutineTest : ::testing::Test {
    std::unique_ptr<eng::Engine> engine = makeEngine();
    eng::Scene& scene = engine->scene();
    eng::GameObject* obj = scene.createObject("host");
    Host* host = obj->addComponent<Host>();
    RoutineTest() { trace.clear(); }
};

eng::Routine waitsInOrder() {
    mark("begin");
    co_await eng::NextFrame{};
    mark("next");
    co_await eng::EndOfFrame{};
    mark("eof");
    co_await eng::EndOfFrame{};
    mark("eof again");
}

TEST_F(RoutineTest, RunsAtOnceThenResumesAfterUpdateAndAtTheEndOfTheFrame) {
    engine->runFrame();  // frame 1: Start
    trace.clear();
    host->startRoutine(waitsInOrder());
    engine->runFrame();
    engine->runFrame();
    EXPECT_EQ(trace, (std::vector<std::string>{"begin@1", "update@2", "next@2", "late@2", "eof@2", "update@3", "late@3",
                                               "eof again@3"}));
}

eng::Routine timed(double scaled, double real) {
    co_await eng::WaitForSeconds{scaled};
    mark("scaled");
    co_await eng::WaitForSecondsRealtime{real};
    mark("real");
}

TEST_F(RoutineTest, TimeWaitsFollowSceneTimeAndUnscaledTime) {
    // 30 fps: frame n ends at n/30 s. With time scale 0.5 scene time runs at half speed.
    eng::Time::setTimeScale(0.5);
    host->startRoutine(timed(0.1, 0.1));
    engine->run(12);
    eng::Time::setTimeScale(1);
    EXPECT_EQ(trace.size(), 12u * 2 + 2);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "scaled@6"), trace.end());  // 6 frames x 1/60 s
    EXPECT_NE(std::find(trace.begin(), trace.end(), "real@9"), trace.end());    // 3 more frames x 1/30 s
}

eng::Routine child(int& steps) {
    ++steps;
    co_await eng::NextFrame{};
    ++steps;
    co_await eng::NextFrame{};
    ++steps;
}
eng::Routine throwing() {
    co_await eng::NextFrame{};
    throw std::runtime_error("boom");
}
eng::Routine parent(int& steps, std::string& outcome) {
    co_await child(steps);
    mark("child done");
    try {
        co_await throwing();
    } catch (const std::exception& e) {
        outcome = e.what();
    }
    mark("parent done");
}

TEST_F(RoutineTest, NestedRoutineRunsInPlaceAndPassesItsErrorUp) {
    int steps = 0;
    std::string outcome;
    auto handle = host->startRoutine(parent(steps, outcome));
    EXPECT_EQ(steps, 1);
    engine->run(2);
    EXPECT_EQ(steps, 3);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "child done@2"), trace.end());
    EXPECT_FALSE(handle.done());
    engine->runFrame();
    EXPECT_EQ(outcome, "boom");
    EXPECT_TRUE(handle.done());
    EXPECT_EQ(scene.routineCount(), 0u);
}

eng::Routine counter(int& n) {
    while (true) {
        ++n;
        co_await eng::NextFrame{};
    }
}

TEST_F(RoutineTest, StopsOnDeactivationDestructionAndByHandle) {
    int a = 0, b = 0, c = 0;
    auto* other = scene.createObject("other");
    auto* otherHost = other->addComponent<Host>();
    auto ha = host->startRoutine(counter(a));
    auto hb = otherHost->startRoutine(counter(b));
    auto hc = host->startRoutine(counter(c));
    engine->run(2);
    EXPECT_EQ(a, 3);

    hc.stop();
    obj->setActive(false);  // stops every routine of the object's components
    scene.destroy(other);
    engine->run(3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(b, 4);  // ran once more in the frame the deferred destroy happened
    EXPECT_TRUE(ha.done() && hb.done() && hc.done());

    obj->setActive(true);  // re-activation does not resume them, and an inactive object starts none
    engine->runFrame();
    EXPECT_EQ(a, 3);
    obj->setActive(false);
    EXPECT_TRUE(host->startRoutine(counter(a)).done());
}

eng::Routine stopsItself(Host* self, int& after) {
    co_await eng::NextFrame{};
    self->stopAllRoutines();
    ++after;  // runs on to the next wait, then the routine is gone
    co_await eng::NextFrame{};
    ++after;
}

TEST_F(RoutineTest, ARoutineMayStopItself) {
    int after = 0;
    host->startRoutine(stopsItself(host, after));
    engine->run(3);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(scene.routineCount(), 0u);
}

eng::Routine interleaved(std::string name, int frames) {
    for (int i = 0; i < frames; ++i) {
        mark(name + std::to_string(i));
        co_await eng::NextFrame{};
    }
}

struct Pollable {
    bool finished = false;
    bool isDone() const { return finished; }
};

eng::Routine waitsFor(std::shared_ptr<Pollable> p, eng::RoutineHandle other) {
    co_await p;
    mark("polled");
    co_await other;
    mark("other ended");
}

TEST_F(RoutineTest, RoutinesInterleaveAndWaitForConditionsAndEachOther) {
    auto p = std::make_shared<Pollable>();
    auto longOne = host->startRoutine(interleaved("x", 4));
    host->startRoutine(interleaved("y", 2));
    host->startRoutine(waitsFor(p, longOne));
    engine->runFrame();
    p->finished = true;  // seen at the next poll, once per frame
    engine->run(5);      // x ends in frame 4; its end is seen at the poll of frame 5
    std::vector<std::string> routineSteps;
    for (auto& t : trace)
        if (t.rfind("update", 0) && t.rfind("late", 0)) routineSteps.push_back(t);
    EXPECT_EQ(routineSteps,
              (std::vector<std::string>{"x0@0", "y0@0", "x1@1", "y1@1", "x2@2", "polled@2", "x3@3", "other ended@5"}));
}

eng::Routine webLike(std::shared_ptr<Pollable> p, bool& done) {
    co_await eng::WaitUntil{[p] { return p->finished; }};
    done = true;
}

TEST_F(RoutineTest, ConditionAlreadyTrueGoesOnWithoutWaiting) {
    auto p = std::make_shared<Pollable>();
    p->finished = true;
    bool done = false;
    host->startRoutine(webLike(p, done));
    EXPECT_TRUE(done);
}

}  // namespace

namespace {
const bool registered = (eng::TypeRegistry::global().add<Host>(), true);
}
