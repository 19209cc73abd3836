#include "music/AudioManager.h"

#include <spdlog/spdlog.h>

#include "content/ConnectivityTest.h"

void AudioManager::reflect(eng::TypeBuilder<AudioManager>& t) {
    t.method("downLoadAudioJSON", &AudioManager::downLoadAudioJSON);
}

void AudioManager::awake() {
    if (!_instance) _instance = eng::Ref<AudioManager>(this);
}

void AudioManager::downLoadAudioJSON() {
    ++downLoadAudioJSONCalls_;
    spdlog::info("music library: building the music lists");
}

eng::Routine AudioManager::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run(std::move(action));
}
