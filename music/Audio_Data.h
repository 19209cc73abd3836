#pragma once
// A music track item of the music lists.

#include <functional>

#include "engine/Reflection.h"

class Audio_Data : public eng::Component {
    GLIMMORA_COMPONENT(Audio_Data)
public:
    // The connectivity test; leaves ConnectivityTest::isInternetAvailable as it is.
    eng::Routine checkInternetConnection(std::function<void(bool)> action);

    static void reflect(eng::TypeBuilder<Audio_Data>&) {}
};
