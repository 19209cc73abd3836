// The recorder's colour converter: known colours land on their BT.601 limited-range values (the
// ones a player turns back into the same colours), chroma is the mean of each 2 × 2 block, and
// the picture comes out the same whatever the number of bands, whether the caller's thread takes
// a band, and whichever way up its rows are stored.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/YuvConverter.h"

namespace {

struct Planes {
    int width, height;
    std::vector<std::uint8_t> y, u, v;
    Planes(int w, int h) : width(w), height(h), y(w * h), u(w * h / 4), v(w * h / 4) {}
    platform::YuvPlanes out() { return {y.data(), u.data(), v.data(), width, width / 2, width / 2}; }
};

TEST(YuvConverter, KnownColoursLandOnTheirLimitedRangeValues) {
    struct Case {
        const char* name;
        std::uint8_t r, g, b;
        int y, u, v;
    };
    // Reference values of BT.601 limited range (Y 16–235, U and V 16–240).
    const Case cases[] = {
        {"black", 0, 0, 0, 16, 128, 128},      {"white", 255, 255, 255, 235, 128, 128},
        {"red", 255, 0, 0, 81, 90, 240},       {"green", 0, 255, 0, 145, 54, 34},
        {"blue", 0, 0, 255, 41, 240, 110},     {"grey", 128, 128, 128, 126, 128, 128},
        {"orange", 255, 128, 0, 146, 53, 193},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> rgba;
        for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {c.r, c.g, c.b, 255});
        Planes p(4, 4);
        platform::YuvConverter(1).convert(rgba.data(), 16, 4, 4, p.out());
        EXPECT_NEAR(p.y[5], c.y, 1) << c.name;
        EXPECT_NEAR(p.u[3], c.u, 1) << c.name;
        EXPECT_NEAR(p.v[3], c.v, 1) << c.name;
    }
    // A 2 × 2 block of black and white: full luma contrast, grey chroma (the block's mean).
    const std::vector<std::uint8_t> checker{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    Planes p(2, 2);
    platform::YuvConverter(1).convert(checker.data(), 8, 2, 2, p.out());
    EXPECT_EQ(p.y, (std::vector<std::uint8_t>{16, 235, 235, 16}));
    EXPECT_NEAR(p.u[0], 128, 1);
    EXPECT_NEAR(p.v[0], 128, 1);
}

TEST(YuvConverter, BandsAndBottomUpRowsGiveTheSamePicture) {
    const int w = 64, h = 38;  // a number of row pairs that does not divide into the bands
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4), flipped(rgba.size());
    std::uint32_t state = 7;
    for (auto& byte : rgba) byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(rgba.begin() + static_cast<std::ptrdiff_t>(y * row), row,
                    flipped.begin() + static_cast<std::ptrdiff_t>((h - 1 - y) * row));
    Planes one(w, h), four(w, h), upward(w, h), started(w, h), startedAlone(w, h);
    platform::YuvConverter(1).convert(rgba.data(), static_cast<std::ptrdiff_t>(row), w, h, one.out());
    platform::YuvConverter converter(4);
    for (int repeat = 0; repeat < 3; ++repeat)  // the same threads for picture after picture
        converter.convert(rgba.data(), static_cast<std::ptrdiff_t>(row), w, h, four.out());
    // Converted by its threads alone while the caller does something else, and with no threads.
    converter.start(rgba.data(), static_cast<std::ptrdiff_t>(row), w, h, started.out());
    converter.wait();
    platform::YuvConverter alone(1);
    alone.start(rgba.data(), static_cast<std::ptrdiff_t>(row), w, h, startedAlone.out());
    alone.wait();
    // The bottom-up copy read from its last row upward is the same picture.
    converter.convert(flipped.data() + (h - 1) * row, -static_cast<std::ptrdiff_t>(row), w, h, upward.out());
    for (const Planes* p : {&four, &upward, &started, &startedAlone}) {
        EXPECT_EQ(p->y, one.y);
        EXPECT_EQ(p->u, one.u);
        EXPECT_EQ(p->v, one.v);
    }
}

}  // namespace
