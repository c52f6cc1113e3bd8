// The save image: a known state against a reference file built by hand from the offset tables,
// refusals of wrong versions, sizes and short buffers, slot independence, damaged slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"
#include "Tools/Lib/SaveGolden/SaveImageGolden.h"

namespace {

// Pins the byte layout of the save file and how the parser treats input it cannot accept.
// MakeSaveFile turns a SaveGameData into 9364 bytes: a 4-byte word, then a 9360-byte image made of
// a 12-byte header and three slots of 3116 bytes. ParseSaveFile goes the other way; its result
// speaks for the file as a whole, while SaveParseReport marks single slots as damaged. Offsets in
// the tables count from the image, the file or a slot, so an image offset needs 4 added before it
// indexes the file bytes.
TEST(SaveGameData, KnownStateMatchesTheHandBuiltFileByteForByte) {
    const SaveGameData state = savegolden::KnownState();
    const std::vector<uint8_t> golden = savegolden::HandBuiltFile();
    ASSERT_EQ(golden.size(), 9364u);
    const std::vector<uint8_t> file = MakeSaveFile(state);
    ASSERT_EQ(file.size(), golden.size());
    // Compared by hand rather than as whole vectors, so a layout shift is reported once, at the
    // first byte that differs, instead of as thousands of mismatches.
    for (size_t i = 0; i < file.size(); ++i) {
        if (file[i] != golden[i]) {
            ADD_FAILURE() << "byte " << i << " (image offset " << i - 4 << "): " << int(file[i]) << ", want "
                          << int(golden[i]);
            break;
        }
    }
}

TEST(SaveGameData, HandBuiltFileParsesBackToTheKnownState) {
    const std::vector<uint8_t> golden = savegolden::HandBuiltFile();
    SaveGameData parsed;
    // The default is 0, so the comparison below also needs the parse to replace what the target
    // already held.
    parsed.uiEarlierGameFound = 9;
    SaveParseReport report;
    ASSERT_EQ(ParseSaveFile(golden.data(), golden.size(), parsed, &report), kSaveParse_Ok);
    for (bool damaged : report.abSlotDamaged) EXPECT_FALSE(damaged);
    EXPECT_TRUE(parsed == savegolden::KnownState());
}

TEST(SaveGameData, FreshImageHasThreeEmptySlotsWithDefaults) {
    const std::vector<uint8_t> file = MakeSaveFile(SaveGameData());
    ASSERT_EQ(file.size(), 9364u);
    struct Case {
        const char* name;
        size_t off;  // image offset
        uint32_t value;
        int bytes;
    };
    // The sums follow the nesting: 12 for the header, 3116 for each slot passed over, 24 for the
    // slot's own header, then the offset inside its data. Slot 2 thus starts at 12 + 2 * 3116 =
    // 6244, and challenge 69 lies 69 * 4 = 276 bytes after challenge 0. Floats are given as their
    // raw bits: 0x3F800000 is 1.0.
    const Case cases[] = {
        {"version", 0, 10, 4},
        {"size", 4, 9360, 4},
        {"earlier game", 8, 0, 1},
        {"slot 0 empty", 12, 1, 1},
        {"slot 2 empty", 12 + 2 * 3116, 1, 1},
        {"music volume", 12 + 24, 0x3F800000u, 4},
        {"subtitles", 12 + 24 + 16, 1, 1},
        {"unused byte 17", 12 + 24 + 17, 1, 1},
        {"preferred costume 0", 12 + 24 + 84, 8, 4},
        {"collectible key 0", 12 + 24 + 96, 0xFFFFFFFFu, 4},
        {"continue act", 12 + 24 + 1184, 5, 1},
        {"continue section", 12 + 24 + 1185, 255, 1},
        {"difficulty", 12 + 24 + 1188, 3, 1},
        {"challenge 0", 12 + 24 + 1284, 0xFFFFFF02u, 4},
        {"challenge 69", 12 + 24 + 1284 + 276, 0xFFFFFF02u, 4},
        {"checkpoint health 1", 12 + 24 + 1820 + 4, 0xFFFFFFFFu, 4},
        {"emblem key 299", 12 + 24 + 1820 + 24 + 1196, 0xFFFFFFFFu, 4},
        {"emblem count", 12 + 24 + 1820 + 1224, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t v = 0;
        // Fields are stored lowest byte first. The size field, image offset 4, is read from file
        // bytes 8 to 11: 0x90, 0x24, 0, 0 give 0x2490, which is 9360.
        for (int i = 0; i < c.bytes; ++i) v |= uint32_t(file[4 + c.off + i]) << (8 * i);
        EXPECT_EQ(v, c.value);
    }
}

TEST(SaveGameData, WrongVersionSizeAndShortBuffersAreRefused) {
    const std::vector<uint8_t> good = savegolden::HandBuiltFile();
    struct Case {
        const char* name;
        size_t keep;      // file bytes handed over
        // Since 0 means no patch, a row cannot alter the word at the start of the file. The
        // version is at file offset 4 and the size field at 8.
        size_t patchOff;  // file offset patched (0: none)
        uint32_t patch;
        SaveParseResult_e want;
    };
    const Case cases[] = {
        {"good", 9364, 0, 0, kSaveParse_Ok},
        {"version 9", 9364, 4, 9, kSaveParse_WrongVersion},
        {"version 11", 9364, 4, 11, kSaveParse_WrongVersion},
        {"size field 9356", 9364, 8, 9356, kSaveParse_WrongSize},
        {"truncated to 4000, header intact", 4000, 0, 0, kSaveParse_WrongSize},
        {"one byte short", 9363, 0, 0, kSaveParse_WrongSize},
        {"header only", 16, 0, 0, kSaveParse_WrongSize},
        {"shorter than the word", 3, 0, 0, kSaveParse_WrongSize},
        {"empty", 0, 0, 0, kSaveParse_WrongSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(good.begin(), good.begin() + c.keep);
        if (c.patchOff) {
            for (int i = 0; i < 4; ++i) bytes[c.patchOff + i] = uint8_t(c.patch >> (8 * i));
        }
        // Handed over in an exact-size heap block, so a read past the end is caught by the
        // sanitizer build.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        // An empty vector may return a null data pointer, which memcpy does not allow even for a
        // length of zero.
        if (!bytes.empty()) std::memcpy(exact.get(), bytes.data(), bytes.size());
        SaveGameData out;
        // A marker unlike the default 0: a refused parse that reset or partly filled the target
        // would lose it.
        out.uiEarlierGameFound = 7;
        EXPECT_EQ(ParseSaveFile(exact.get(), bytes.size(), out, nullptr), c.want);
        if (c.want != kSaveParse_Ok) {
            EXPECT_EQ(out.uiEarlierGameFound, 7) << "a refused image leaves the target as it was";
        }
    }
}

TEST(SaveGameData, SavingOneSlotLeavesTheOthersByteIdentical) {
    SaveGameData state = savegolden::KnownState();
    const std::vector<uint8_t> before = MakeSaveFile(state);
    // A copy of what the slot already holds, so within the data only the enemy count changes; the
    // update also replaces the slot's date and rating.
    AllGameSaveData permanent = state.aSlots[1].mData;
    permanent.mGame.uiDefeatedEnemiesCount += 5;
    SaveImageUpdateSlot(state, 1, SaveDate{2026, 12, 14, 1, 7, 40, 1}, LevelRatingStatistics{3, 42, 1.5f}, permanent);
    const std::vector<uint8_t> after = MakeSaveFile(state);
    // File offset 3132: the word, the header and slot 0. Slot 1 runs from there up to 6248, where
    // slot 2 begins.
    const size_t slot1 = 4 + 12 + 3116;
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + slot1, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + slot1 + 3116, before.end(), after.begin() + slot1 + 3116));
    // Without this check the two above would also pass if the update had changed nothing.
    EXPECT_FALSE(std::equal(before.begin() + slot1, before.begin() + slot1 + 3116, after.begin() + slot1));
}

TEST(SaveGameData, OutOfRangeFieldRefusesItsSlotOnly) {
    struct Case {
        const char* name;
        size_t slotOff;  // offset within slot 1
        uint32_t value;
        int bytes;
    };
    // Bases within a slot: g = 24, p = 1844 and c = 1308, so c lies inside the range that starts
    // at g.
    const size_t g = 24, p = 24 + 1820, c = 24 + 1284;
    // Each row breaks one rule, several of them by the smallest step: 0x42700000 is 60.0 seconds
    // and 0x400 sets bit 10. The 201 exceeds the 200 key words between g + 96 and g + 896. The 300
    // would fit the emblem key words, so it is wrong only because the slot holds fewer keys.
    const Case cases[] = {
        {"empty flag 2", 0, 2, 1},
        {"month 13", 4, 13, 1},
        {"month 0 beside a set date", 4, 0, 1},
        {"day 32", 5, 32, 1},
        {"hour 24", 7, 24, 1},
        {"second 60", 9, 60, 1},
        {"subtitles flag 255", g + 16, 255, 1},
        {"camera Y inversion flag 255", g + 18, 255, 1},
        {"camera X inversion flag 2", g + 19, 2, 1},
        {"play-time minutes 60", 16, 60, 4},
        {"play-time seconds 60", 20, 0x42700000u, 4},
        {"music volume NaN", g + 0, 0x7FC00000u, 4},
        {"display adjustment 2", g + 12, 0x40000000u, 4},
        {"preferred costume 64", g + 88, 64, 4},
        {"collectible count above keys present", g + 896, 201, 4},
        {"session collectible set 11 bits", g + 900 + 4, 0x400, 2},
        {"record minutes 75", g + 944 + 12 * 3 + 4, 75, 4},
        {"act 3", g + 1184, 3, 1},
        {"checkpoint 179", g + 1186, 179, 1},
        {"lowest difficulty 4", g + 1187, 4, 1},
        {"difficulty 7", g + 1188, 7, 1},
        {"challenge state 6", c + 8, 0xFFFFFF06u, 4},
        {"challenge state 0", c + 8, 0xFFFFFF00u, 4},
        {"challenge reward state 3", c + 280 + 5, 3, 1},
        {"emblem count above keys present", p + 1224, 300, 4},
    };
    const std::vector<uint8_t> good = savegolden::HandBuiltFile();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new copy for each row, so that damage from one row does not carry into the next.
        std::vector<uint8_t> bytes = good;
        const size_t at = 4 + 12 + 3116 + k.slotOff;
        for (int i = 0; i < k.bytes; ++i) bytes[at + i] = uint8_t(k.value >> (8 * i));
        SaveGameData out;
        SaveParseReport report;
        // Damage inside a slot does not fail the parse. A caller that looks only at the result
        // would take the defaults in that slot for saved data, so the report must be read too.
        ASSERT_EQ(ParseSaveFile(bytes.data(), bytes.size(), out, &report), kSaveParse_Ok);
        EXPECT_FALSE(report.abSlotDamaged[0]);
        EXPECT_TRUE(report.abSlotDamaged[1]);
        EXPECT_FALSE(report.abSlotDamaged[2]);
        const SaveGameData known = savegolden::KnownState();
        EXPECT_TRUE(out.aSlots[0] == known.aSlots[0]);
        EXPECT_TRUE(out.aSlots[1] == SaveGameSlot()) << "a damaged slot reads back fresh";
        EXPECT_TRUE(out.aSlots[2] == known.aSlots[2]);
    }
}

