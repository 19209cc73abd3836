#pragma once
// Reading a drawn editor frame: the pixels of one colour inside an object's drawn rectangle, and
// the frame kept as a PNG for a person to look at when a check on it failed.

#include <algorithm>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/render/PngFile.h"
#include "engine/ui/RectTransform.h"
#include "ui/UiTestSupport.h"

namespace editortest {

// Pixels of the frame inside the object's drawn rectangle within `tolerance` of the colour.
inline int pixelsOf(const uitest::Frame& f, const eng::GameObject& object, eng::Color colour, int tolerance) {
    const auto c = eng::RectTransform::of(&object)->worldCorners();
    const int x0 = std::max(0, static_cast<int>(c[0].x)), x1 = std::min(f.width - 1, static_cast<int>(c[2].x));
    const int y0 = std::max(0, static_cast<int>(c[0].y)), y1 = std::min(f.height - 1, static_cast<int>(c[2].y));
    const int want[3] = {static_cast<int>(colour.r * 255 + 0.5f), static_cast<int>(colour.g * 255 + 0.5f),
                         static_cast<int>(colour.b * 255 + 0.5f)};
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const uitest::Rgba p = f.at(x, y);
            bool same = true;
            for (int k = 0; k < 3; ++k) same = same && std::abs(p[k] - want[k]) <= tolerance;
            n += same ? 1 : 0;
        }
    return n;
}

// Keeps the frame as a PNG in the temporary folder and fails, naming the file.
inline void keepFrame(const uitest::Frame& f, const std::string& name) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
    eng::PngFile::write(file, f.width, f.height, f.px);
    ADD_FAILURE() << "this frame is in " << file;
}

}  // namespace editortest
