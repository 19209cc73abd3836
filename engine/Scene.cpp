/*
 * Runs the life of a tree of game objects: it creates, clones, activates and destroys them, calls
 * their components' callbacks and steps their routines. Activation leads from awake to onEnable
 * and queues start for a later frame; destruction runs onDisable, then onDestroy, then sets the
 * destroyed flag. Callbacks may change the tree, so the passes walk copies of the lists and check
 * the flags again before each call. Dead components and ended routines stay in the scene's lists
 * until compact() removes them.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <spdlog/spdlog.h>

#include "engine/Reflection.h"
#include "engine/Time.h"

namespace eng {

namespace {
template <class F>
void forEachInTree(GameObject& obj, F&& f) {
    f(obj);
    auto children = obj.children();  // a callback may re-parent
    for (auto& ch : children) forEachInTree(*ch, f);
}

void logRoutineError(const RoutineState& s) {
    try {
        std::rethrow_exception(s.error);
    } catch (const std::exception& e) {
        spdlog::error("routine '{}' failed: {}", s.name, e.what());
    } catch (...) {
        spdlog::error("routine '{}' failed", s.name);
    }
}
}  // namespace

// The hidden root is the parent of every object created without one; its flag makes
// destroyImmediate refuse it.
Scene::Scene() : root_(std::make_shared<GameObject>("", this)) { root_->isSceneRoot_ = true; }

Scene::~Scene() { clear(); }

GameObject* Scene::createObject(const std::string& name, GameObject* parent) {
    auto obj = std::make_shared<GameObject>(name, this);
    GameObject* p = parent ? parent : root_.get();
    obj->parent_ = p;
    p->children_.push_back(obj);
    if (obj->activeInHierarchy()) activated(*obj);
    return obj.get();
}

// Takes in trees that are already built. Every component of every root is registered before the
// first awake runs, so callbacks meet complete trees.
void Scene::adopt(const std::vector<std::shared_ptr<GameObject>>& roots, GameObject* parent) {
    GameObject* p = parent ? parent : root_.get();
    for (auto& r : roots) {
        r->parent_ = p;
        p->children_.push_back(r);
        forEachInTree(*r, [&](GameObject& o) {
            for (auto& c : o.components_) components_.push_back(c);
        });
    }
    for (auto& r : roots)
        if (r->activeInHierarchy()) activated(*r);
}

// Clones in two passes: first the objects and components, then the field values. A field can refer
// to something later in the tree, so the map must hold every copy before any field is copied. The
// clone joins the scene only at the end, so a throw for a type without a create function leaves
// the scene unchanged.
GameObject* Scene::instantiate(const GameObject& original, GameObject* parent) {
    CloneMap map;
    std::vector<std::pair<const Component*, Component*>> componentPairs;
    std::function<std::shared_ptr<GameObject>(const GameObject&)> copyTree = [&](const GameObject& src) {
        auto dst = std::make_shared<GameObject>(src.name, this);
        dst->transform = src.transform;
        dst->activeSelf_ = src.activeSelf_;
        map.copies[&src] = dst;
        for (auto& c : src.components_) {
            if (c->isDestroyed()) continue;
            const TypeInfo& type = c->typeInfo();
            if (!type.create) throw std::logic_error("component type '" + type.name + "' cannot be cloned");
            auto copy = type.create();
            copy->enabled_ = c->enabled_;
            copy->gameObject_ = dst.get();
            dst->components_.push_back(copy);
            map.copies[c.get()] = copy;
            componentPairs.emplace_back(c.get(), copy.get());
        }
        for (auto& ch : src.children_) {
            if (ch->isDestroyed()) continue;
            auto chCopy = copyTree(*ch);
            chCopy->parent_ = dst.get();
            dst->children_.push_back(chCopy);
        }
        return dst;
    };
    auto clone = copyTree(original);
    for (auto& [src, dst] : componentPairs)
        for (auto& f : src->typeInfo().fields) f.copy(*dst, *src, map);
    adopt({clone}, parent);
    return clone.get();
}

// Safe to call again on an active object, since the awoken and enable-called flags let each
// callback through only when it is due. The flags are set before the callbacks, so a callback that
// leads back here doesn't run itself again.
void Scene::activated(GameObject& obj) {
    if (!obj.activeInHierarchy()) return;
    auto components = obj.components_;
    for (auto& c : components) {
        // An earlier component's callback may have destroyed this one or switched the object off.
        if (c->isDestroyed() || !obj.activeInHierarchy()) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->awake();
        }
        if (c->enabled_ && !c->enableCalled_ && !c->isDestroyed() && obj.activeInHierarchy()) {
            c->enableCalled_ = true;
            c->onEnable();
        }
        if (c->enabled_ && !c->started_) scheduleStart(*c);
    }
    auto children = obj.children_;
    for (auto& ch : children)
        if (ch->activeSelf_ && !ch->isDestroyed()) activated(*ch);
}

// Routines stop before onDisable and don't resume on reactivation. Children with activeSelf_ off
// are skipped, as they were not active under this parent.
void Scene::deactivated(GameObject& obj) {
    auto components = obj.components_;
    for (auto& c : components) {
        stopRoutinesOf(*c);
        if (c->enableCalled_) {
            c->enableCalled_ = false;
            c->onDisable();
        }
    }
    auto children = obj.children_;
    for (auto& ch : children)
        if (ch->activeSelf_) deactivated(*ch);
}

// An object that is inactive only gets the component registered; awake then waits for activated().
void Scene::componentAttached(Component& c) {
    components_.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
    GameObject* obj = c.gameObject();
    if (!obj->activeInHierarchy()) return;
    c.awoken_ = true;
    c.awake();
    if (c.enabled_ && !c.isDestroyed() && obj->activeInHierarchy()) {
        c.enableCalled_ = true;
        c.onEnable();
        scheduleStart(c);
    }
}

// Disabling a component calls onDisable but leaves its routines running; only deactivation,
// destruction or a handle stops them.
void Scene::componentEnabledChanged(Component& c) {
    GameObject* obj = c.gameObject();
    if (!obj || !obj->isInScene() || !obj->activeInHierarchy() || c.isDestroyed()) return;
    if (c.enabled_ && !c.enableCalled_) {
        if (!c.awoken_) {
            c.awoken_ = true;
            c.awake();
        }
        c.enableCalled_ = true;
        c.onEnable();
        if (!c.started_) scheduleStart(c);
    } else if (!c.enabled_ && c.enableCalled_) {
        c.enableCalled_ = false;
        c.onDisable();
    }
}

// The pending flag keeps a component to one queue entry, however often it is switched off and on
// before its start.
void Scene::scheduleStart(Component& c) {
    if (c.startPending_) return;
    c.startPending_ = true;
    c.startAfterFrame_ = Time::frameCount();
    pendingStarts_.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
}

// Calls start() on components queued in an earlier frame. One queued in frame 7 is kept while the
// count is 7 and starts in the first pass with a count of 8 or more.
void Scene::runStarts() {
    const std::uint64_t frame = Time::frameCount();
    std::size_t keep = 0;
    // The queue is moved out because start() may schedule more components; those are appended
    // behind the kept ones below.
    auto pending = std::move(pendingStarts_);
    pendingStarts_.clear();
    for (auto& w : pending) {
        auto c = w.lock();
        if (!c || c->isDestroyed()) continue;
        if (c->startAfterFrame_ >= frame) {  // created this frame: starts in the next one
            pending[keep++] = w;
            continue;
        }
        c->startPending_ = false;
        if (c->started_ || !c->isActiveAndEnabled()) continue;  // rescheduled when enabled
        c->started_ = true;
        c->start();
    }
    pending.resize(keep);
    pending.insert(pending.end(), pendingStarts_.begin(), pendingStarts_.end());
    pendingStarts_ = std::move(pending);
}

void Scene::runUpdates() {
    // The snapshot holds its components through the pass, and those added by an update wait for
    // the next pass.
    scratch_.assign(components_.begin(), components_.end());
    for (auto& c : scratch_)
        if (c->started_ && !c->isDestroyed() && c->isActiveAndEnabled()) c->update();
    scratch_.clear();
}

void Scene::runLateUpdates() {
    scratch_.assign(components_.begin(), components_.end());
    for (auto& c : scratch_)
        if (c->started_ && !c->isDestroyed() && c->isActiveAndEnabled()) c->lateUpdate();
    scratch_.clear();
}

// Registers the state with the scene and the owner before the first step, so the routine can
// already be stopped while it runs. An empty routine gives an empty handle, which reports done.
RoutineHandle Scene::startRoutine(Component& owner, Routine routine, std::string name) {
    auto h = routine.release();
    if (!h) return RoutineHandle{};
    auto state = std::make_shared<RoutineState>();
    state->root = h;
    state->leaf = h;
    state->owner = std::static_pointer_cast<Component>(owner.shared_from_this());
    state->name = name.empty() ? owner.typeInfo().name + " routine" : std::move(name);
    // The promise holds a plain pointer, so the state must outlive the frames; its destructor
    // destroys them.
    h.promise().state = state.get();
    routines_.push_back(state);
    owner.routines_.push_back(state);
    std::erase_if(owner.routines_, [](auto& w) { return w.expired(); });
    RoutineHandle handle{state};
    resume(*state);
    return handle;
}

// Runs one step, up to the next wait or the end. While running is set, stop() only marks the
// state, because a coroutine's frame must not be destroyed while it executes; the frames are then
// freed here after it suspends.
void Scene::resume(RoutineState& s) {
    auto keepAlive = s.owner.lock();  // the owner outlives its routine's step
    s.running = true;
    // Cleared before resuming, since the step itself may set the next wait.
    s.wait = {};
    s.leaf.resume();
    s.running = false;
    if (s.finished) {
        if (s.error) logRoutineError(s);
        s.destroyFrames();
        needsCompact_ = true;
    } else if (s.stopped) {
        s.destroyFrames();
        needsCompact_ = true;
    }
}

void Scene::stopRoutinesOf(Component& c) {
    auto routines = std::move(c.routines_);
    c.routines_.clear();
    for (auto& w : routines) RoutineHandle(w).stop();
    needsCompact_ = true;
}

// Works in two phases: it collects the routines whose wait is over, then resumes them, as a step
// may start routines and so change routines_. A wait begun in frame 10 is first checked in frame
// 11. End-of-frame waits fall to the default case and stay suspended.
void Scene::resumeRoutines() {
    const std::uint64_t frame = Time::frameCount();
    const double now = Time::time(), realNow = Time::unscaledTime();
    ready_.clear();
    for (auto& s : routines_) {
        if (s->finished || s->stopped || s->wait.sinceFrame >= frame) continue;
        bool go = false;
        switch (s->wait.kind) {
        case WaitState::Kind::NextFrame: go = true; break;
        // The tolerance absorbs the rounding of summed fixed steps (6 x 1/60 s is 0.1 s).
        case WaitState::Kind::ScaledSeconds: go = now + 1e-9 >= s->wait.until; break;
        case WaitState::Kind::RealSeconds: go = realNow + 1e-9 >= s->wait.until; break;
        case WaitState::Kind::Condition: go = s->wait.condition(); break;
        default: break;
        }
        if (go) ready_.emplace_back(s, s->waitSerial);
    }
    // An earlier step may have stopped this routine or moved it to a new wait. If it was collected
    // with serial 4 and now has 5, that newer wait isn't over yet and must not be cut short.
    for (auto& [s, serial] : ready_)
        if (!s->finished && !s->stopped && s->waitSerial == serial) resume(*s);
    ready_.clear();
}

// The list is fixed before any routine resumes, so one that waits for the end of the frame again
// is left for the next call.
void Scene::resumeEndOfFrameRoutines() {
    ready_.clear();
    for (auto& s : routines_)
        if (!s->finished && !s->stopped && s->wait.kind == WaitState::Kind::EndOfFrame)
            ready_.emplace_back(s, s->waitSerial);
    for (auto& [s, serial] : ready_)
        if (!s->finished && !s->stopped && s->waitSerial == serial) resume(*s);
    ready_.clear();
}

// Only queues the object; it stays usable until runPendingDestroys(). A repeated call is ignored.
void Scene::destroy(GameObject* obj) {
    if (!obj || obj->isDestroyed() || obj->destroyPending_) return;
    obj->destroyPending_ = true;
    pendingObjectDestroys_.push_back(std::static_pointer_cast<GameObject>(obj->shared_from_this()));
}

void Scene::destroy(Component* c) {
    if (!c || c->isDestroyed()) return;
    pendingComponentDestroys_.push_back(std::static_pointer_cast<Component>(c->shared_from_this()));
}

// Takes effect before returning. The local reference keeps the object alive when the parent's list
// lets go of it.
void Scene::destroyImmediate(GameObject* obj) {
    if (!obj || obj->isDestroyed() || obj->isSceneRoot_) return;
    auto keep = std::static_pointer_cast<GameObject>(obj->shared_from_this());
    if (obj->isInScene() && obj->activeInHierarchy()) deactivated(*obj);
    destroyTree(*obj);
    if (obj->parent_) std::erase(obj->parent_->children_, keep);
    obj->parent_ = nullptr;
    needsCompact_ = true;
}

// A parent's components get onDestroy before those of its children. Components that never awoke
// are marked destroyed without the callback.
void Scene::destroyTree(GameObject& obj) {
    auto components = obj.components_;
    for (auto& c : components) {
        if (c->isDestroyed()) continue;
        stopRoutinesOf(*c);
        if (c->awoken_) c->onDestroy();
        c->destroyed_ = true;
    }
    auto children = obj.children_;
    for (auto& ch : children) destroyTree(*ch);
    obj.destroyed_ = true;
}

void Scene::destroyImmediate(Component* c) {
    if (!c || c->isDestroyed()) return;
    auto keep = std::static_pointer_cast<Component>(c->shared_from_this());
    stopRoutinesOf(*c);
    if (c->enableCalled_) {
        c->enableCalled_ = false;
        c->onDisable();
    }
    if (c->awoken_) c->onDestroy();
    c->destroyed_ = true;
    if (GameObject* obj = c->gameObject()) std::erase(obj->components_, keep);
    needsCompact_ = true;
}

// Loops until both queues are empty, because onDisable and onDestroy may queue more. An entry
// whose target has already gone is skipped.
void Scene::runPendingDestroys() {
    while (!pendingObjectDestroys_.empty() || !pendingComponentDestroys_.empty()) {
        auto components = std::move(pendingComponentDestroys_);
        pendingComponentDestroys_.clear();
        for (auto& w : components)
            if (auto c = w.lock()) destroyImmediate(c.get());
        auto objects = std::move(pendingObjectDestroys_);
        pendingObjectDestroys_.clear();
        for (auto& w : objects)
            if (auto o = w.lock()) destroyImmediate(o.get());
    }
    compact();
}

// A routine stopped in the middle of its step stays listed; resume() asks for another compaction
// once the step ends.
void Scene::compact() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    std::erase_if(components_, [](auto& c) { return c->isDestroyed(); });
    std::erase_if(routines_, [](auto& s) { return (s->finished || s->stopped) && !s->running; });
}

void Scene::clear() {
    // Copied because destroyImmediate erases each object from this list.
    auto roots = root_->children_;
    for (auto& r : roots) destroyImmediate(r.get());
    pendingObjectDestroys_.clear();
    pendingComponentDestroys_.clear();
    pendingStarts_.clear();
    for (auto& s : routines_) RoutineHandle(s).stop();
    needsCompact_ = true;
    compact();
}

std::vector<GameObject*> Scene::roots() const {
    std::vector<GameObject*> out;
    for (auto& r : root_->children_)
        if (!r->isDestroyed()) out.push_back(r.get());
    return out;
}

GameObject* Scene::find(const std::string& path) const { return root_->find(path); }

// Counts inactive objects too, but not the hidden root.
std::size_t Scene::objectCount() const {
    std::size_t n = 0;
    std::function<void(const GameObject&)> count = [&](const GameObject& o) {
        for (auto& ch : o.children_) {
            ++n;
            count(*ch);
        }
    };
    count(*root_);
    return n;
}

// Ended routines still waiting for compaction are left out.
std::size_t Scene::routineCount() const {
    std::size_t n = 0;
    for (auto& s : routines_)
        if (!s->finished && !s->stopped) ++n;
    return n;
}

}  // namespace eng
