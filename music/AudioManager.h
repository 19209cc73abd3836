#pragma once
// The music library: fetches or reuses the music catalogs and builds the music lists.

#include <functional>

#include "engine/Reflection.h"

class AudioManager : public eng::Component {
    GLIMMORA_COMPONENT(AudioManager)
public:
    static inline eng::Ref<AudioManager> _instance;

    void downLoadAudioJSON();
    int downLoadAudioJSONCalls() const { return downLoadAudioJSONCalls_; }
    // The connectivity test; leaves ConnectivityTest::isInternetAvailable as it is.
    eng::Routine checkInternetConnection(std::function<void(bool)> action);

    void awake() override;
    static void reflect(eng::TypeBuilder<AudioManager>& t);

private:
    int downLoadAudioJSONCalls_ = 0;
};
