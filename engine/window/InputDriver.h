#pragma once
// Drives input headless the way a person would: taps and drags at screen positions or on
// objects named by scene path, raw touches, the back key and typed text. Each call queues its
// events after those already queued, one step per frame, so a script reads in order:
//
//   InputDriver in(scene);
//   in.tap("Canvas/MainScreen/Search");   // frame 1: press, frame 2: release
//   in.type("party");                      // frame 3
//   in.pressBack();                        // frame 4
//
// Positions are screen pixels, lower-left origin. Tapping an object aims at the centre of its
// rectangle; what the tap then hits is decided by the raycast, as for a real finger.

#include <string>

#include "engine/Math.h"
#include "engine/input/InputEvent.h"

namespace eng {

class Scene;
class GameObject;

class InputDriver {
public:
    explicit InputDriver(Scene& scene) : scene_(scene) {}

    // The screen centre of an object's rectangle; throws std::runtime_error when the path names
    // no object or an inactive one.
    Vec2 centerOf(const std::string& path) const;
    static Vec2 centerOf(const GameObject& obj);

    void tap(Vec2 position, int finger = 0);
    void tap(const std::string& path);
    // Press at from, move in equal steps over `frames` frames to to, release there.
    void drag(Vec2 from, Vec2 to, int frames = 8, int finger = 0);
    void dragObject(const std::string& path, Vec2 by, int frames = 8);
    void wheel(Vec2 position, float steps);
    // Two raw touches about centre, their distance going from one value to another.
    void pinch(Vec2 center, float fromDistance, float toDistance, int frames = 8);
    void pressBack();
    void type(const std::string& utf8);
    void key(Key k);
    // Raw touch events at a given frame from now (0: the next frame).
    void touch(InputEvent::Type type, int finger, Vec2 position, std::size_t frame, bool raisesPointerEvents = true);

    // Frames until everything queued has been delivered.
    static std::size_t framesQueued();

private:
    Scene& scene_;
};

}  // namespace eng