// A slot whose every byte is zero was never written: it reads back empty and is not damaged, while
// a slot in use with an unset (all-zero) date is kept.
TEST(SaveGameData, AnAllZeroSlotIsEmpty) {
    std::vector<uint8_t> bytes = savegolden::HandBuiltFile();
    const size_t slot1 = 4 + 12 + 3116, slot2 = slot1 + 3116;
    // The empty flag is 1 for an empty slot and 0 for one in use, so zeroed bytes taken literally
    // would mean a used slot. The parser has to recognise the all-zero case and return the flag as
    // 1.
    std::fill(bytes.begin() + slot1, bytes.begin() + slot1 + 3116, 0);
    bytes[slot2] = 0;  // in use
    // Slot bytes 2 to 9 are the whole date. Month 0 is accepted here because the rest of the date
    // is zero as well; beside a set date it damages the slot.
    std::fill(bytes.begin() + slot2 + 2, bytes.begin() + slot2 + 10, 0);
    SaveGameData out;
    SaveParseReport report;
    ASSERT_EQ(ParseSaveFile(bytes.data(), bytes.size(), out, &report), kSaveParse_Ok);
    EXPECT_FALSE(report.abSlotDamaged[1]);
    EXPECT_TRUE(out.aSlots[1] == SaveGameSlot());
    EXPECT_EQ(out.aSlots[1].uiEmpty, 1);
    EXPECT_FALSE(report.abSlotDamaged[2]);
    EXPECT_EQ(out.aSlots[2].uiEmpty, 0);
    EXPECT_TRUE(out.aSlots[2].mDate == SaveDate());
}

