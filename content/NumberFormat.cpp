/*
 * Turns numbers into display text with fmt, which writes a point here, and then swaps that point
 * for the separator held in decimal_.
 */
#include "content/NumberFormat.h"

#include <cmath>
#include <locale>

#include <fmt/format.h>

std::string NumberFormat::withSeparator(std::string s) {
    if (decimal_ != '.')
        for (char& c : s)
            if (c == '.') c = decimal_;
    return s;
}

std::string NumberFormat::percent1(double fraction) { return withSeparator(fmt::format("{:.1f} %", fraction * 100.0)); }

std::string NumberFormat::twoDigitsTwoDecimals(double value) { return withSeparator(fmt::format("{:05.2f}", value)); }

std::string NumberFormat::fixed2(double value) { return withSeparator(fmt::format("{:.2f}", value)); }

std::string NumberFormat::minutesSeconds(double seconds) {
    // Negative and NaN inputs fail the comparison and give "0:00"; fractions are cut, so 59.9
    // gives "0:59".
    const long long total = seconds > 0 ? static_cast<long long>(std::floor(seconds)) : 0;
    return fmt::format("{}:{:02}", total / 60, total % 60);
}

std::string NumberFormat::twoDigits(long long value) { return fmt::format("{:02}", value); }

void NumberFormat::useDeviceFormat() {
    try {
        const std::locale device("");
        decimal_ = std::use_facet<std::numpunct<char>>(device).decimal_point();
    } catch (const std::exception&) {
        decimal_ = '.';
    }
}
