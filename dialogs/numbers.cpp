/*
 * Converts between doubles and the decimal text of dialog edits: FormatNumber rounds, then writes
 * the integer part and each decimal digit in turn, while ParseNumber reads digits, a decimal mark
 * and a minus sign.
 */
#include "dialogs/numbers.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

PString FormatNumber(double value, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 255) decimals = 255;  // the text holds 255 characters
    // Half a unit of the last decimal is added before truncating, so 1.236 with 2 decimals becomes
    // 1.241 and prints as 1.24.
    const double x = value + 0.5 * std::pow(0.1, decimals);
    // Out-of-range values print as the nearest representable integer part
    // rather than overflowing the conversion.
    double whole = std::trunc(x);
    if (!(whole == whole)) whole = 0.0;
    if (whole > 9.0e18) whole = 9.0e18;
    if (whole < -9.0e18) whole = -9.0e18;
    const int64_t i = static_cast<int64_t>(whole);

    char text[32];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(i));
    PString out = MakePString(text);
    if (decimals == 0) return out;
    // A negative value that truncates to 0 would lose its sign: -0.4 with one decimal gives x =
    // -0.35 and i = 0, so "-0" is written and the digits make "-0.3".
    if (i == 0 && x < 0.0) out = MakePString("-0");
    AppendPString(&out, MakePString("."));
    double f = std::fabs(x - static_cast<double>(i));
    if (!(f < 1.0)) f = 0.0;
    for (int n = 0; n < decimals; ++n) {
        f *= 10.0;
        int digit = static_cast<int>(f);
        if (digit > 9) digit = 9;
        const char c[2] = {static_cast<char>('0' + digit), '\0'};
        AppendPString(&out, MakePString(c));
        f -= digit;
    }
    return out;
}

double ParseNumber(const char* text) {
    double result = 0.0, scale = 1.0, sign = 1.0;
    for (int n = 0; n < 255 && text[n] != '\0'; ++n) {
        const char c = text[n];
        if (c == '-') sign = -1.0;
        if (c >= '0' && c <= '9') {
            const int d = c - '0';
            if (scale == 1.0) result = result * 10.0 + d;
            else result += d * scale;
        }
        // A decimal mark starts the place value at 0.1, and after that every character, digit or
        // not, moves it one place down: "1.25" adds 2 x 0.1, then 5 x 0.01.
        if (c == '.' || c == ',' || scale != 1.0) scale *= 0.1;
    }
    return result * sign;
}
