/*
 * Turns a "package:" name into a shared clip or controller by asking the lookup held in the engine
 * context's state, and throws FieldError rather than return null.
 */
#include "engine/animation/AnimationAssets.h"

#include "engine/Reflection.h"
#include "engine/animation/AnimatorController.h"

namespace eng {

namespace {

// A lookup that is not installed counts as finding nothing, so it fails with the second message;
// names without the prefix are refused before the lookup is asked.
template <class T, class Lookup>
std::shared_ptr<T> find(const Lookup& lookup, const std::string& name, const char* what) {
    if (!name.starts_with("package:"))
        throw FieldError(std::string("'") + name + "' is neither " + what + " written out nor a \"package:\" name");
    std::shared_ptr<T> found = lookup ? lookup(name) : nullptr;
    if (!found) throw FieldError(std::string("'") + name + "' names no " + what + " of a loaded package");
    return found;
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationAssets::clip(const std::string& name) {
    return find<AnimationClip>(state().clips, name, "animation clip");
}

std::shared_ptr<AnimatorController> AnimationAssets::controller(const std::string& name) {
    return find<AnimatorController>(state().controllers, name, "animator controller");
}

}  // namespace eng
