#pragma once

namespace velmo {

// Unicode White_Space, which includes the line and paragraph separators; every such character
// lies in the Basic Multilingual Plane.
constexpr bool isUnicodeWhiteSpace(char32_t c)
{
    switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

// The line terminators of Unicode: LF, VT, FF, CR, NEL and the line and paragraph separators.
constexpr bool isUnicodeLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace velmo
