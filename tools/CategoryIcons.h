#pragma once
// The sample site's category icons: a disc in the category's colour with a white picture that
// names it at a glance (a cake for birthdays, a heart for anniversaries, two rings for weddings,
// a star for any other category), on a transparent ground.

#include <string>

#include "platform/ImageCodec.h"

namespace tools {

platform::Image drawCategoryIcon(const std::string& category, int r, int g, int b, int size);

}  // namespace tools
