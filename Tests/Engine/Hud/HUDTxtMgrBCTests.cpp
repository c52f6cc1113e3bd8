// Text manager: conversions, tags, visible counts and buffers.
#include "Engine/Hud/HUDTxtMgrBC.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Engine/Hud/HUDText16.h"

namespace {

// Checks how HUDTxtMgrBC turns format text into output. Codes in the 0xE000 range of a UTF-16
// format pull values from a va_list, string handles resolve through callbacks given to
// SetStringSources, and names between backslashes are replaced from the tag table. Variadic
// helpers build the va_list, so argument types at a call must match the codes in the format. Tests
// that need a manager create their own, so tags and sources do not carry over; gLong, the text
// behind LongSource, is shared.
struct Fixture {
    std::unique_ptr<HUDTxtMgrBC> mgr = std::make_unique<HUDTxtMgrBC>();
    char16_t out[kHUDTxtBufChars];
    // Printf hands this to the manager without resetting it, so a test expecting false clears it
    // first.
    bool used = false;

    // The last named parameter is a pointer: va_start must not see a promoted type.
    std::u16string Printf(bool narrow, bool withhold, uint32_t limit, const char16_t* fmt, ...) {
        va_list ap;
        va_start(ap, fmt);
        // Marks the whole buffer, so a '#' left just past the limit shows that nothing was written
        // there.
        std::fill(std::begin(out), std::end(out), u'#');
        const uint32_t n = mgr->locStringPrintf(out, limit, fmt, narrow, withhold, ap, &used);
        va_end(ap);
        // The count can exceed the limit when output overflows, so it is clamped before reading
        // back. The string is built by length and needs no terminator.
        return std::u16string(out, n < limit ? n : limit);
    }
};

std::string Narrow(const std::u16string& s) {
    std::string r;
    for (char16_t c : s) r += c < 128 ? char(c) : '?';
    return r;
}

// The package sits from bit 20 up, the string index in the low 16 bits. The package is checked
// first, so MakeStringHandle(2, 0, 1) gives null although index 1 has a text.
const char16_t* Source(void*, StringHandle h, uint32_t) {
    if ((h >> 20) == 2) return nullptr;  // package 2 is not loaded
    if ((h & 0xFFFF) == 1) return u"[sub]";
    if ((h & 0xFFFF) == 2) return u"Score: \xE008";
    return u"";
}

}  // namespace

TEST(HUDTxtMgrBC, NumberConversions) {
    Fixture f;
    struct Case {
        const char* name;
        std::u16string fmt;
        int i;
        double d;
        bool isFloat;
        const char* expect;
    };
    // The unit after a width code is its argument. For 0xE00A and 0xE011 the high byte is the
    // width and the low byte the precision: 0x0602 prints 3.14159 in six columns with two
    // decimals, while 0x0000 falls back to six decimals. A width does not cut, so 123 at width 1
    // stays 123.
    const Case cases[] = {
        {"%d", u"Score: \xE008", 42, 0, false, "Score: 42"},
        {"padded", u"\xE010\x0005", 42, 0, false, "   42"},
        {"zero padded", u"\xE00F\x0003", 7, 0, false, "007"},
        {"negative", u"\xE008", -12, 0, false, "-12"},
        {"width over value", u"\xE00F\x0001", 123, 0, false, "123"},
        {"%f", u"\xE009", 0, 1.5, true, "1.500000"},
        {"w.p", u"\xE00A\x0602", 0, 3.14159, true, "  3.14"},
        {"no w.p", u"\xE00A\x0000", 0, 3.14159, true, "3.141590"},
        {"zero w.p", u"\xE011\x0602", 0, 3.14159, true, "003.14"},
        {"single precision", u"\xE009", 0, 0.1, true, "0.100000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string r = c.isFloat ? f.Printf(false, false, 100, c.fmt.c_str(), c.d)
                                           : f.Printf(false, false, 100, c.fmt.c_str(), c.i);
        EXPECT_EQ(Narrow(r), c.expect);
        EXPECT_TRUE(f.used);
    }
}

TEST(HUDTxtMgrBC, StringAndCharConversions) {
    Fixture f;
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"a\xE007z", u"bc")), "abcz");
    EXPECT_EQ(Narrow(f.Printf(true, false, 100, u"a\xE007z", "b\xC3\xA9")), "ab?z");
    EXPECT_EQ(f.Printf(true, false, 100, u"\xE007", "\xC3\xA9"), u"\u00E9");
    // The casts keep the argument a typed pointer in the variadic call; a null string prints ERROR
    // instead of being read.
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"\xE007", static_cast<const char16_t*>(nullptr))), "ERROR");
    EXPECT_EQ(Narrow(f.Printf(true, false, 100, u"\xE007", static_cast<const char*>(nullptr))), "ERROR");
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"\xE00B!", "narrow")), "narrow!");
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"\xE00B", static_cast<const char*>(nullptr))), "ERROR");
    // Withheld strings take no argument; numbers still do.
    EXPECT_EQ(Narrow(f.Printf(false, true, 100, u"\xE007\xE008", 5)), "5");
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"\xE006", int(u'Q'))), "Q");
    // 0xE003 is itself a layout code and 0 would end the text, so as character arguments both come
    // out as a space.
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"\xE006", 0xE003)), " ");
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"\xE006", 0)), " ");
    EXPECT_EQ(Narrow(f.Printf(true, false, 100, u"\xE006", int('x'))), "x");
    // Layout codes pass through.
    EXPECT_EQ(f.Printf(false, false, 100, u"\xE00C\x0040\xE00E"), u"\xE00C\x0040\xE00E");
    f.used = false;
    f.Printf(false, false, 100, u"plain");
    EXPECT_FALSE(f.used);
}

