#pragma once
// Clips and controllers by name, for the field codecs: a clip or controller field of a scene file
// holds either the data inline or a "package:P/N" name, the clip or controller N of the loaded
// asset package P. The asset packages answer those names through the lookup they install here
// (this folder knows nothing of packages); a name nothing answers fails the read.

#include <functional>
#include <memory>
#include <string>

#include "engine/EngineContext.h"

namespace eng {

class AnimationClip;
class AnimatorController;

class AnimationAssets {
public:
    using Clips = std::function<std::shared_ptr<AnimationClip>(const std::string& name)>;
    using Controllers = std::function<std::shared_ptr<AnimatorController>(const std::string& name)>;
    // Installed by the asset packages (null: no names are known).
    static void setPackageLookup(Clips clips, Controllers controllers) {
        state().clips = std::move(clips);
        state().controllers = std::move(controllers);
    }
    // The clip or controller a "package:" name stands for; throws FieldError when there is none.
    static std::shared_ptr<AnimationClip> clip(const std::string& name);
    static std::shared_ptr<AnimatorController> controller(const std::string& name);

private:
    struct State {
        Clips clips;
        Controllers controllers;
    };
    static State& state() { return EngineContext::currentState<State>(); }
};

}  // namespace eng
