// The string table: fit rules of the formatting entries, UTF-8 conversion, Latin-1 case
// mapping, null safety and the format check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Engine/GameLogic/GLAPIString.h"
#include "Engine/Hud/HUDTxtMgrBC.h"

namespace {

// Text is formatted, converted, mapped and compared here against buffers whose exact capacity
// matters. The row source below stands in for the text tables: it looks only at the low 16 bits of
// a handle, gives one format for row 1 and an empty text for the others. The formatting test
// installs it in the shared text manager before its first call and removes it at the end. The
// other tests pass their text directly and need no source.
const char16_t* StringRows(void*, StringHandle h, uint32_t) {
    if ((h & 0xFFFF) == 1) return u"Score \xE008";  // the %d conversion as the text manager stores it
    return u"";
}

TEST(APIStringTable, FormattingFitsWithTheTerminatorOrWritesNothing) {
    GetHUDTxtMgr().SetStringSources(StringRows, nullptr, nullptr);
    const StringHandle h = MakeStringHandle(1, 0, 1);
    // "Score 42": 8 units.
    struct Case {
        const char* name;
        uint32_t capacity;
        uint32_t want;
        uint32_t wantChar;  // "Lap 4/9": 7 units
    };
    // The result counts the terminator. "Score 42" needs 8 + 1 = 9 units, so capacity 9 answers 9
    // and capacity 8 answers 0. "Lap 4/9" needs 7 + 1 = 8, so it fits where the score does not.
    const Case cases[] = {
        {"length plus one", 9, 9, 8}, {"length", 8, 0, 8}, {"large", 100, 9, 8}, {"zero", 0, 0, 0}, {"seven", 7, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char16_t out[100];
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(GLAPIString::FormatString(out, c.capacity, h, 42), c.want);
        if (c.want != 0) {
            EXPECT_EQ(std::u16string(out), u"Score 42");
        } else {
            EXPECT_EQ(out[0], u'#');
        }
        // The buffer is filled again so that text left by the first call cannot pass for output of
        // the second.
        std::fill(std::begin(out), std::end(out), u'#');
        EXPECT_EQ(GLAPIString::FormatCharString(out, c.capacity, "Lap %d/%d", 4, 9), c.wantChar);
        if (c.wantChar != 0) EXPECT_EQ(std::u16string(out), u"Lap 4/9");
    }
    EXPECT_EQ(GLAPIString::FormatString(nullptr, 10, h, 1), 0u);
    char16_t out[4] = {u'#', 0, 0, 0};
    EXPECT_EQ(GLAPIString::FormatCharString(out, 4, nullptr), 0u);
    EXPECT_EQ(out[0], u'#');
    // The manager outlives this test, so the source is taken out again.
    GetHUDTxtMgr().SetStringSources(nullptr, nullptr, nullptr);
}

TEST(APIStringTable, UnformattedCopyRefusesAnExactFit) {
    struct Case {
        uint32_t capacity;
        uint32_t want;
    };
    // "abcde" takes 6 units with its terminator, yet capacity 6 is refused: the capacity must be
    // greater than the units written. Capacity 7 is the smallest that works, and it answers 6.
    const Case cases[] = {{6, 0}, {7, 6}, {5, 0}, {100, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        char16_t out[100] = {u'#'};
        EXPECT_EQ(GLAPIUnformattedCopy(out, c.capacity, u"abcde"), c.want);
        EXPECT_EQ(out[0], c.want ? u'a' : u'#');
    }
    char16_t out[4] = {u'#'};
    EXPECT_EQ(GLAPIUnformattedCopy(out, 4, nullptr), 0u);
    // A null source still ends the buffer with a terminator, although the answer is 0. A text that
    // does not fit leaves the buffer untouched.
    EXPECT_EQ(out[0], 0);
}

TEST(APIStringTable, WideToUtf8) {
    struct Case {
        const char* name;
        std::u16string text;
        uint32_t capacity;
        std::string want;
    };
    // In the last case a character is written only while 4 bytes remain. With capacity 6, "c" goes
    // in at offset 2 because 2 + 4 = 6, but at offset 3 the sum is 7, so the text ends after
    // "abc".
    const Case cases[] = {
        {"euro sign", u"\u20AC", 16, "\xE2\x82\xAC"},
        {"special code dropped", u"a\uE006b", 16, "ab"},
        {"two bytes", u"\u00E9", 16, "\xC3\xA9"},
        {"stops when 4 more bytes would not fit", u"abcdef", 6, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char out[32];
        // With every byte set to 'x', a missing terminator would show up as extra characters in
        // the comparison.
        std::memset(out, 'x', sizeof(out));
        GLAPIString::WideStringToUTF8(out, c.capacity, c.text.c_str());
        EXPECT_EQ(std::string(out), c.want);
    }
    char out[4] = {'x', 'x', 'x', 'x'};
    GLAPIString::WideStringToUTF8(out, 0, u"a");
    EXPECT_EQ(out[0], 'x') << "capacity 0 writes nothing";
}

TEST(APIStringTable, CaseMappingAndNullSafety) {
    // Accented letters move by 32: 224 becomes 192 and 253 becomes 221. 247 is the division sign
    // and 255 has no capital within Latin-1, so both stay.
    char16_t up[] = {u'a', u'z', 224, 253, 247, 255, u'A', 0};
    GLAPIString::WStrUpper(up);
    EXPECT_EQ(std::u16string(up), (std::u16string{u'A', u'Z', 192, 221, 247, 255, u'A'}));
    char16_t low[] = {u'A', u'Z', 192, 221, 215, u'a', 0};
    GLAPIString::WStrLower(low);
    EXPECT_EQ(std::u16string(low), (std::u16string{u'a', u'z', 224, 253, 215, u'a'}));
    // The narrow pair maps as the engine always did: Upper through tolower, Lower through toupper.
    char narrow[] = "MiXed";
    GLAPIString::StrUpper(narrow);
    EXPECT_STREQ(narrow, "mixed");
    GLAPIString::StrLower(narrow);
    EXPECT_STREQ(narrow, "MIXED");

    EXPECT_EQ(GLAPIString::StrLen(nullptr), 0u);
    EXPECT_EQ(GLAPIString::WStrLen(nullptr), 0u);
    // A null argument compares as 0, the same answer as for equal texts, so a caller cannot take 0
    // as proof of equality.
    EXPECT_EQ(GLAPIString::StrCmp("a", nullptr), 0);
    EXPECT_EQ(GLAPIString::WStrCmp(nullptr, u"a"), 0);
    EXPECT_LT(GLAPIString::WStrCmp(u"a", u"b"), 0);
    EXPECT_EQ(GLAPIString::AtoI(nullptr), 0);
    EXPECT_EQ(GLAPIString::AtoF("2.5"), 2.5f);
    EXPECT_EQ(GLAPIString::GenerateCRC(""), 0u);
    char buf[16];
    // The count here leaves out the terminator: "7-x" answers 3, unlike FormatCharString.
    EXPECT_EQ(GLAPIString::SPrintF(buf, "%d-%s", 7, "x"), 3);
    EXPECT_STREQ(buf, "7-x");
    EXPECT_EQ(GLAPIString::SPrintF(nullptr, "%d", 1), 0);
}

TEST(APIStringTable, CheckStringFormat) {
    struct Case {
        const char* name;
        std::u16string text, format;
        bool strict, want;
    };
    // 0xE008 counts as %d and 0xE007 as %s. The space and the "b" between them are ignored in the
    // loose check but fail the strict one.
    const std::u16string specials{u'H', u'a', 0xE008, u' ', u'b', 0xE007};
    const Case cases[] = {
        {"two ints among words", u"You have %d coins and %d gems", u"%d%d", false, true},
        {"int then string", u"You have %d coins and %d gems", u"%d%s", false, false},
        {"strict exact", u"Lap %d of %d", u"%d%d", true, true},
        {"specials in order", specials, u"%d%s", false, true},
        {"specials strict need adjacency", specials, u"%d%s", true, false},
        {"no conversions", u"plain", u"%d", false, false},
        {"doubled percent skipped", u"100%% of %d", u"%d", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GLAPIString::CheckStringFormat(c.text.c_str(), c.format.c_str(), c.strict), c.want);
    }
    EXPECT_FALSE(GLAPIString::CheckStringFormat(nullptr, u"%d", false));
}

}  // namespace