TEST(HUDTxtMgrBC, LimitsBoundEveryWrite) {
    Fixture f;
    // A string that does not fit is left out, the text goes on.
    EXPECT_EQ(Narrow(f.Printf(false, false, 6, u"ab\xE007xy", u"12345")), "abxy");
    // A number past the limit: only what fits is written, the count tells the overflow.
    std::fill(std::begin(f.out), std::end(f.out), u'#');
    // Two of the four units go to ab, which leaves room for the first two digits of 12345.
    EXPECT_EQ(Narrow(f.Printf(false, false, 4, u"ab\xE008", 12345)), "ab12");
    EXPECT_EQ(f.out[4], u'#');
    // Narrow strings longer than 1,023 characters and a limit of 0.
    std::string longNarrow(3000, 'n');
    EXPECT_EQ(f.Printf(false, false, 2000, u"\xE00B", longNarrow.c_str()).size(), 2000u);
    EXPECT_EQ(f.out[2000], u'#');
    EXPECT_EQ(f.Printf(false, false, 0, u"abc"), u"");
    EXPECT_EQ(f.out[0], u'#');
}

TEST(HUDTxtMgrBC, SubStringConversion) {
    Fixture f;
    f.mgr->SetStringSources(Source, nullptr, nullptr);
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"<\xE012>", MakeStringHandle(1, 0, 1))), "<[sub]>");
    // Not expanded again, and withheld strings still take the argument.
    EXPECT_EQ(Narrow(f.Printf(false, true, 100, u"\xE012\xE008", MakeStringHandle(1, 0, 1), 9)), "9");
    f.used = false;
    EXPECT_EQ(Narrow(f.Printf(false, false, 100, u"\xE012", MakeStringHandle(2, 0, 1))), "");
    EXPECT_FALSE(f.used);
}

namespace {
uint32_t FormatID(HUDTxtMgrBC& m, char16_t* out, StringHandle h, bool* used, ...) {
    va_list ap;
    va_start(ap, used);
    const uint32_t r = m.FormatTextID(out, h, 0, false, false, ap, used);
    va_end(ap);
    return r;
}
uint32_t FormatS(HUDTxtMgrBC& m, char16_t* out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const uint32_t r = m.FormatStrings(out, fmt, ap);
    va_end(ap);
    return r;
}
std::u16string Long(size_t n) { return std::u16string(n, u'x'); }
// LongSource returns a pointer into this string, so it must stay unchanged until the call that
// reads it is over. Assigning a new text between calls is enough, without registering the callback
// again.
std::u16string gLong;
const char16_t* LongSource(void*, StringHandle, uint32_t) { return gLong.c_str(); }
}  // namespace

