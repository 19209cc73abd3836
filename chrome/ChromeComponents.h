#pragma once
// Registers the app chrome's components for scene files.

void registerChromeComponents();
