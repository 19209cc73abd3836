#pragma once
// Registers the engine's own component types for scene files.

namespace eng {
void registerEngineComponents();
}