TEST(HUDTxtMgrBC, FormatTextID) {
    Fixture f;
    f.mgr->SetStringSources(Source, nullptr, nullptr);
    bool used = true;
    EXPECT_EQ(FormatID(*f.mgr, f.out, MakeStringHandle(1, 0, 2), &used, 42), 9u);
    EXPECT_EQ(std::u16string(f.out), u"Score: 42");
    EXPECT_TRUE(used);
    // The flag is still true from the call before, so the false below shows that FormatTextID
    // writes it itself.
    EXPECT_EQ(FormatID(*f.mgr, f.out, MakeStringHandle(2, 0, 2), &used, 42), 0u);
    EXPECT_EQ(f.out[0], 0);
    EXPECT_FALSE(used);
    // Streamed strings without a source give an empty text.
    EXPECT_EQ(FormatID(*f.mgr, f.out, 5, &used), 0u);

    gLong = Long(20000);
    f.mgr->SetStringSources(LongSource, nullptr, nullptr);
    EXPECT_EQ(FormatID(*f.mgr, f.out, MakeStringHandle(1, 0, 0), nullptr), 16383u);
    gLong = Long(16380) + u"\xE008";
    // A number that overflows drops the whole text: 16,380 + 6 digits is over 16,383, so the
    // result is 0 and the buffer empty. A string that overflows, as in the last check, is only
    // skipped: 16,380 + 1 for the exclamation mark gives 16,381.
    EXPECT_EQ(FormatID(*f.mgr, f.out, MakeStringHandle(1, 0, 0), nullptr, 123456), 0u);
    EXPECT_EQ(f.out[0], 0);
    gLong = Long(16380) + u"\xE007!";
    EXPECT_EQ(FormatID(*f.mgr, f.out, MakeStringHandle(1, 0, 0), nullptr, u"too long"), 16381u);
}

TEST(HUDTxtMgrBC, Tags) {
    Fixture f;
    f.mgr->SetTagValue(u"Hero", u"Ann");
    struct Case {
        std::u16string src;
        std::u16string expect;
        bool used;
    };
    const Case cases[] = {
        {u"\\hero\\ wins", u"Ann wins", true},
        {u"\\nobody\\ wins", u"\\nobody\\ wins", false},
        {u"a\\open", u"a", false},
        {u"x\\\\y", u"x\\y", false},
        {u"\\HERO\\\\hero\\", u"AnnAnn", true},
        {u"a\\" + std::u16string(128, u'n') + u"\\b", u"a", false},
        {u"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.src));
        bool used = false;
        f.mgr->ReplaceTagInString(f.out, c.src.c_str(), 0, &used);
        EXPECT_EQ(std::u16string(f.out), c.expect);
        EXPECT_EQ(used, c.used);
    }
    // A length cuts the source; a tag closing past it drops the rest.
    f.mgr->ReplaceTagInString(f.out, u"ab\\hero\\", 5, nullptr);
    // Five units reach only as far as he, before the closing backslash, so the started tag goes
    // too.
    EXPECT_EQ(std::u16string(f.out), u"ab");
    // Values are bounded by the output capacity.
    f.mgr->SetTagValue(u"big", std::u16string(200, u'v').c_str());
    f.out[10] = u'#';
    f.mgr->ReplaceTagInString(f.out, u"\\big\\", 0, nullptr, 10);
    EXPECT_EQ(U16Len(f.out), 9u);
    f.mgr->ReplaceTagInString(f.out, u"\\big\\", 0, nullptr);
    EXPECT_EQ(U16Len(f.out), 127u);
}

TEST(HUDTxtMgrBC, TagTableFull) {
    Fixture f;
    for (int i = 0; i < 64; ++i) {
        // Names run tAa to tAz, then tBa and on, and stay distinct when case is ignored. For i =
        // 63, 63 / 26 = 2 and 63 % 26 = 11 give tCl.
        std::u16string name = u"t" + std::u16string(1, char16_t(u'A' + i / 26)) + char16_t(u'a' + i % 26);
        f.mgr->SetTagValue(name.c_str(), u"v");
    }
    EXPECT_EQ(f.mgr->GetTagCount(), 63u);
    f.mgr->ReplaceTagInString(f.out, u"\\tCl\\", 0, nullptr);  // the 64th
    EXPECT_EQ(std::u16string(f.out), u"\\tCl\\");
    // A full table still accepts a new value for an existing name; TAA matches tAa.
    f.mgr->SetTagValue(u"TAA", u"new");
    f.mgr->ReplaceTagInString(f.out, u"\\taa\\", 0, nullptr);
    EXPECT_EQ(std::u16string(f.out), u"new");
}

TEST(HUDTxtMgrBC, FormatStrings) {
    Fixture f;
    f.mgr->SetTagValue(u"who", u"Bo");
    EXPECT_EQ(FormatS(*f.mgr, f.out, "%s has %d \xC3\xA9 \\who\\", "x", 3), 12u);
    EXPECT_EQ(std::u16string(f.out), u"x has 3 \u00E9 Bo");
}

TEST(HUDTxtMgrBC, VisibleCount) {
    struct Case {
        std::u16string s;
        uint32_t visible;
        uint32_t length;
    };
    // Spaces, tabs and colour codes with their arguments add to the length but are not visible.
    // 0xE002 takes four arguments, so the second case is 1 + 4 + 2 + 1 = 8 units. Skipping
    // arguments must stop at the terminator, or a cut text would be read past its end.
    const Case cases[] = {
        {u"A\tB C", 3, 5},
        {u"\xE002\x00FF\x0001\x0002\x0003Hi\xE003", 2, 8},
        {u"\xE004\x0002x\xE005", 1, 4},
        {u"\xE000\xE001\xE00E\xE013", 4, 4},
        {u"\xE002\x0001", 0, 2},  // arguments cut by the terminator
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.visible);
        uint32_t len = 99;
        EXPECT_EQ(HUDTxtMgrBC::GetStringNbCharsOut(c.s.c_str(), &len), c.visible);
        EXPECT_EQ(len, c.length);
    }
    EXPECT_EQ(HUDTxtMgrBC::GetStringNbCharsOut(nullptr, nullptr), 0u);
}

