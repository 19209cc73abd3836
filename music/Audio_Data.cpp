#include "music/Audio_Data.h"

#include "content/ConnectivityTest.h"

eng::Routine Audio_Data::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run(std::move(action));
}
