// The number formats the app shows and the names it accepts for local files.

#include <gtest/gtest.h>

#include "content/NumberFormat.h"
#include "content/SafePath.h"

namespace {

// Checks pure functions by exact result, with no server or engine: how numbers are rounded and
// padded for display, and which address endings may become local file names.
TEST(NumberFormatTest, FormatsAsShown) {
    EXPECT_EQ(NumberFormat::percent1(0), "0.0 %");
    EXPECT_EQ(NumberFormat::percent1(0.5), "50.0 %");
    // The input is a fraction: 0.12345 becomes 12.345, shown with one decimal.
    EXPECT_EQ(NumberFormat::percent1(0.12345), "12.3 %");
    EXPECT_EQ(NumberFormat::percent1(1), "100.0 %");
    EXPECT_EQ(NumberFormat::twoDigitsTwoDecimals(5.5), "05.50");
    // Two digits are a minimum, not a limit.
    EXPECT_EQ(NumberFormat::twoDigitsTwoDecimals(123.456), "123.46");
    EXPECT_EQ(NumberFormat::fixed2(5.5), "5.50");
    EXPECT_EQ(NumberFormat::minutesSeconds(0), "0:00");
    // 125.9 seconds is 2 minutes and 5.9 seconds; the fraction is dropped, not rounded.
    EXPECT_EQ(NumberFormat::minutesSeconds(125.9), "2:05");
    EXPECT_EQ(NumberFormat::twoDigits(7), "07");
    NumberFormat::setDecimalSeparator(',');
    EXPECT_EQ(NumberFormat::percent1(0.5), "50,0 %");
    EXPECT_EQ(NumberFormat::fixed2(5.5), "5,50");
    // The separator is shared state, so it is put back for later tests.
    NumberFormat::setDecimalSeparator('.');
}

TEST(SafePathTest, AcceptsOnlyOnePlainSegment) {
    EXPECT_EQ(SafePath::lastSegment("http://h/images/home_contents/cake.png"), "cake.png");
    EXPECT_EQ(SafePath::lastSegment("http://h/a/b.png?v=2#x"), "b.png");
    EXPECT_EQ(SafePath::lastSegment("http://h/a/"), "");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) EXPECT_FALSE(SafePath::isSafeSegment(bad)) << bad;
    // The explicit length keeps the zero byte; a plain literal would end at "a".
    EXPECT_FALSE(SafePath::isSafeSegment(std::string("a\0b", 3)));
    // Dots count only as a whole name, and percent escapes are not decoded.
    for (const char* good : {"cake.png", "..cake", "a..b", "[Birthday] 1.zip", "%2e%2e"})
        EXPECT_TRUE(SafePath::isSafeSegment(good)) << good;
    EXPECT_EQ(SafePath::cacheFileFor("/root/00TestData/", "http://h/x/.."), std::nullopt);
    EXPECT_EQ(SafePath::cacheFileFor("/root/00TestData/", "http://h/x/y.png"), "/root/00TestData/y.png");
}

}  // namespace