TEST(HUDTxtMgrBC, ConvertToSpecialCaracters) {
    struct Case {
        std::u16string fmt;
        std::vector<uint32_t> codes;
    };
    // A doubled percent is not an escape here: in 100%%s the second one still starts %s and gives
    // 0xE007. %5d gives nothing, as a digit and not a conversion letter follows the percent, and a
    // percent at the end is passed over.
    const Case cases[] = {
        {u"%d and %s", {0xE008, 0xE007}},
        {u"100%%s", {0xE007}},
        {u"%5d", {}},
        {u"%c%f%z%", {0xE006, 0xE009, 0xE012}},
        {u"none", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.fmt));
        uint32_t codes[8] = {};
        uint32_t count = 99;
        HUDTxtMgrBC::ConvertToSpecialCaracters(c.fmt.c_str(), count, codes, 8);
        EXPECT_EQ(std::vector<uint32_t>(codes, codes + count), c.codes);
    }
}

TEST(HUDTxtMgrBC, ReplaceStringAndTextInfo) {
    uint32_t count = 0, cap = 0;
    char16_t* buf = nullptr;
    HUDTxtMgrBC::ReplaceString(u"Hello you", count, cap, buf);
    EXPECT_EQ(count, 8u);
    // Nine units plus the terminator; the count of 8 leaves out the space. The shorter text that
    // follows keeps this buffer and its capacity.
    EXPECT_EQ(cap, 10u);
    HUDTxtMgrBC::ReplaceString(u"Hi", count, cap, buf);
    EXPECT_EQ(cap, 10u);
    EXPECT_EQ(std::u16string(buf), u"Hi");
    HUDTxtMgrBC::ReplaceString(nullptr, count, cap, buf);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buf[0], 0);
    delete[] buf;

    Fixture f;
    f.mgr->SetStringSources(Source, nullptr, nullptr);
    Text3DInfo* info = nullptr;
    // A null info is allocated by the call and handed back through the argument. bKeep is 1 when
    // no argument went into the text and 0 once one did, as with the 7 below.
    EXPECT_EQ(f.mgr->SetTextInfoF(info, false, MakeStringHandle(1, 0, 1)), 5u);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->bKeep, 1);
    EXPECT_EQ(info->hString, MakeStringHandle(1, 0, 1));
    EXPECT_EQ(info->fColors[3][2], 1.0f);
    EXPECT_EQ(f.mgr->SetTextInfoF(info, false, MakeStringHandle(1, 0, 2), 7), 8u);
    EXPECT_EQ(info->bKeep, 0);
    EXPECT_EQ(std::u16string(info->pText), u"Score: 7");
    EXPECT_EQ(f.mgr->SetFormatedTextInfo(info, u"abc"), 0u);
    EXPECT_EQ(info->uiVisible, 3u);
    HUDTxtMgrBC::DestroyTextInfo(info);
    EXPECT_EQ(info, nullptr);
}
