// Facade table APIString: the entry bodies.
#include "Engine/GameLogic/GLAPIString.h"

// Implements the string calls that game code makes through a table of function pointers. Null
// arguments are caught here and get a neutral answer, so the library and manager calls behind
// never see them. Formatted text is built in a scratch block and reaches the caller's buffer once
// its length is known to fit. The variadic formatting entries open an argument list and share
// their work with the matching list-taking forms. Format checking tries literal conversions first
// and special characters second, while raw text lookup splits a handle into its bit fields and
// asks the package or audio manager.
#define VK_API_SERVICE String
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BaseUtils/BUCrc.h"
#include "Engine/Audio/ADAudioMgr.h"
#include "Engine/GameLogic/GLAPIScratch.h"
#include "Engine/Hud/HUDTxtMgrBC.h"
#include "Engine/Package/PKPackage.h"
#include "Engine/Package/PKPackageMgr.h"

namespace {

constexpr uint32_t kScratchUnits = kGLAPIFormatScratchBytes / sizeof(char16_t);

uint32_t WLen(const char16_t* s) {
    uint32_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// The fit rule of the formatting entries: n units and a terminator into capacity units, else
// 0 and the destination unchanged.
uint32_t CopyOut(char16_t* destination, uint32_t capacity, const char16_t* text, uint32_t n) {
    // The first test keeps n inside the scratch block with room for a terminator, and the 64-bit
    // sum cannot wrap. With n = 5, capacity 6 passes and answers 6, while capacity 5 answers 0. An
    // empty text that fits answers 1, which tells it apart from a failure.
    if (n >= kScratchUnits || uint64_t(n) + 1 > capacity) return 0;
    std::memcpy(destination, text, n * sizeof(char16_t));
    destination[n] = 0;
    return n + 1;
}

// Shared body of the four handle-based entries. The formatter consumes args, so a caller must not
// read from the list again afterwards, only end it.
uint32_t FormatLocalised(char16_t* destination, uint32_t capacity, StringHandle h, bool wide, va_list args) {
    if (destination == nullptr) return 0;
    GLAPIScratch scratch(kGLAPIFormatScratchBytes);
    char16_t* text = scratch.As<char16_t>();
    if (text == nullptr) return 0;
    text[0] = 0;
    // The flag is passed inverted: the FormatString pair sends true here and the FormatWString
    // pair sends false.
    const uint32_t n = GetHUDTxtMgr().FormatTextID(text, h, 0, !wide, false, args, nullptr);
    return CopyOut(destination, capacity, text, n);
}

// Counterpart of FormatLocalised for a format given directly as narrow text. The result is still
// char16_t and goes through the same fit rule.
uint32_t FormatNarrow(char16_t* destination, uint32_t capacity, const char* format, va_list args) {
    if (destination == nullptr || format == nullptr) return 0;
    GLAPIScratch scratch(kGLAPIFormatScratchBytes);
    char16_t* text = scratch.As<char16_t>();
    if (text == nullptr) return 0;
    text[0] = 0;
    const uint32_t n = GetHUDTxtMgr().FormatStrings(text, format, args);
    return CopyOut(destination, capacity, text, n);
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Mismatch still lets CheckStringFormat try the second pass; Match and Fail settle the answer.
enum class Pass { Match, Mismatch, Fail };

// First pass of the format check: the text's conversions against the format's. Fail: the
// text ended inside a strict comparison (the check's answer is false at once).
Pass ConversionsMatch(const char16_t* text, const char16_t* format, bool strict) {
    uint32_t ti = 0;
    uint32_t fi = 0;
    while (text[ti] != 0) {
        if (text[ti] != u'%') {
            ++ti;
            continue;
        }
        // A doubled percent sign is literal text, so it takes no conversion from the format.
        if (text[ti + 1] == u'%') {
            ti += 2;
            continue;
        }
        // The format is expected to be a plain run of conversions such as "%d%s", so each one must
        // start right where the previous one ended.
        if (format[fi] != u'%') break;
        ++ti;
        ++fi;
        if (strict) {
            // Strict mode compares every character up to the format's next percent sign, so "%3d"
            // in the text does not match "%d".
            while (format[fi] != 0 && format[fi] != u'%') {
                if (text[ti] == 0) return Pass::Fail;
                if (text[ti] != format[fi]) return Pass::Mismatch;
                ++ti;
                ++fi;
            }
        } else {
            while (text[ti] != 0 && !IsLetter(text[ti])) ++ti;
            while (format[fi] != 0 && !IsLetter(format[fi])) ++fi;
            // Loose mode compares the first letter after each percent sign, so flags, width and
            // precision are ignored: "%3d" matches "%d". A length letter still counts, so "%ld"
            // does not.
            if (text[ti] == 0 || format[fi] == 0 || text[ti] != format[fi]) return Pass::Mismatch;
            ++ti;
            ++fi;
        }
    }
    return format[fi] == 0 ? Pass::Match : Pass::Mismatch;
}

// Second pass: the text holds the special characters of the format's conversions, in order.
bool SpecialsMatch(const char16_t* text, const char16_t* format, bool strict) {
    uint32_t codes[10];
    uint32_t count = 0;
    HUDTxtMgrBC::ConvertToSpecialCaracters(format, count, codes, 10);
    // Without any conversion codes[0] was never filled, so this must return before the search
    // below reads it.
    if (count == 0) return false;
    // The reported count may exceed the array, and the loop below indexes by it. Codes past the
    // tenth are not compared.
    if (count > 10) count = 10;
    uint32_t ti = 0;
    while (text[ti] != 0 && text[ti] != codes[0]) ++ti;
    if (text[ti] == 0) return false;
    ++ti;
    for (uint32_t k = 1; k < count; ++k) {
        // After the first code, strict mode wants the rest directly adjacent, while loose mode
        // skips text between them. For codes A, B the text "xAyB" passes loosely and fails
        // strictly; "xAB" passes both.
        if (strict) {
            if (text[ti] != codes[k]) return false;
        } else {
            while (text[ti] != 0 && text[ti] != codes[k]) ++ti;
            if (text[ti] == 0) return false;
        }
        ++ti;
    }
    return true;
}

// The raw text of a string handle: a package's string or a streaming string; null when none.
const char16_t* RawString(StringHandle h) {
    // Bits 20 and up hold the package number, bits 16-19 the group passed to the package, and the
    // low 16 bits the index. 0x00320007 is package 3, group 2, index 7. With package number 0 the
    // handle means streaming text, and bits 16-19 are dropped.
    if (h > 0xFFFFFu) {
        if (gpPackageMgrPtr == nullptr) return nullptr;
        const PKPackage* pkg = gpPackageMgrPtr->GetPackage(h >> 20);
        return pkg != nullptr ? pkg->GetLocalizedString((h >> 16) & 0xFu, h & 0xFFFFu, 0) : nullptr;
    }
    return gpAudioMgrPtr != nullptr ? gpAudioMgrPtr->GetStreamingLocalizedString(h & 0xFFFFu, 0) : nullptr;
}

}  // namespace

// The caller must provide room for the whole source and its terminator. The destination is
// returned even when nothing was copied.
char* GLAPIString::StrCpy(char* destination, const char* source) {
    if (destination != nullptr && source != nullptr) std::strcpy(destination, source);
    return destination;
}

char* GLAPIString::StrnCpy(char* destination, const char* source, uint32_t n) {
    // The library call zero-fills up to n, but writes no terminator when the source has n or more
    // characters.
    if (destination != nullptr && source != nullptr) std::strncpy(destination, source, n);
    return destination;
}

int32_t GLAPIString::StrCmp(const char* a, const char* b) {
    // A null argument answers 0, the same as equal strings, so callers that care must test for
    // null themselves.
    return a != nullptr && b != nullptr ? std::strcmp(a, b) : 0;
}

uint32_t GLAPIString::StrLen(const char* text) { return text != nullptr ? uint32_t(std::strlen(text)) : 0u; }

// As the engine always had it: StrUpper maps through tolower, StrLower through toupper.
void GLAPIString::StrUpper(char* text) {
    if (text == nullptr) return;
    // The cast matters because the library function is undefined for negative values, which a
    // signed char above 127 would give.
    for (; *text != 0; ++text) *text = char(std::tolower(static_cast<unsigned char>(*text)));
}

void GLAPIString::StrLower(char* text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) *text = char(std::toupper(static_cast<unsigned char>(*text)));
}

char16_t* GLAPIString::WStrCpy(char16_t* destination, const char16_t* source) {
    if (destination == nullptr || source == nullptr) return destination;
    uint32_t i = 0;
    // Testing after the copy carries the terminator across too.
    do {
        destination[i] = source[i];
    } while (source[i++] != 0);
    return destination;
}

char16_t* GLAPIString::WStrnCpy(char16_t* destination, const char16_t* source, uint32_t n) {
    if (destination == nullptr || source == nullptr) return destination;
    uint32_t i = 0;
    for (; i < n && source[i] != 0; ++i) destination[i] = source[i];
    // Pads like strncpy: "ab" with n = 4 gives a, b, 0, 0, while n = 2 leaves no terminator.
    for (; i < n; ++i) destination[i] = 0;
    return destination;
}

int32_t GLAPIString::WStrCmp(const char16_t* a, const char16_t* b) {
    if (a == nullptr || b == nullptr) return 0;
    uint32_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) ++i;
    // The loop stops at the first difference or at a's end. The terminator is the lowest value, so
    // a prefix sorts first: "ab" against "abc" gives -1.
    return a[i] < b[i] ? -1 : a[i] > b[i] ? 1 : 0;
}

