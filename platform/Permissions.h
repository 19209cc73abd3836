#pragma once
// Storage permission requests. On the desktop the app may always read and write the folders it
// uses, so every request is granted at once (and logged).

#include <string>

#include "platform/PlatformContext.h"

namespace platform {

enum class Permission { ExternalStorageWrite, ExternalStorageRead };

class Permissions {
public:
    static bool request(Permission p);
    static int requestCount() { return state().count; }

private:
    struct State {
        int count = 0;
    };
    static State& state() { return PlatformContext::currentState<State>(); }
};

}  // namespace platform
