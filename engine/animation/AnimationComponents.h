#pragma once
// Registers the animation component types for scene files.

namespace eng {
void registerAnimationComponents();
}
