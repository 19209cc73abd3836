#pragma once
// Registers the crop screen's components for scene files.

void registerCropComponents();
