#pragma once
// Registers every component type of the app (and the engine's) for scene files.

void registerAppComponents();
