/*
 * Counts each request in the current platform context, then returns true without asking anyone.
 */
#include "platform/Permissions.h"

#include <spdlog/spdlog.h>

namespace platform {

bool Permissions::request(Permission p) {
    ++state().count;
    spdlog::debug("permission {} granted", p == Permission::ExternalStorageWrite ? "storage write" : "storage read");
    return true;
}

}  // namespace platform
