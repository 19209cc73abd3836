#pragma once
// Registers the effect components (particle systems, line renderers) for scene files.

namespace eng {
void registerEffectComponents();
}