uint32_t GLAPIString::WStrLen(const char16_t* text) { return text != nullptr ? WLen(text) : 0u; }

// Latin-1 letters: a-z and U+00E0-U+00FD except U+00F7.
void GLAPIString::WStrUpper(char16_t* text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) {
        const char16_t c = *text;
        // Upper and lower case lie 32 apart in both ranges, so 233 becomes 201. 247 is the
        // division sign, which would otherwise turn into the multiplication sign at 215.
        if ((c >= 97 && c <= 122) || (c >= 224 && c <= 253 && c != 247)) *text = char16_t(c - 32);
    }
}

// Latin-1 letters: A-Z and U+00C0-U+00DD except U+00D7.
void GLAPIString::WStrLower(char16_t* text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) {
        const char16_t c = *text;
        if ((c >= 65 && c <= 90) || (c >= 192 && c <= 221 && c != 215)) *text = char16_t(c + 32);
    }
}

// Text without a leading number also answers 0, so the result does not tell it from null or a real
// zero.
int32_t GLAPIString::AtoI(const char* text) { return text != nullptr ? std::atoi(text) : 0; }

float GLAPIString::AtoF(const char* text) { return text != nullptr ? float(std::atof(text)) : 0.0f; }

int32_t GLAPIString::SPrintF(char* destination, const char* format, ...) {
    if (destination == nullptr || format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    const int32_t n = VSPrintF(destination, format, args);
    va_end(args);
    return n;
}

int32_t GLAPIString::VSPrintF(char* destination, const char* format, va_list args) {
    if (destination == nullptr || format == nullptr) return 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The destination must be large enough for the result, as no capacity is passed. The answer
    // counts characters without the terminator and is negative on an output error.
    return std::vsprintf(destination, format, args);
#pragma GCC diagnostic pop
}

uint32_t GLAPIString::FormatString(char16_t* destination, uint32_t capacity, StringHandle h, ...) {
    va_list args;
    va_start(args, h);
    const uint32_t n = FormatLocalised(destination, capacity, h, false, args);
    va_end(args);
    return n;
}

uint32_t GLAPIString::VFormatString(char16_t* destination, uint32_t capacity, StringHandle h, va_list args) {
    return FormatLocalised(destination, capacity, h, false, args);
}

uint32_t GLAPIString::FormatWString(char16_t* destination, uint32_t capacity, StringHandle h, ...) {
    va_list args;
    va_start(args, h);
    const uint32_t n = FormatLocalised(destination, capacity, h, true, args);
    va_end(args);
    return n;
}

uint32_t GLAPIString::VFormatWString(char16_t* destination, uint32_t capacity, StringHandle h, va_list args) {
    return FormatLocalised(destination, capacity, h, true, args);
}

uint32_t GLAPIString::FormatCharString(char16_t* destination, uint32_t capacity, const char* format, ...) {
    if (destination == nullptr || format == nullptr) return 0;
    va_list args;
    va_start(args, format);
    const uint32_t n = FormatNarrow(destination, capacity, format, args);
    va_end(args);
    return n;
}

uint32_t GLAPIString::VFormatCharString(char16_t* destination, uint32_t capacity, const char* format,
                                        va_list args) {
    return FormatNarrow(destination, capacity, format, args);
}

void GLAPIString::WideStringToUTF8(char* destination, uint32_t capacity, const char16_t* text) {
    if (destination == nullptr || text == nullptr || capacity == 0) return;
    uint32_t w = 0;
    for (uint32_t i = 0; text[i] != 0; ++i) {
        const uint32_t c = text[i];
        // These private-use units are dropped before the room test, so they take no space in the
        // output.
        if (c >= 0xE000 && c <= 0xE00E) continue;
        // Reserves three bytes for the longest encoding plus the terminator, whatever the unit
        // needs, so a character is never cut. Capacity 4 therefore holds one character even in
        // plain ASCII, and capacities 1 to 3 give an empty string.
        if (w + 4 > capacity) break;
        if (c < 0x80) {
            destination[w++] = char(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 and 6 bits: 0xE9 becomes C3 A9.
            destination[w++] = char(0xC0 | (c >> 6));
            destination[w++] = char(0x80 | (c & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            destination[w++] = char(0xE0 | (c >> 12));
            destination[w++] = char(0x80 | ((c >> 6) & 0x3F));
            destination[w++] = char(0x80 | (c & 0x3F));
        }
    }
    destination[w] = 0;
}

bool GLAPIString::CheckStringFormat(const char16_t* text, const char16_t* format, bool strict) {
    if (text == nullptr || format == nullptr) return false;
    const Pass first = ConversionsMatch(text, format, strict);
    // The special-character pass runs only after a Mismatch, which covers texts whose conversions
    // were already replaced by special codes.
    if (first != Pass::Mismatch) return first == Pass::Match;
    return SpecialsMatch(text, format, strict);
}

uint32_t GLAPIString::GenerateCRC(const char* text) { return text != nullptr ? BUCRCGenerate(text) : 0u; }

uint32_t GLAPIUnformattedCopy(char16_t* destination, uint32_t capacity, const char16_t* raw) {
    if (destination == nullptr) return 0;
    if (raw == nullptr) {
        if (capacity > 0) destination[0] = 0;
        return 0;
    }
    const uint32_t n = WLen(raw);
    // One unit stricter than CopyOut: a text of 5 units needs capacity 7, not 6.
    if (uint64_t(n) + 1 >= capacity) return 0;
    std::memcpy(destination, raw, (n + 1) * sizeof(char16_t));
    return n + 1;
}

uint32_t GLAPIString::GetUnformattedWString(char16_t* destination, uint32_t capacity, StringHandle h) {
    if (destination == nullptr) return 0;
    // An answer of 0 has two outcomes: a handle without text empties the destination if it has
    // capacity, while a text that is too long leaves it unchanged.
    return GLAPIUnformattedCopy(destination, capacity, RawString(h));
}
