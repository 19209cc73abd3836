#pragma once
// Registers the UI's component types for scene files.

namespace eng {
void registerUiComponents();
}
