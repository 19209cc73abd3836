#pragma once
// Routines: C++20 coroutines that run across frames on the main thread.
//
//   eng::Routine fetch() {
//       auto req = platform::HttpRequest::get(url);
//       client.send(req);
//       co_await req;                       // a web request (anything with isDone())
//       co_await eng::WaitForSeconds{0.5};  // scene time
//       co_await other();                   // another routine, run in place until it ends
//   }
//   startRoutine(fetch());
//
// A routine runs at once up to its first wait. The scene resumes it: after the update pass for
// the next frame, time and condition waits (checked once per frame, from the frame after the
// wait began); at the end of the frame for EndOfFrame. It stops when its component's object is
// destroyed or deactivated, or through its handle.
//
// A routine outlives the call that made it: take parameters by value, never by reference to a
// temporary.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace eng {

class Component;

struct WaitState {
    enum class Kind { None, NextFrame, EndOfFrame, ScaledSeconds, RealSeconds, Condition };
    Kind kind = Kind::None;
    double until = 0;              // for the time waits
    std::uint64_t sinceFrame = 0;  // frame in which the wait began
    std::function<bool()> condition;
};

// The state of one started routine, shared by the scene (owner) and handles (observers).
struct RoutineState {
    std::coroutine_handle<> root;  // owned: destroying it destroys every nested frame
    std::coroutine_handle<> leaf;  // the innermost suspended frame, resumed next
    WaitState wait;
    std::uint64_t waitSerial = 0;  // changes with every new wait
    std::weak_ptr<Component> owner;
    std::string name;
    bool running = false;
    bool finished = false;
    bool stopped = false;
    std::exception_ptr error;

    void setWait(WaitState w);
    void destroyFrames();
    ~RoutineState() { destroyFrames(); }
};

// The handle that startRoutine returns: stop the routine or ask whether it has ended.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> s) : state_(std::move(s)) {}
    // Finished, stopped or never started.
    bool done() const;
    bool isDone() const { return done(); }
    void stop();
    explicit operator bool() const { return !state_.expired(); }

private:
    std::weak_ptr<RoutineState> state_;
};

template <class T>
concept PollableDone = requires(const T& t) {
    { t.isDone() } -> std::convertible_to<bool>;
};
template <class T>
concept PointerToPollableDone = requires(const T& t) {
    { t->isDone() } -> std::convertible_to<bool>;
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        RoutineState* state = nullptr;
        std::coroutine_handle<> continuation;  // the routine that awaits this one
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        // A web request or anything else that reports isDone() becomes a polled condition.
        template <class A>
        decltype(auto) await_transform(A&& a);
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }

    bool valid() const { return static_cast<bool>(h_); }
    Handle release() { return std::exchange(h_, {}); }

    // Awaiting a routine runs it in place, under the same owner; the awaiting routine goes on
    // when it ends (in the same frame). An exception inside it passes to the awaiting routine.
    struct NestedAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept {
            child.promise().state = parent.promise().state;
            child.promise().continuation = parent;
            parent.promise().state->leaf = child;
            return child;
        }
        void await_resume() {
            if (child && child.promise().error) std::rethrow_exception(child.promise().error);
        }
    };
    NestedAwaiter operator co_await() && { return NestedAwaiter{h_}; }
    NestedAwaiter operator co_await() & { return NestedAwaiter{h_}; }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

// The frame counters the waits read; kept by the engine's clock.
std::uint64_t currentFrameForRoutines();
double currentScaledTimeForRoutines();
double currentRealTimeForRoutines();

namespace detail {
inline void suspendOn(Routine::Handle h, WaitState w) {
    w.sinceFrame = currentFrameForRoutines();
    h.promise().state->leaf = h;
    h.promise().state->setWait(std::move(w));
}
}  // namespace detail

// Resume in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { detail::suspendOn(h, {WaitState::Kind::NextFrame, 0, 0, {}}); }
    void await_resume() const noexcept {}
};

// Resume at the end of this frame, after rendering (the next frame's end when already there).
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { detail::suspendOn(h, {WaitState::Kind::EndOfFrame, 0, 0, {}}); }
    void await_resume() const noexcept {}
};

// Seconds of scene time (scaled by the time scale).
struct WaitForSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::suspendOn(h, {WaitState::Kind::ScaledSeconds, currentScaledTimeForRoutines() + seconds, 0, {}});
    }
    void await_resume() const noexcept {}
};

// Seconds of unscaled time (real time in the window, virtual time headless).
struct WaitForSecondsRealtime {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) {
        detail::suspendOn(h, {WaitState::Kind::RealSeconds, currentRealTimeForRoutines() + seconds, 0, {}});
    }
    void await_resume() const noexcept {}
};

// Goes on at once if the condition holds, else polls it once per frame.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Routine::Handle h) { detail::suspendOn(h, {WaitState::Kind::Condition, 0, 0, condition}); }
    void await_resume() const noexcept {}
};

struct WaitWhile {
    std::function<bool()> condition;
    bool await_ready() const { return !condition(); }
    void await_suspend(Routine::Handle h) {
        auto c = condition;
        detail::suspendOn(h, {WaitState::Kind::Condition, 0, 0, [c] { return !c(); }});
    }
    void await_resume() const noexcept {}
};

template <class A>
decltype(auto) Routine::promise_type::await_transform(A&& a) {
    using D = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<D, RoutineHandle>) {
        return WaitUntil{[h = a] { return h.done(); }};
    } else if constexpr (PointerToPollableDone<D> && !std::is_same_v<D, Routine>) {
        return WaitUntil{[p = a] { return p->isDone(); }};
    } else {
        return std::forward<A>(a);
    }
}

}  // namespace eng