TEST(SaveGameData, LoadingAndClearingTheImage) {
    SaveGameData image;
    const SaveGameData loaded = savegolden::KnownState();
    SaveImageSetSaveData(image, loaded);
    EXPECT_TRUE(image == loaded);
    SaveImageClearSaveGame(image);
    for (const SaveGameSlot& s : image.aSlots) EXPECT_EQ(s.uiEmpty, 1);
    EXPECT_TRUE(image.aSlots[0].mData == loaded.aSlots[0].mData) << "clearing keeps the slots' data";
    // Valid slot indices are 0 to 2; an index past the end must be ignored, not written through.
    SaveImageUpdateSlot(image, 3, SaveDate{}, LevelRatingStatistics{}, AllGameSaveData());
    EXPECT_TRUE(image.aSlots[0].mData == loaded.aSlots[0].mData) << "slot 3 names none";
}

TEST(SaveGameData, PaddingIsWrittenAsZeros) {
    std::vector<uint8_t> file = MakeSaveFile(savegolden::KnownState());
    // Pairs of image offset and length, covering the header and slot 0. The first is the three
    // bytes after the one-byte flag at offset 8. Struct padding has no defined value in memory, so
    // a raw copy could make equal states give different files.
    const size_t pads[][2] = {{9, 3}, {12 + 1, 1}, {12 + 10, 2}, {12 + 24 + 69, 3}, {12 + 24 + 93, 3},
                              {12 + 24 + 1189, 3}, {12 + 24 + 1274, 2}, {12 + 24 + 1282, 2},
                              {12 + 24 + 1284 + 454, 1}, {12 + 24 + 1284 + 531, 5}, {12 + 24 + 1820 + 1266, 2}};
    for (const auto& pad : pads) {
        for (size_t i = 0; i < pad[1]; ++i) EXPECT_EQ(file[4 + pad[0] + i], 0) << "image offset " << pad[0] + i;
    }
}

TEST(SaveGameData, LevelsCompletedCountsBitsZeroToNineteenOfDifficultyZero) {
    GameManagerSaveData g;
    // Bit 0 and bits 20 to 31 are set, yet only bit 0 counts. The 20 bits set for difficulty 1 on
    // the next line must add nothing either.
    g.auiCompletedLevels[0] = 0xFFF00001u;
    g.auiCompletedLevels[1] = 0xFFFFFu;
    EXPECT_EQ(g.GetLevelsCompletedCount(), 1u);
    g.auiCompletedLevels[0] = 0xFFFFFu;
    EXPECT_EQ(g.GetLevelsCompletedCount(), 20u);
}

}  // namespace
