#pragma once

// The value of a hexadecimal digit ("0" to "9", "a" to "f", "A" to "F"), or -1 for any other
// character. The map's character references, the numbers in its attribute values and the
// registry's escapes all read their digits through it.
constexpr int hexDigitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}
