// Text manager: conversions, tags and visible counts.
#include "Engine/Hud/HUDTxtMgrBC.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Engine/Hud/HUDText16.h"
#include "Engine/Resources/RZResource.h"
#include "Engine/Resources/RZResourceMgrBC.h"

// Turns string handles, format codes and named tags into displayable UTF-16 text and stores it in
// text records. FormatTextID fetches a string through the callbacks given to SetStringSources,
// locStringPrintf expands its conversions into mWork, and ReplaceTagInString writes the result
// with tags filled in to the caller's buffer. SetTextInfo runs this chain and lets ReplaceString
// copy the outcome into the record's own heap buffer. The work buffers are members shared by all
// calls, so a result left in one lasts only until the next call that uses it.
uint32_t HUDTxtMgrBC::suiDefaultStyleId = 0xFFFFFFFFu;

HUDTxtMgrBC::HUDTxtMgrBC() {
    std::memset(mTagNames, 0, sizeof(mTagNames));
    std::memset(mTagValues, 0, sizeof(mTagValues));
}

// Built on the first call and not deleted here, so the reference stays usable while other static
// objects are being destroyed.
HUDTxtMgrBC& GetHUDTxtMgr() {
    static HUDTxtMgrBC* mgr = new HUDTxtMgrBC();
    return *mgr;
}

// The context is handed back unchanged as the first argument of both callbacks. A null source is
// allowed: its handles then yield no text.
void HUDTxtMgrBC::SetStringSources(HUDStringSource packages, HUDStringSource streamed, void* ctx) {
    mPackages = packages;
    mStreamed = streamed;
    mSourceCtx = ctx;
}

// Codes that take a parameter character after them.
static bool HasParam(char16_t c) {
    return c == kHUDTxt_FloatWP || c == kHUDTxt_IntZero || c == kHUDTxt_IntPad || c == kHUDTxt_FloatZero;
}

// Both tests rely on the numeric order of the codes, so a code added inside either range is taken
// as a conversion.
static bool IsConversion(char16_t c) {
    return (c >= kHUDTxt_Char && c <= kHUDTxt_NarrowString) || (c >= kHUDTxt_IntZero && c <= kHUDTxt_SubString);
}

// Appends "%[0][W][.P]f" or "%[0][W]d" to a narrow format.
static void BuildFormat(char* fmt, bool zero, uint32_t width, uint32_t precision, char letter) {
    // A width or precision of 0 or above 255 is left out. Zero padding, width 5, precision 2 and
    // 'f' give "%05.2f"; the longest result has 10 characters and fits the callers' 32.
    char* p = fmt;
    *p++ = '%';
    if (zero) *p++ = '0';
    if (width >= 1 && width <= 255) p += std::snprintf(p, 8, "%u", width);
    if (precision >= 1 && precision <= 255) p += std::snprintf(p, 8, ".%u", precision);
    *p++ = letter;
    *p = 0;
}

