#pragma once
// Logging with levels on standard error (spdlog). Levels: trace, debug, info, warn, error, off.

#include <string>

namespace eng {

// Throws std::invalid_argument for an unknown level name.
void setupLogging(const std::string& level);

}  // namespace eng
