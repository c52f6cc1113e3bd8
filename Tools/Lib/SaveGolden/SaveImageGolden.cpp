/*
 * Builds a known save state and, separately, the file image that belongs to it. KnownState fills
 * two slots with values that depend on slot and field, and leaves the third as constructed.
 * HandBuiltFile takes that same state and places each value at a literal byte offset, so the image
 * doesn't depend on how the compiler lays out the structs. A field added or moved needs a value in
 * FillSlot and an offset in WriteSlot, and the file size must still add up.
 */
#include "Tools/Lib/SaveGolden/SaveImageGolden.h"

#include <bit>

namespace savegolden {
namespace {

// The value every field of a slot takes: a base per slot plus the field's own number, so that a
// field written at the wrong place shows.
uint32_t V(uint32_t slot, uint32_t field) { return (slot + 1) * 0x1000u + field; }

// Fills one slot; n is 0 or 1 here. Nearly every value shifts with n, so slots written in the
// wrong order show up. Entries not assigned keep what the constructor gave them.
void FillSlot(SaveGameSlot& s, uint32_t n) {
    s.uiEmpty = 0;
    s.mDate = {uint16_t(2020 + n), uint8_t(3 + n), uint8_t(14 + n), uint8_t(n), uint8_t(9 + n), uint8_t(26 + n),
               uint8_t(53 - n)};
    s.mPlayTime = {V(n, 1), 17 + n, 12.5f + float(n)};
    GameManagerSaveData& g = s.mData.mGame;
    // The floats in this function are sums of powers of two, so they are exact and can be compared
    // bit for bit.
    g.fMusicVolume = 0.75f;
    g.fSFXVolume = 0.5f - 0.125f * float(n);
    g.fVOVolume = 0.25f;
    g.fDisplayAdjustment = -0.5f + float(n) * 0.25f;
    g.uiSubtitlesShown = 0;
    g.uiUnused17 = uint8_t(0x40 + n);
    g.bCameraYAxisInverted = 1;
    g.bCameraXAxisInverted = uint8_t(n & 1);
    g.uiControlPreset = uint8_t(2 + n);
    for (uint32_t i = 0; i < 8; ++i) {
        // Each array has its own starting value, so a byte tells its array and index: in slot 0,
        // 0x33 is aMoviesViewed[3].
        g.aFigurinesViewed[i] = uint8_t(0x10 + i + n);
        g.aCharBiosViewed[i] = uint8_t(0x20 + i + n);
        g.aMoviesViewed[i] = uint8_t(0x30 + i + n);
        g.aCostumesViewed[i] = uint8_t(0x50 + i + n);
    }
    for (uint32_t i = 0; i < 16; ++i) g.aConceptArtsViewed[i] = uint8_t(0x40 + i + n);
    g.auiCompletedLevels[0] = 0x1FFFFu >> n;
    g.auiCompletedLevels[1] = 0x00F0Fu;
    g.auiCompletedLevels[2] = 0x00003u << n;
    g.auiPreferredCostume[0] = 8 + n;
    g.auiPreferredCostume[1] = 3;
    g.uiCostumeKeyCount = uint8_t(4 + n);
    // Spreads twelve keys over the table with gaps between them. The last index is 11 * 17 = 187,
    // so none wraps or collides, and uiVelkarCount matches the number of keys.
    for (uint32_t i = 0; i < 12; ++i) g.auiVelkarKeys[(i * 17) % 200] = 0xC0DE0000u + i * 7 + n;
    g.uiVelkarCount = 12;
    for (uint32_t i = 0; i < 20; ++i) g.auiSessionVelkarFlags[i] = uint16_t((i * 37 + n) & 0x3FF);
    g.uiEmblemCount = V(n, 2);
    for (uint32_t i = 0; i < 20; ++i) g.aRecords[i] = {i, (i * 7 + n) % 60, float(i) + 0.25f};
    g.uiContinueAct = uint8_t(1 + n);
    g.uiContinueSection = uint8_t(6 + n);
    g.uiContinueIndex = uint8_t(40 + n);
    g.uiContinueLowestDifficulty = 0;
    g.uiGameplayDifficulty = uint8_t(1 + n);
    g.uiDefeatedEnemiesCount = V(n, 3);
    g.uiAvoidedAttackWithGhostCount = V(n, 4);
    g.uiEvadedAttackCount = V(n, 5);
    g.uiBreakDanceLandedCount = V(n, 6);
    g.uiWebHammerLandedCount = V(n, 7);
    for (uint32_t i = 0; i < 3; ++i) {
        // The numbers given to V must not repeat within a slot: these two arrays take 8 to 10 and
        // 11 to 13, the next fields go on from 14, and the player record ends at 21.
        g.auiGrabAttackCount[i] = V(n, 8 + i);
        g.auiAirAttackCount[i] = V(n, 11 + i);
    }
    for (uint32_t h = 0; h < 2; ++h) {
        g.auiCombatMoveDoneCount[h] = V(n, 14 + h);
        // The rows start 16 apart and hold 15 values, so they don't overlap: 0x80 to 0x8E and 0x90
        // to 0x9E in slot 0.
        for (uint32_t i = 0; i < 15; ++i) g.aCombatMoveDone[h][i] = uint8_t(0x80 + h * 16 + i + n);
    }
    g.uiTutorialItems = V(n, 16);
    g.uiNewMenuItems = uint16_t(0x0F0F + n);

    ChallengeManagerSaveData& c = s.mData.mChallenge;
    for (uint32_t i = 0; i < 70; ++i) {
        // Cycles through 1 to 5 and is never zero: in slot 0, entry 4 gets 5 and entry 5 gets 1.
        c.auiState[i] = uint8_t(1 + (i + n) % 5);
        // Repeats i in all three bytes, then adds n to the lowest. Entry 69 of slot 1 is 0x454546,
        // which fits the 24 bits the file has for it.
        c.auiValue[i] = (i * 0x10101u + n) & 0xFFFFFFu;
    }
    for (uint32_t i = 0; i < 174; ++i) c.auiRewardState[i] = uint8_t((i + n) % 3);
    for (uint32_t i = 0; i < 76; ++i) c.auiRewardFlags[i] = uint8_t((i + n) & 3);

    PlayerSaveData& p = s.mData.mPlayer;
    p.aiCheckpointHealth[0] = int32_t(100 + n);
    p.aiCheckpointHealth[1] = -1;
    p.uiVelkarEssenceCount = V(n, 17);
    p.uiGoldenVelkarCount = V(n, 18);
    p.uiTimeParadoxFluxCount = V(n, 19);
    p.uiDeathCount = V(n, 20);
    // The last index is 8 * 31 = 248, so the nine keys land in nine different places, as
    // uiEmblemCount says.
    for (uint32_t i = 0; i < 9; ++i) p.auiEmblemKeys[(i * 31) % 300] = 0xE0000000u + i + n;
    p.uiEmblemCount = 9;
    for (uint32_t i = 0; i < 38; ++i) p.aEmblemsCollected[i] = uint8_t(0xA0 + i + n);
    p.uiSessionEmblemCount = V(n, 21);
}

// Writes little-endian fields at offsets relative to `base`. The vector is held by reference and
// never grown, so it must already cover base + off. Each U8 keeps just the low byte, which lets
// callers pass a shifted value unmasked: U32(4, 9360), with 9360 = 0x2490, stores 90 24 00 00.
struct Bytes {
    std::vector<uint8_t>& f;
    size_t base;
    void U8(size_t off, uint32_t v) { f[base + off] = uint8_t(v); }
    void U16(size_t off, uint32_t v) {
        U8(off, v);
        U8(off + 1, v >> 8);
    }
    void U32(size_t off, uint32_t v) {
        U16(off, v);
        U16(off + 2, v >> 16);
    }
    void F32(size_t off, float v) { U32(off, std::bit_cast<uint32_t>(v)); }
};

// One slot at its file offset, field by field from the tables (slot-relative offsets; the game
// record at 24, the challenge record at 24 + 1,284, the player record at 24 + 1,820).
void WriteSlot(std::vector<uint8_t>& f, size_t at, const SaveGameSlot& s) {
    Bytes b{f, at};
    // Offsets passed over, such as 1, 10 and 11 here, are padding and keep the zeros the file was
    // created with.
    b.U8(0, s.uiEmpty);
    b.U16(2, s.mDate.uiYear);
    b.U8(4, s.mDate.uiMonth);
    b.U8(5, s.mDate.uiDay);
    b.U8(6, s.mDate.uiWeekDay);
    b.U8(7, s.mDate.uiHour);
    b.U8(8, s.mDate.uiMinute);
    b.U8(9, s.mDate.uiSecond);
    b.U32(12, s.mPlayTime.uiHours);
    b.U32(16, s.mPlayTime.uiMinutes);
    b.F32(20, s.mPlayTime.fSeconds);

    const GameManagerSaveData& g = s.mData.mGame;
    Bytes m{f, at + 24};
    m.F32(0, g.fMusicVolume);
    m.F32(4, g.fSFXVolume);
    m.F32(8, g.fVOVolume);
    m.F32(12, g.fDisplayAdjustment);
    m.U8(16, g.uiSubtitlesShown);
    m.U8(17, g.uiUnused17);
    m.U8(18, g.bCameraYAxisInverted);
    m.U8(19, g.bCameraXAxisInverted);
    m.U8(20, g.uiControlPreset);
    for (size_t i = 0; i < 8; ++i) {
        m.U8(21 + i, g.aFigurinesViewed[i]);
        m.U8(29 + i, g.aCharBiosViewed[i]);
        m.U8(37 + i, g.aMoviesViewed[i]);
        m.U8(61 + i, g.aCostumesViewed[i]);
    }
    // Fits between two arrays of the loop above: movies end at 37 + 8 = 45, and costumes start at
    // 45 + 16 = 61.
    for (size_t i = 0; i < 16; ++i) m.U8(45 + i, g.aConceptArtsViewed[i]);
    for (size_t i = 0; i < 3; ++i) m.U32(72 + 4 * i, g.auiCompletedLevels[i]);
    for (size_t i = 0; i < 2; ++i) m.U32(84 + 4 * i, g.auiPreferredCostume[i]);
    m.U8(92, g.uiCostumeKeyCount);
    // The whole table is written, unused entries too; it ends at 96 + 4 * 200 = 896, where the
    // count follows.
    for (size_t i = 0; i < 200; ++i) m.U32(96 + 4 * i, g.auiVelkarKeys[i]);
    m.U32(896, g.uiVelkarCount);
    for (size_t i = 0; i < 20; ++i) m.U16(900 + 2 * i, g.auiSessionVelkarFlags[i]);
    m.U32(940, g.uiEmblemCount);
    for (size_t i = 0; i < 20; ++i) {
        m.U32(944 + 12 * i, g.aRecords[i].uiHours);
        m.U32(948 + 12 * i, g.aRecords[i].uiMinutes);
        m.F32(952 + 12 * i, g.aRecords[i].fSeconds);
    }
    m.U8(1184, g.uiContinueAct);
    m.U8(1185, g.uiContinueSection);
    m.U8(1186, g.uiContinueIndex);
    m.U8(1187, g.uiContinueLowestDifficulty);
    m.U8(1188, g.uiGameplayDifficulty);
    m.U32(1192, g.uiDefeatedEnemiesCount);
    m.U32(1196, g.uiAvoidedAttackWithGhostCount);
    m.U32(1200, g.uiEvadedAttackCount);
    m.U32(1204, g.uiBreakDanceLandedCount);
    m.U32(1208, g.uiWebHammerLandedCount);
    for (size_t i = 0; i < 3; ++i) {
        m.U32(1212 + 4 * i, g.auiGrabAttackCount[i]);
        m.U32(1224 + 4 * i, g.auiAirAttackCount[i]);
    }
    for (size_t h = 0; h < 2; ++h) {
        m.U32(1236 + 4 * h, g.auiCombatMoveDoneCount[h]);
        for (size_t i = 0; i < 15; ++i) m.U8(1244 + 15 * h + i, g.aCombatMoveDone[h][i]);
    }
    m.U32(1276, g.uiTutorialItems);
    m.U16(1280, g.uiNewMenuItems);

    const ChallengeManagerSaveData& c = s.mData.mChallenge;
    Bytes ch{f, at + 24 + 1284};
    for (size_t i = 0; i < 70; ++i) {
        // State and value share one 4-byte word, with the state in the lowest byte. Entry 69 of
        // slot 1 has state 1 and value 0x454546, stored as 01 46 45 45.
        ch.U8(4 * i, c.auiState[i]);
        ch.U8(4 * i + 1, c.auiValue[i]);
        ch.U8(4 * i + 2, c.auiValue[i] >> 8);
        ch.U8(4 * i + 3, c.auiValue[i] >> 16);
    }
    for (size_t i = 0; i < 174; ++i) ch.U8(280 + i, c.auiRewardState[i]);
    for (size_t i = 0; i < 76; ++i) ch.U8(455 + i, c.auiRewardFlags[i]);

    const PlayerSaveData& p = s.mData.mPlayer;
    Bytes pl{f, at + 24 + 1820};
    // The cast keeps the bit pattern, so the -1 in the second entry is stored as FF FF FF FF.
    pl.U32(0, uint32_t(p.aiCheckpointHealth[0]));
    pl.U32(4, uint32_t(p.aiCheckpointHealth[1]));
    pl.U32(8, p.uiVelkarEssenceCount);
    pl.U32(12, p.uiGoldenVelkarCount);
    pl.U32(16, p.uiTimeParadoxFluxCount);
    pl.U32(20, p.uiDeathCount);
    for (size_t i = 0; i < 300; ++i) pl.U32(24 + 4 * i, p.auiEmblemKeys[i]);
    pl.U32(1224, p.uiEmblemCount);
    for (size_t i = 0; i < 38; ++i) pl.U8(1228 + i, p.aEmblemsCollected[i]);
    // Ends the record at 1268 + 4 = 1272, and with it the slot: 24 + 1820 + 1272 = 3116, the step
    // between slots in HandBuiltFile.
    pl.U32(1268, p.uiSessionEmblemCount);
}

}  // namespace

SaveGameData KnownState() {
    SaveGameData d;
    d.uiEarlierGameFound = 1;
    FillSlot(d.aSlots[0], 0);
    FillSlot(d.aSlots[1], 1);
    return d;
}

std::vector<uint8_t> HandBuiltFile() {
    const SaveGameData d = KnownState();
    // 4 leading bytes, a 12-byte header and three slots of 3116: 4 + 12 + 9348 = 9364. The leading
    // bytes stay zero.
    std::vector<uint8_t> f(9364, 0);
    Bytes h{f, 4};
    h.U32(0, 10);
    // Counts the bytes after the leading four: 9364 - 4.
    h.U32(4, 9360);
    h.U8(8, d.uiEarlierGameFound);
    // The slots start at 16, 3132 and 6248, and the last ends exactly at 9364. The unfilled third
    // slot is written like the others.
    for (size_t n = 0; n < 3; ++n) WriteSlot(f, 4 + 12 + 3116 * n, d.aSlots[n]);
    return f;
}

}  // namespace savegolden
