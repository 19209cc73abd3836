#pragma once
// Storage permission requests. On the desktop the app may always read and write the folders it
// uses, so every request is granted at once (and logged).

#include <string>

namespace platform {

enum class Permission { ExternalStorageWrite, ExternalStorageRead };

class Permissions {
public:
    static bool request(Permission p);
    static int requestCount() { return count_; }

private:
    static inline int count_ = 0;
};

}  // namespace platform