// Returns the length reached, which may pass the limit when a text was cut. The terminator is
// written only if there is room below the limit, so a caller must compare the count before reading
// the output as a string.
uint32_t HUDTxtMgrBC::locStringPrintf(char16_t* out, uint32_t limit, const char16_t* format, bool narrow, bool withhold,
                                      va_list args, bool* used) {
    va_list ap;
    // Working on a copy leaves the caller's argument list where it was.
    va_copy(ap, args);
    uint32_t n = 0;
    const char16_t* f = format;
    char num[1024];
    // Writes what fits of a text; n counts the whole text so a cut one is seen by the caller.
    auto put = [&](const char16_t* s, uint32_t len) {
        const uint32_t room = n < limit ? limit - n : 0;
        std::memcpy(out + n, s, size_t(len < room ? len : room) * sizeof(char16_t));
        n += len;
    };
    auto putNarrow = [&](const char* s) {
        const uint32_t room = n < limit ? limit - n : 0;
        const size_t len = U8WidenedLength(s, std::strlen(s));
        U8Widen(out + n, room, s, std::strlen(s));
        n += uint32_t(len);
    };
    while (f) {
        const char16_t c = *f;
        if (c == 0) {
            if (n < limit) out[n] = 0;
            break;
        }
        ++f;
        if (!IsConversion(c)) {
            if (n < limit) out[n] = c;
            ++n;
        } else {
            const char16_t param = HasParam(c) ? *f : 0;
            // A code at the very end of the string has no parameter. It then counts as 0, and the
            // terminator is left for the loop to find.
            if (HasParam(c) && *f) ++f;
            bool converted = true;
            switch (c) {
            case kHUDTxt_Char: {
                const int v = va_arg(ap, int);
                uint32_t cp = uint32_t(v) & 0xFFFFu;
                if (narrow) {
                    char bytes[5] = {};
                    // In narrow mode the int holds the bytes of one UTF-8 character, the first
                    // byte lowest in memory; bytes that do not decode end up as a space.
                    std::memcpy(bytes, &v, 4);
                    if (!U8Decode(bytes, 4, &cp)) cp = 0;
                }
                if (cp == 0 || (cp >= 0xE000 && cp <= 0xF8FF)) cp = u' ';
                // One output unit cannot hold a code point above U+FFFF, so the replacement
                // character is written instead.
                if (cp > 0xFFFF) cp = 0xFFFD;
                const char16_t ch = char16_t(cp);
                put(&ch, 1);
                break;
            }
            case kHUDTxt_String:
                // A withheld string does not count as a conversion. If nothing else converts
                // either, SetTextInfo treats the text as plain and keeps its handle.
                if (withhold) {
                    converted = false;
                    break;
                }
                if (narrow) {
                    const char* s = va_arg(ap, const char*);
                    if (!s) s = "ERROR";
                    const size_t bytes = std::strlen(s);
                    const size_t len = U8WidenedLength(s, bytes);
                    // A string that does not fit is left out whole, while kHUDTxt_NarrowString
                    // writes as much as there is room for.
                    if (n + len <= limit) n += uint32_t(U8Widen(out + n, len, s, bytes));
                } else {
                    const char16_t* s = va_arg(ap, const char16_t*);
                    if (!s) s = u"ERROR";
                    const size_t len = U16Len(s);
                    if (n + len <= limit) put(s, uint32_t(len));
                }
                break;
            case kHUDTxt_NarrowString: {
                if (withhold) {
                    converted = false;
                    break;
                }
                const char* s = va_arg(ap, const char*);
                putNarrow(s ? s : "ERROR");
                break;
            }
            case kHUDTxt_Int:
            case kHUDTxt_IntZero:
            case kHUDTxt_IntPad: {
                char fmt[32];
                // The low byte of the parameter is the width: kHUDTxt_IntZero with 5 prints 42 as
                // "00042".
                BuildFormat(fmt, c == kHUDTxt_IntZero, c == kHUDTxt_Int ? 0 : (param & 0xFFu), 0, 'd');
                std::snprintf(num, sizeof(num), fmt, va_arg(ap, int));
                putNarrow(num);
                break;
            }
            case kHUDTxt_Float:
            case kHUDTxt_FloatWP:
            case kHUDTxt_FloatZero: {
                char fmt[32];
                // The parameter holds the width in its high byte and the precision in its low one:
                // 0x0502 with kHUDTxt_FloatZero prints 3.14159 as "03.14".
                if (c == kHUDTxt_Float)
                    BuildFormat(fmt, false, 0, 0, 'f');
                else
                    BuildFormat(fmt, c == kHUDTxt_FloatZero, param >> 8, param & 0xFFu, 'f');
                // The value is rounded to single precision first. Even the largest float, 39
                // digits long, with 255 decimals fits in num.
                std::snprintf(num, sizeof(num), fmt, double(float(va_arg(ap, double))));
                putNarrow(num);
                break;
            }
            case kHUDTxt_SubString: {
                // The handle is read before the withhold test, so the arguments after it stay in
                // step.
                const StringHandle h = va_arg(ap, StringHandle);
                if (withhold) {
                    converted = false;
                    break;
                }
                const char16_t* s = mPackages ? mPackages(mSourceCtx, h, 0) : nullptr;
                if (!s) {
                    converted = false;  // package not loaded: nothing inserted
                    break;
                }
                const size_t len = U16Len(s);
                // The inserted string is copied as it is: conversion codes in it are not expanded,
                // but tags are, since ReplaceTagInString runs over the whole result later.
                if (n + len <= limit) put(s, uint32_t(len));
                break;
            }
            default:
                break;
            }
            if (converted && used) *used = true;
        }
        if (n >= limit) break;
    }
    va_end(ap);
    return n;
}

