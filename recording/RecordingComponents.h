#pragma once
// Registers this folder's components for scene files.

void registerRecordingComponents();
