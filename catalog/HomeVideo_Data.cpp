#include "catalog/HomeVideo_Data.h"

#include "content/ConnectivityTest.h"

eng::Routine HomeVideo_Data::checkInternetConnection(std::function<void(bool)> action) {
    return ConnectivityTest::run(std::move(action));
}