// out must hold kHUDTxtBufChars characters and must not be mWork, which is the source of the tag
// pass. It is emptied first, so a missing string or an overlong result gives an empty text and 0.
uint32_t HUDTxtMgrBC::FormatTextID(char16_t* out, StringHandle h, uint32_t sub, bool narrow, bool withhold,
                                   va_list args, bool* used) {
    if (used) *used = false;
    out[0] = 0;
    const char16_t* s = nullptr;
    // Handles above 0xFFFFF go to the packages, the others to the streamed source with their low
    // 16 bits: 0x1002A is looked up there as 0x002A.
    if (h > 0xFFFFFu) {
        if (mPackages) s = mPackages(mSourceCtx, h, sub);
    } else if (mStreamed) {
        s = mStreamed(mSourceCtx, h & 0xFFFFu, sub);
    }
    if (!s) return 0;
    const uint32_t count = locStringPrintf(mWork, kHUDTxtBufChars - 1, s, narrow, withhold, args, used);
    if (count >= kHUDTxtBufChars) return 0;
    // The count is passed along because a result of exactly kHUDTxtBufChars - 1 characters has no
    // terminator in mWork.
    ReplaceTagInString(out, mWork, count, used, kHUDTxtBufChars);
    return uint32_t(U16Len(out));
}

// The printf-style way in, with a UTF-8 format and arguments. out must not be mWork2, from which
// the tag pass reads.
uint32_t HUDTxtMgrBC::FormatStrings(char16_t* out, const char* format, va_list args) {
    va_list ap;
    va_copy(ap, args);
    const int r = std::vsnprintf(mNarrow, kHUDTxtBufChars, format, ap);
    va_end(ap);
    out[0] = 0;
    if (r < 0) return 0;
    // The length is measured again because vsnprintf returns the full length even when it had to
    // cut the text.
    const size_t bytes = std::strlen(mNarrow);
    const size_t len = U8Widen(mWork2, kHUDTxtBufChars - 1, mNarrow, bytes);
    mWork2[len] = 0;
    ReplaceTagInString(out, mWork2, 0, nullptr, kHUDTxtBufChars);
    return uint32_t(U16Len(out));
}

// Replaces each tag written as a name between two backslashes. With hp set to 75, "HP \hp\!"
// becomes "HP 75!". Inserted values are not searched for further tags, and output that does not
// fit is cut but still terminated.
void HUDTxtMgrBC::ReplaceTagInString(char16_t* out, const char16_t* src, uint32_t length, bool* used,
                                     uint32_t outCap) {
    if (!outCap) return;
    if (!src) {
        out[0] = 0;
        return;
    }
    if (length == 0) length = uint32_t(U16Len(src));
    uint32_t o = 0;
    const uint32_t last = outCap - 1;  // room for the terminator
    uint32_t i = 0;
    while (i < length && src[i] && o < last) {
        const char16_t c = src[i];
        if (c == u'\\' && i + 1 < length && src[i + 1] != u'\\' && src[i + 1] != 0) {
            // A tag: its name runs to the next backslash.
            uint32_t j = i + 1;
            while (j < length && src[j] && src[j] != u'\\' && j - (i + 1) < kHUDTxtTagChars) ++j;
            const uint32_t nameLen = j - (i + 1);
            // A tag that is not closed, or whose name is too long for the table, ends the copy
            // here.
            if (nameLen >= kHUDTxtTagChars || j >= length || src[j] != u'\\') break;  // drop the rest
            char16_t name[kHUDTxtTagChars];
            std::memcpy(name, src + i + 1, nameLen * sizeof(char16_t));
            name[nameLen] = 0;
            const char16_t* value = nullptr;
            for (uint32_t t = 0; t < muiTagCount; ++t)
                if (U16CaseCmp(mTagNames[t], name) == 0) {
                    value = mTagValues[t];
                    break;
                }
            if (value) {
                if (used) *used = true;
                for (const char16_t* v = value; *v && o < last; ++v) out[o++] = *v;
            } else {
                // An unknown tag is copied unchanged with both its backslashes.
                for (uint32_t k = i; k <= j && o < last; ++k) out[o++] = src[k];
            }
            i = j + 1;
        } else if (c == u'\\' && i + 1 < length && src[i + 1] == u'\\') {
            // Two backslashes: one is written, and the copy resumes after both.
            out[o++] = u'\\';
            i += 2;
        } else {
            out[o++] = c;
            ++i;
        }
    }
    out[o] = 0;
}

