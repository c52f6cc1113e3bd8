// 16-bit text routines.
#include "Engine/Hud/HUDText16.h"

#include <cstring>

// Measures and compares UTF-16 text and converts UTF-8 to it. Both widening functions walk the
// bytes through U8Decode and stop when it answers 0, so a terminator inside the given length ends
// them early. U8WidenedLength and U8Widen count alike, one unit up to U+FFFF and two above, so the
// first gives the capacity the second needs.
size_t U16Len(const char16_t* s) {
    if (!s) return 0;
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

static char16_t FoldCase(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    // 0xC9 becomes 0xE9; 0xD7 is the multiplication sign and has no other case.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
    return c;
}

int U16CaseCmp(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        const char16_t x = FoldCase(*a), y = FoldCase(*b);
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

size_t U8Decode(const char* s, size_t avail, uint32_t* cp) {
    if (!avail || !s[0]) return 0;
    const auto* u = reinterpret_cast<const unsigned char*>(s);
    const unsigned char c = u[0];
    size_t len;
    uint32_t v, min;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, v = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, v = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, v = c & 0x07, min = 0x10000;
    } else {
        *cp = 0xFFFD;
        return 1;
    }
    // Checked before the following bytes are read.
    if (len > avail) {
        *cp = 0xFFFD;
        return 1;
    }
    for (size_t i = 1; i < len; ++i) {
        if ((u[i] & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (u[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past the Unicode range become U+FFFD but still use up
    // all len bytes: C0 80 gives 0, below min 0x80.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 0xFFFD;
    *cp = v;
    return len;
}

size_t U8WidenedLength(const char* s, size_t bytes) {
    size_t n = 0, i = 0;
    uint32_t cp;
    while (size_t k = U8Decode(s + i, bytes - i, &cp)) {
        i += k;
        n += cp > 0xFFFF ? 2 : 1;
    }
    return n;
}

size_t U8Widen(char16_t* out, size_t cap, const char* s, size_t bytes) {
    size_t n = 0, i = 0;
    uint32_t cp;
    while (size_t k = U8Decode(s + i, bytes - i, &cp)) {
        i += k;
        if (cp > 0xFFFF) {
            if (n + 2 > cap) break;
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 and gives the pair D83D DE00.
            out[n++] = char16_t(0xD800 + (cp >> 10));
            out[n++] = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            if (n + 1 > cap) break;
            out[n++] = char16_t(cp);
        }
    }
    return n;
}
