#pragma once
// A template item of the home list.

#include <functional>

#include "engine/Reflection.h"

class HomeVideo_Data : public eng::Component {
    GLIMMORA_COMPONENT(HomeVideo_Data)
public:
    // Set once the item's thumbnail file is at hand.
    bool checkImg_Download = false;

    // The connectivity test; leaves FetchServerData::isInternetAvailable as it is.
    eng::Routine checkInternetConnection(std::function<void(bool)> action);

    static void reflect(eng::TypeBuilder<HomeVideo_Data>&) {}
};
