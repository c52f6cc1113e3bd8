// 16-bit text routines: length, case-blind comparison and UTF-8 widening. Narrow text is
// UTF-8; wide text is UTF-16 in char16_t.
#pragma once

#include <cstddef>
#include <cstdint>

// Characters before the terminator; 0 for null.
size_t U16Len(const char16_t* s);
// Compares ignoring the case of ASCII and Latin-1 letters; <0, 0 or >0.
int U16CaseCmp(const char16_t* a, const char16_t* b);
// Decodes one UTF-8 character of at most `avail` bytes into *cp; answers the bytes used
// (1 with U+FFFD for an invalid sequence), 0 at a terminator or when avail is 0.
size_t U8Decode(const char* s, size_t avail, uint32_t* cp);
// UTF-16 units that the UTF-8 text of `bytes` bytes widens to.
size_t U8WidenedLength(const char* s, size_t bytes);
// Widens the UTF-8 text of `bytes` bytes into at most `cap` units (a character whose units
// do not all fit is left out); no terminator. Answers the units written.
size_t U8Widen(char16_t* out, size_t cap, const char* s, size_t bytes);
