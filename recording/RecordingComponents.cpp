/*
 * Adds VideoRecord and DefaultAudio to the engine's global type registry.
 */
#include "recording/RecordingComponents.h"

#include "recording/DefaultAudio.h"
#include "recording/VideoRecord.h"

void registerRecordingComponents() {
    auto& types = eng::TypeRegistry::global();
    types.add<VideoRecord>();
    types.add<DefaultAudio>();
}