static void CopyCut(char16_t* dst, const char16_t* src) {
    uint32_t i = 0;
    for (; src && src[i] && i < kHUDTxtTagChars - 1; ++i) dst[i] = src[i];
    dst[i] = 0;
}

void HUDTxtMgrBC::SetTagValue(const char16_t* name, const char16_t* value) {
    if (!name) return;
    char16_t cut[kHUDTxtTagChars];
    // The name is cut before the search. An overlong name would otherwise miss its own stored
    // entry and take a new one on each call.
    CopyCut(cut, name);
    for (uint32_t t = 0; t < muiTagCount; ++t)
        if (U16CaseCmp(mTagNames[t], cut) == 0) {
            CopyCut(mTagValues[t], value);
            return;
        }
    // A full table refuses new names, while known ones can still be changed above. A null value is
    // stored as empty text, which makes the tag vanish from the output.
    if (muiTagCount >= kHUDTxtMaxTags) return;
    CopyCut(mTagNames[muiTagCount], cut);
    CopyCut(mTagValues[muiTagCount], value);
    ++muiTagCount;
}

// Lists the codes for a printf-style format in order: "%s: %d" gives kHUDTxt_String, kHUDTxt_Int.
// Only a letter directly after the percent sign is known, so "%5d" adds nothing; codes beyond
// maxCodes are dropped.
void HUDTxtMgrBC::ConvertToSpecialCaracters(const char16_t* format, uint32_t& count, uint32_t* codes,
                                            uint32_t maxCodes) {
    count = 0;
    if (!format) return;
    for (const char16_t* p = format; *p; ++p) {
        if (*p != u'%') continue;
        ++p;
        if (*p == u'%') ++p;
        // Stopping here keeps the loop's own step from running past the terminator.
        if (!*p) return;
        uint32_t code = 0;
        switch (*p) {
        case u'c': code = kHUDTxt_Char; break;
        case u'd': code = kHUDTxt_Int; break;
        case u'f': code = kHUDTxt_Float; break;
        case u's': code = kHUDTxt_String; break;
        case u'z': code = kHUDTxt_SubString; break;
        default: break;
        }
        if (code && count < maxCodes) codes[count++] = code;
    }
}

// Spaces, tabs, newlines and codes are not visible, but they do count in length. A
// kHUDTxt_PushColor with its four arguments followed by "Hi !" gives 3 visible characters and a
// length of 9.
uint32_t HUDTxtMgrBC::GetStringNbCharsOut(const char16_t* s, uint32_t* length) {
    if (!s) return 0;
    uint32_t visible = 0, i = 0;
    while (s[i]) {
        const char16_t c = s[i++];
        uint32_t skip = 0;
        switch (c) {
        case kHUDTxt_PushColor: skip = 4; break;
        case kHUDTxt_PushAltColor: skip = 1; break;
        case kHUDTxt_PopColor:
        case kHUDTxt_PopAltColor:
        case kHUDTxt_Char:
        case kHUDTxt_String:
        case kHUDTxt_Int:
        case kHUDTxt_Float:
        case kHUDTxt_FloatWP:
        case kHUDTxt_NarrowString:
        case kHUDTxt_ShiftY:
        case kHUDTxt_ShiftYFont:
        case kHUDTxt_IntZero:
        case kHUDTxt_IntPad:
        case kHUDTxt_FloatZero:
        case kHUDTxt_SubString:
        case u'\t':
        case u'\n':
        case u' ': break;
        default: ++visible; break;
        }
        // Arguments not counted are skipped, stopping at a terminator.
        while (skip && s[i]) --skip, ++i;
    }
    if (length) *length = i;
    return visible;
}

