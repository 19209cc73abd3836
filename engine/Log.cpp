/*
 * Sets up one colour logger on standard error and applies the level, which later calls may change.
 */
#include "engine/Log.h"

#include <stdexcept>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "engine/Time.h"

namespace eng {

void setupLogging(const std::string& level) {
    const auto lvl = spdlog::level::from_str(level);
    // from_str also answers off for names it doesn't know, so off counts only when spelled out.
    if (lvl == spdlog::level::off && level != "off") throw std::invalid_argument("unknown log level '" + level + "'");
    static bool made = false;
    if (!made) {
        auto logger = spdlog::stderr_color_mt("glimmora");
        logger->set_pattern("%^%L%$ %v");
        spdlog::set_default_logger(logger);
        made = true;
    }
    spdlog::set_level(lvl);
}

}  // namespace eng
