#pragma once
// The number formats the app shows, in the device's number format (its decimal separator):
// "{0:P1}" percentages, "00.00", "f2", "0:00" times and "00" two-digit numbers.

#include <string>

class NumberFormat {
public:
    // 0.5 -> "50.0 %": a fraction as a percentage with one decimal.
    static std::string percent1(double fraction);
    // 5.5 -> "05.50": at least two integer digits, two decimals.
    static std::string twoDigitsTwoDecimals(double value);
    // 5.5 -> "5.50".
    static std::string fixed2(double value);
    // 125 s -> "2:05": whole minutes and two-digit seconds.
    static std::string minutesSeconds(double seconds);
    // 7 -> "07".
    static std::string twoDigits(long long value);

    static void setDecimalSeparator(char c) { decimal_ = c; }
    static char decimalSeparator() { return decimal_; }
    // Takes the separator from the user's locale (LC_ALL, LC_NUMERIC, LANG), '.' when it has none or
    // it is not installed. The process's global and C locales are left as they are.
    static void useDeviceFormat();

private:
    static std::string withSeparator(std::string s);
    static inline char decimal_ = '.';
};
