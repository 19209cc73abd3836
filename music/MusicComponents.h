#pragma once
// Registers the music library's component types for scene files.

void registerMusicComponents();