// The buffer grows when needed and does not shrink. It is deleted before the copy, so src must not
// point into it; count receives the visible characters, not the length.
void HUDTxtMgrBC::ReplaceString(const char16_t* src, uint32_t& count, uint32_t& capacity, char16_t*& buffer) {
    const uint32_t len = uint32_t(U16Len(src));
    count = src ? GetStringNbCharsOut(src, nullptr) : 0;
    if (capacity < len + 1 || !buffer) {
        delete[] buffer;
        buffer = new (std::nothrow) char16_t[len + 1];
        // If memory runs out the three values stay consistent: no buffer, capacity 0, count 0, and
        // the next call tries again.
        capacity = buffer ? len + 1 : 0;
        if (!buffer) {
            count = 0;
            return;
        }
    }
    if (len) std::memcpy(buffer, src, len * sizeof(char16_t));
    buffer[len] = 0;
}

// Only the handle is stored, and only if a resource is found for it now; otherwise the earlier
// default remains.
void HUDTxtMgrBC::SetDefaultStyle(uint32_t r, RZResourceMgrBC& mgr) {
    if (r == 0xFFFFFFFFu || r >= 0x60000000u) return;
    if (RZResource* res = mgr.GetResourceByHandle(r)) {
        res->Release();  // only checked, not held
        suiDefaultStyleId = r;
    }
}

namespace {

// A new record: no text, no string, white in all four corners; null without memory.
Text3DInfo* HUDTxtNewTextInfo() {
    Text3DInfo* info = new (std::nothrow) Text3DInfo();
    if (!info) return nullptr;
    info->hString = kInvalidStringHandle;
    for (auto& c : info->fColors)
        for (float& v : c) v = 1.0f;
    return info;
}

}  // namespace

// Creates the record on first use; the caller owns it and frees it with DestroyTextInfo. Returns
// the formatted length, or 0 when memory or the string is missing.
uint32_t HUDTxtMgrBC::SetTextInfo(Text3DInfo*& info, StringHandle h, bool withhold, va_list args) {
    if (!info) info = HUDTxtNewTextInfo();
    if (!info) return 0;
    bool used = false;
    const uint32_t len = FormatTextID(mWork2, h, 0, false, withhold, args, &used);
    ReplaceString(mWork2, info->uiVisible, info->uiCapacity, info->pText);
    info->bKeep = used ? 0 : 1;
    // Text with arguments or tags cannot be rebuilt from its handle alone, so only plain text
    // records it. hString may thus be left from an earlier text, and bKeep tells whether it
    // applies.
    if (!used) info->hString = h;
    return len;
}

uint32_t HUDTxtMgrBC::SetTextInfoF(Text3DInfo*& info, bool withhold, StringHandle h, ...) {
    va_list ap;
    va_start(ap, h);
    const uint32_t r = SetTextInfo(info, h, withhold, ap);
    va_end(ap);
    return r;
}

// Stores ready text without conversions or tags. The result is 0 on success too, so it tells the
// caller nothing.
uint32_t HUDTxtMgrBC::SetFormatedTextInfo(Text3DInfo*& info, const char16_t* text) {
    if (!info) info = HUDTxtNewTextInfo();
    if (!info) return 0;
    ReplaceString(text, info->uiVisible, info->uiCapacity, info->pText);
    info->bKeep = 0;
    return 0;
}

void HUDTxtMgrBC::DestroyTextInfo(Text3DInfo*& info) {
    if (!info) return;
    delete[] info->pText;
    delete info;
    // Clearing the caller's pointer makes a second call harmless and lets SetTextInfo create a new
    // record.
    info = nullptr;
}
