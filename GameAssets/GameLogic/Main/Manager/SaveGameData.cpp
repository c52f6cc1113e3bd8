/*
 * Converts save records to and from a fixed little-endian image, fills in default records and
 * scores a slot's completion. Writing clears the buffer, then stores the fields at their named
 * offsets through ImageWriter; reading takes the same offsets through ImageReader, with a
 * SlotParser judging one slot at a time. The write and read functions mirror each other, so a
 * changed field or offset has to change in both. The file functions wrap the image functions with
 * a leading 4-byte word.
 */
#include "GameAssets/GameLogic/Main/Manager/SaveGameData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Platform/Os/Log.h"

using namespace savelayout;

namespace {

// Little-endian stores into a zeroed buffer of known size.
struct ImageWriter {
    // Start of the whole buffer, not of the current record, so the offsets passed in already
    // include the record's base. Stores aren't bounds-checked: the buffer must cover the highest
    // offset used.
    uint8_t* p;
    void U8(size_t off, uint8_t v) { p[off] = v; }
    // On a little-endian host a value's bytes are already in file order: one store each.
    void U16(size_t off, uint16_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p + off, &v, 2);
        } else {
            p[off] = uint8_t(v);
            p[off + 1] = uint8_t(v >> 8);
        }
    }
    void U32(size_t off, uint32_t v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p + off, &v, 4);
        } else {
            for (int i = 0; i < 4; ++i) p[off + i] = uint8_t(v >> (8 * i));
        }
    }
    void F32(size_t off, float f) { U32(off, std::bit_cast<uint32_t>(f)); }
    void Bytes(size_t off, const uint8_t* src, size_t n) { std::memcpy(p + off, src, n); }
};

// Little-endian reads bounded by the buffer: a read past the end yields zero and marks the
// reader short.
struct ImageReader {
    const uint8_t* p;
    size_t n;
    bool bShort = false;
    bool Has(size_t off, size_t len) {
        // Testing off first keeps n - off from wrapping, and off + len is never computed, so a
        // huge length can't wrap either. With n 10, off 8 and len 4, the test 4 > 2 marks the
        // reader short, and it stays so.
        if (off > n || len > n - off) {
            bShort = true;
            return false;
        }
        return true;
    }
    uint8_t U8(size_t off) { return Has(off, 1) ? p[off] : 0; }
    uint16_t U16(size_t off) { return Has(off, 2) ? uint16_t(p[off] | p[off + 1] << 8) : 0; }
    uint32_t U32(size_t off) {
        if (!Has(off, 4)) return 0;
        // The casts come before the shifts because a byte of 0x80 or more moved up 24 places would
        // not fit a signed int.
        return uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
    }
    float F32(size_t off) { return std::bit_cast<float>(U32(off)); }
    void Bytes(size_t off, uint8_t* dst, size_t len) {
        if (!Has(off, len)) {
            std::memset(dst, 0, len);
            return;
        }
        std::memcpy(dst, p + off, len);
    }
};

// b is where this record starts in the buffer, and the field offsets are relative to it. Gaps
// between fields, such as the three bytes after aCostumesViewed (69 to 71), are not written here
// and stay zero from the caller's memset.
void WriteGame(ImageWriter& w, size_t b, const GameManagerSaveData& g) {
    w.F32(b + kGMusicVolume, g.fMusicVolume);
    w.F32(b + kGSFXVolume, g.fSFXVolume);
    w.F32(b + kGVOVolume, g.fVOVolume);
    w.F32(b + kGDisplayAdjust, g.fDisplayAdjustment);
    w.U8(b + kGSubtitles, g.uiSubtitlesShown);
    w.U8(b + kGUnused17, g.uiUnused17);
    w.U8(b + kGCameraYInverted, g.bCameraYAxisInverted);
    w.U8(b + kGCameraXInverted, g.bCameraXAxisInverted);
    w.U8(b + kGControlPreset, g.uiControlPreset);
    w.Bytes(b + kGFigurines, g.aFigurinesViewed, 8);
    w.Bytes(b + kGCharBios, g.aCharBiosViewed, 8);
    w.Bytes(b + kGMovies, g.aMoviesViewed, 8);
    w.Bytes(b + kGConceptArts, g.aConceptArtsViewed, 16);
    w.Bytes(b + kGCostumes, g.aCostumesViewed, 8);
    for (size_t i = 0; i < kDifficulties; ++i) w.U32(b + kGCompletedLevels + 4 * i, g.auiCompletedLevels[i]);
    for (size_t i = 0; i < kHeroes; ++i) w.U32(b + kGPreferredCostume + 4 * i, g.auiPreferredCostume[i]);
    w.U8(b + kGCostumeKeyCount, g.uiCostumeKeyCount);
    for (size_t i = 0; i < kVelkarSlots; ++i) w.U32(b + kGVelkarKeys + 4 * i, g.auiVelkarKeys[i]);
    w.U32(b + kGVelkarCount, g.uiVelkarCount);
    for (size_t i = 0; i < kSessions; ++i) w.U16(b + kGSessionVelkarFlags + 2 * i, g.auiSessionVelkarFlags[i]);
    w.U32(b + kGEmblemCount, g.uiEmblemCount);
    for (size_t i = 0; i < kSessions; ++i) {
        // Twelve bytes per record, hours then minutes then seconds: record 2 starts at 944 + 24 =
        // 968 within the game record.
        const size_t o = b + kGRecords + kRecordSize * i;
        w.U32(o, g.aRecords[i].uiHours);
        w.U32(o + 4, g.aRecords[i].uiMinutes);
        w.F32(o + 8, g.aRecords[i].fSeconds);
    }
    w.U8(b + kGContinueAct, g.uiContinueAct);
    w.U8(b + kGContinueSection, g.uiContinueSection);
    w.U8(b + kGContinueIndex, g.uiContinueIndex);
    w.U8(b + kGContinueLowestDifficulty, g.uiContinueLowestDifficulty);
    w.U8(b + kGDifficulty, g.uiGameplayDifficulty);
    w.U32(b + kGDefeatedEnemies, g.uiDefeatedEnemiesCount);
    w.U32(b + kGAvoidedWithGhost, g.uiAvoidedAttackWithGhostCount);
    w.U32(b + kGEvaded, g.uiEvadedAttackCount);
    w.U32(b + kGBreakDance, g.uiBreakDanceLandedCount);
    w.U32(b + kGWebHammer, g.uiWebHammerLandedCount);
    for (size_t i = 0; i < kHeroStatSlots; ++i) {
        w.U32(b + kGGrabAttacks + 4 * i, g.auiGrabAttackCount[i]);
        w.U32(b + kGAirAttacks + 4 * i, g.auiAirAttackCount[i]);
    }
    for (size_t i = 0; i < kHeroes; ++i) {
        w.U32(b + kGCombatMoveDoneCount + 4 * i, g.auiCombatMoveDoneCount[i]);
        w.Bytes(b + kGCombatMoveDone + kCombatMoveBytes * i, g.aCombatMoveDone[i], kCombatMoveBytes);
    }
    w.U32(b + kGTutorialItems, g.uiTutorialItems);
    w.U16(b + kGNewMenuItems, g.uiNewMenuItems);
}

void WriteChallenge(ImageWriter& w, size_t b, const ChallengeManagerSaveData& c) {
    // Packs two fields into one word, the state in the low byte and the value in the upper 24
    // bits: state 2 with value 0xFFFFFF gives 0xFFFFFF02. The mask drops value bits above the
    // 24th, so a larger value does not read back the same.
    for (size_t i = 0; i < kChallenges; ++i) w.U32(b + kCStates + 4 * i, c.auiState[i] | (c.auiValue[i] & 0xFFFFFFu) << 8);
    w.Bytes(b + kCRewardStates, c.auiRewardState, kRewards);
    w.Bytes(b + kCRewardFlags, c.auiRewardFlags, kRewardFlags);
}

void WritePlayer(ImageWriter& w, size_t b, const PlayerSaveData& p) {
    // The signed health goes out as its two's-complement bits: the default -1 is stored as
    // 0xFFFFFFFF, and the cast in ReadPlayer turns it back into -1.
    for (size_t i = 0; i < kHeroes; ++i) w.U32(b + kPCheckpointHealth + 4 * i, uint32_t(p.aiCheckpointHealth[i]));
    w.U32(b + kPEssence, p.uiVelkarEssenceCount);
    w.U32(b + kPGolden, p.uiGoldenVelkarCount);
    w.U32(b + kPFlux, p.uiTimeParadoxFluxCount);
    w.U32(b + kPDeaths, p.uiDeathCount);
    for (size_t i = 0; i < kEmblemSlots; ++i) w.U32(b + kPEmblemKeys + 4 * i, p.auiEmblemKeys[i]);
    w.U32(b + kPEmblemCount, p.uiEmblemCount);
    w.Bytes(b + kPEmblemBits, p.aEmblemsCollected, kEmblemBitBytes);
    w.U32(b + kPSessionEmblems, p.uiSessionEmblemCount);
}

// Lays the three records end to end from b: game at 0, challenge at 1284, player at 1820, 3,092
// bytes in total. Both serialisers use it, so a standalone block has the same bytes as the one
// inside a slot.
void WriteAll(ImageWriter& w, size_t b, const AllGameSaveData& a) {
    WriteGame(w, b + kAllGame, a.mGame);
    WriteChallenge(w, b + kAllChallenge, a.mChallenge);
    WritePlayer(w, b + kAllPlayer, a.mPlayer);
}

// Reads one slot; false (with a `gamesave` line naming the field) when a field is out of range.
class SlotParser {
public:
    // Holds the reader by reference, so the reader must outlive the parser. One parser serves one
    // slot, because mbOk never returns to true once a check has failed.
    SlotParser(ImageReader& r, unsigned slot) : mR(r), muiSlot(slot) {}

    // Reading goes on to the end even after a failed check, so on false s is filled with a mix of
    // good and refused values and the caller must discard it.
    bool Read(size_t b, SaveGameSlot& s) {
        s.uiEmpty = mR.U8(b + kSlotEmpty);
        Check(s.uiEmpty <= 1, "empty flag", s.uiEmpty, "0 or 1");
        s.mDate.uiYear = mR.U16(b + kSlotYear);
        s.mDate.uiMonth = mR.U8(b + kSlotMonth);
        s.mDate.uiDay = mR.U8(b + kSlotDay);
        s.mDate.uiWeekDay = mR.U8(b + kSlotWeekDay);
        s.mDate.uiHour = mR.U8(b + kSlotHour);
        s.mDate.uiMinute = mR.U8(b + kSlotMinute);
        s.mDate.uiSecond = mR.U8(b + kSlotSecond);
        CheckDate(s);
        s.mPlayTime.uiHours = mR.U32(b + kSlotPlayHours);
        s.mPlayTime.uiMinutes = mR.U32(b + kSlotPlayMinutes);
        s.mPlayTime.fSeconds = mR.F32(b + kSlotPlaySeconds);
        Check(s.mPlayTime.uiMinutes < 60, "play-time minutes", s.mPlayTime.uiMinutes, "0 to 59");
        CheckSeconds(s.mPlayTime.fSeconds, "play-time seconds");
        ReadGame(b + kSlotData + kAllGame, s.mData.mGame);
        ReadChallenge(b + kSlotData + kAllChallenge, s.mData.mChallenge);
        ReadPlayer(b + kSlotData + kAllPlayer, s.mData.mPlayer);
        // A short read also fails the slot, even when the zeros it supplied were within range.
        return mbOk && !mR.bShort;
    }

private:
    void Check(bool ok, const char* field, uint32_t value, const char* range) {
        // The first failure wins: later ones return here without a log line, so a refused slot
        // produces a single message.
        if (ok || !mbOk) return;
        mbOk = false;
        VK_LOG("gamesave", "slot %u refused: %s %u out of range (%s)", muiSlot, field, value, range);
    }
    // A slot in use carries the date of its last save; an unset date (all zero) is allowed.
    void CheckDate(const SaveGameSlot& s) {
        const SaveDate& d = s.mDate;
        // Comparing with a default SaveDate includes the year, so a date with nothing but the year
        // set still goes through the checks and fails on month 0.
        if (s.uiEmpty != 0 || d == SaveDate()) return;
        Check(d.uiMonth >= 1 && d.uiMonth <= 12, "month", d.uiMonth, "1 to 12");
        Check(d.uiDay >= 1 && d.uiDay <= 31, "day", d.uiDay, "1 to 31");
        Check(d.uiWeekDay <= 6, "weekday", d.uiWeekDay, "0 to 6");
        Check(d.uiHour <= 23, "hour", d.uiHour, "0 to 23");
        Check(d.uiMinute <= 59, "minute", d.uiMinute, "0 to 59");
        Check(d.uiSecond <= 59, "second", d.uiSecond, "0 to 59");
    }
    void CheckFlag(uint8_t v, const char* field) { Check(v <= 1, field, v, "0 or 1"); }
    void CheckSeconds(float f, const char* field) {
        // The upper bound is exclusive: 59.99 passes and 60 fails, while isfinite turns away NaN
        // and infinity. The float checks log for themselves because Check takes its value as an
        // integer.
        if (!mbOk || (std::isfinite(f) && f >= 0.0f && f < 60.0f)) return;
        mbOk = false;
        VK_LOG("gamesave", "slot %u refused: %s %g out of range (0 to below 60)", muiSlot, field, double(f));
    }
    void CheckVolume(float f, const char* field) {
        if (!mbOk || (std::isfinite(f) && f >= 0.0f && f <= 1.0f)) return;
        mbOk = false;
        VK_LOG("gamesave", "slot %u refused: %s %g out of range (0 to 1)", muiSlot, field, double(f));
    }

    void ReadGame(size_t b, GameManagerSaveData& g) {
        g.fMusicVolume = mR.F32(b + kGMusicVolume);
        g.fSFXVolume = mR.F32(b + kGSFXVolume);
        g.fVOVolume = mR.F32(b + kGVOVolume);
        g.fDisplayAdjustment = mR.F32(b + kGDisplayAdjust);
        CheckVolume(g.fMusicVolume, "music volume");
        CheckVolume(g.fSFXVolume, "sound-effect volume");
        CheckVolume(g.fVOVolume, "voice volume");
        if (mbOk && !(std::isfinite(g.fDisplayAdjustment) && std::fabs(g.fDisplayAdjustment) <= 1.0f)) {
            mbOk = false;
            VK_LOG("gamesave", "slot %u refused: display adjustment %g out of range (-1 to 1)", muiSlot,
                   double(g.fDisplayAdjustment));
        }
        g.uiSubtitlesShown = mR.U8(b + kGSubtitles);
        g.uiUnused17 = mR.U8(b + kGUnused17);
        g.bCameraYAxisInverted = mR.U8(b + kGCameraYInverted);
        g.bCameraXAxisInverted = mR.U8(b + kGCameraXInverted);
        g.uiControlPreset = mR.U8(b + kGControlPreset);
        CheckFlag(g.uiSubtitlesShown, "subtitles flag");
        CheckFlag(g.bCameraYAxisInverted, "camera Y inversion flag");
        CheckFlag(g.bCameraXAxisInverted, "camera X inversion flag");
        mR.Bytes(b + kGFigurines, g.aFigurinesViewed, 8);
        mR.Bytes(b + kGCharBios, g.aCharBiosViewed, 8);
        mR.Bytes(b + kGMovies, g.aMoviesViewed, 8);
        mR.Bytes(b + kGConceptArts, g.aConceptArtsViewed, 16);
        mR.Bytes(b + kGCostumes, g.aCostumesViewed, 8);
        for (size_t i = 0; i < kDifficulties; ++i) g.auiCompletedLevels[i] = mR.U32(b + kGCompletedLevels + 4 * i);
        for (size_t i = 0; i < kHeroes; ++i) {
            g.auiPreferredCostume[i] = mR.U32(b + kGPreferredCostume + 4 * i);
            Check(g.auiPreferredCostume[i] < kCostumeLimit, "preferred costume", g.auiPreferredCostume[i], "0 to 63");
        }
        g.uiCostumeKeyCount = mR.U8(b + kGCostumeKeyCount);
        Check(g.uiCostumeKeyCount <= kCostumeLimit, "costume key count", g.uiCostumeKeyCount, "0 to 64");
        // Counts the occupied key slots, 0xFFFFFFFF marking a free one. With three keys present, a
        // stored count of 3 or less passes and 4 refuses the slot. Where the keys sit in the array
        // is not tested.
        uint32_t used = 0;
        for (size_t i = 0; i < kVelkarSlots; ++i) {
            g.auiVelkarKeys[i] = mR.U32(b + kGVelkarKeys + 4 * i);
            used += g.auiVelkarKeys[i] != 0xFFFFFFFFu;
        }
        g.uiVelkarCount = mR.U32(b + kGVelkarCount);
        Check(g.uiVelkarCount <= used, "hidden-collectible count", g.uiVelkarCount, "at most the keys present");
        for (size_t i = 0; i < kSessions; ++i) {
            g.auiSessionVelkarFlags[i] = mR.U16(b + kGSessionVelkarFlags + 2 * i);
            // The mask is one unbroken run of low bits, so a plain comparison is the same as
            // testing that bits 10 to 15 are clear: 1023 passes, 1024 fails.
            Check(g.auiSessionVelkarFlags[i] <= kVelkarSessionMask, "session collectible set",
                  g.auiSessionVelkarFlags[i], "10 bits");
        }
        g.uiEmblemCount = mR.U32(b + kGEmblemCount);
        for (size_t i = 0; i < kSessions; ++i) {
            const size_t o = b + kGRecords + kRecordSize * i;
            g.aRecords[i].uiHours = mR.U32(o);
            g.aRecords[i].uiMinutes = mR.U32(o + 4);
            g.aRecords[i].fSeconds = mR.F32(o + 8);
            Check(g.aRecords[i].uiMinutes < 60, "record-time minutes", g.aRecords[i].uiMinutes, "0 to 59");
            CheckSeconds(g.aRecords[i].fSeconds, "record-time seconds");
        }
        g.uiContinueAct = mR.U8(b + kGContinueAct);
        // A fresh record stores 5 here and has to load again after being saved, so 5 passes
        // alongside 0 to 2, while 3 and 4 are refused. The checkpoint and difficulty checks below
        // admit their unset values for the same reason.
        Check(g.uiContinueAct <= 2 || g.uiContinueAct == kNoAct, "act", g.uiContinueAct, "0 to 2, or 5");
        g.uiContinueSection = mR.U8(b + kGContinueSection);
        g.uiContinueIndex = mR.U8(b + kGContinueIndex);
        Check(g.uiContinueIndex < kCheckpointLimit || g.uiContinueIndex == kNone8, "checkpoint", g.uiContinueIndex,
              "0 to 178, or 255");
        g.uiContinueLowestDifficulty = mR.U8(b + kGContinueLowestDifficulty);
        Check(g.uiContinueLowestDifficulty <= kDifficultyUnset, "lowest difficulty", g.uiContinueLowestDifficulty,
              "0 to 3");
        g.uiGameplayDifficulty = mR.U8(b + kGDifficulty);
        Check(g.uiGameplayDifficulty <= kDifficultyUnset, "difficulty", g.uiGameplayDifficulty, "0 to 3");
        g.uiDefeatedEnemiesCount = mR.U32(b + kGDefeatedEnemies);
        g.uiAvoidedAttackWithGhostCount = mR.U32(b + kGAvoidedWithGhost);
        g.uiEvadedAttackCount = mR.U32(b + kGEvaded);
        g.uiBreakDanceLandedCount = mR.U32(b + kGBreakDance);
        g.uiWebHammerLandedCount = mR.U32(b + kGWebHammer);
        for (size_t i = 0; i < kHeroStatSlots; ++i) {
            g.auiGrabAttackCount[i] = mR.U32(b + kGGrabAttacks + 4 * i);
            g.auiAirAttackCount[i] = mR.U32(b + kGAirAttacks + 4 * i);
        }
        for (size_t i = 0; i < kHeroes; ++i) {
            g.auiCombatMoveDoneCount[i] = mR.U32(b + kGCombatMoveDoneCount + 4 * i);
            mR.Bytes(b + kGCombatMoveDone + kCombatMoveBytes * i, g.aCombatMoveDone[i], kCombatMoveBytes);
        }
        g.uiTutorialItems = mR.U32(b + kGTutorialItems);
        g.uiNewMenuItems = mR.U16(b + kGNewMenuItems);
    }

    void ReadChallenge(size_t b, ChallengeManagerSaveData& c) {
        for (size_t i = 0; i < kChallenges; ++i) {
            const uint32_t word = mR.U32(b + kCStates + 4 * i);
            // Undoes the packing of WriteChallenge: the narrowing cast keeps the low byte and the
            // shift leaves 24 bits, so 0xFFFFFF02 gives state 2 and value 0xFFFFFF. State 0 is
            // refused, so a zero-filled challenge record can't pass.
            c.auiState[i] = uint8_t(word);
            c.auiValue[i] = word >> 8;
            Check(c.auiState[i] >= 1 && c.auiState[i] <= kChallengeStateLimit, "challenge state", c.auiState[i], "1 to 5");
        }
        mR.Bytes(b + kCRewardStates, c.auiRewardState, kRewards);
        for (size_t i = 0; i < kRewards; ++i) Check(c.auiRewardState[i] <= 2, "challenge reward state", c.auiRewardState[i], "0 to 2");
        mR.Bytes(b + kCRewardFlags, c.auiRewardFlags, kRewardFlags);
    }

    void ReadPlayer(size_t b, PlayerSaveData& p) {
        for (size_t i = 0; i < kHeroes; ++i) p.aiCheckpointHealth[i] = int32_t(mR.U32(b + kPCheckpointHealth + 4 * i));
        p.uiVelkarEssenceCount = mR.U32(b + kPEssence);
        p.uiGoldenVelkarCount = mR.U32(b + kPGolden);
        p.uiTimeParadoxFluxCount = mR.U32(b + kPFlux);
        p.uiDeathCount = mR.U32(b + kPDeaths);
        // Same rule as for the collectible keys in ReadGame: the stored count may be lower than
        // the number of occupied slots but not higher.
        uint32_t used = 0;
        for (size_t i = 0; i < kEmblemSlots; ++i) {
            p.auiEmblemKeys[i] = mR.U32(b + kPEmblemKeys + 4 * i);
            used += p.auiEmblemKeys[i] != 0xFFFFFFFFu;
        }
        p.uiEmblemCount = mR.U32(b + kPEmblemCount);
        Check(p.uiEmblemCount <= used, "emblem count", p.uiEmblemCount, "at most the keys present");
        mR.Bytes(b + kPEmblemBits, p.aEmblemsCollected, kEmblemBitBytes);
        p.uiSessionEmblemCount = mR.U32(b + kPSessionEmblems);
    }

    ImageReader& mR;
    unsigned muiSlot;
    bool mbOk = true;
};

}  // namespace

// The key array has no default initialiser, so it is filled here. The parser takes 0xFFFFFFFF as
// free; zeros would count as 200 keys in use.
GameManagerSaveData::GameManagerSaveData() {
    for (uint32_t& k : auiVelkarKeys) k = 0xFFFFFFFFu;
}

uint32_t GameManagerSaveData::GetLevelsCompletedCount() const {
    return uint32_t(std::popcount(auiCompletedLevels[0] & 0xFFFFFu));
}

// States must start within 1 to 5, or a saved fresh record would be refused on loading. 0xFFFFFF
// is the largest value that survives the 24-bit packing, so the defaults read back equal. State 2
// lies just below the states counted as completed.
ChallengeManagerSaveData::ChallengeManagerSaveData() {
    for (uint8_t& s : auiState) s = 2;
    for (uint32_t& v : auiValue) v = 0xFFFFFFu;
}

uint32_t ChallengeManagerSaveData::GetCompletedChallengesCount() const {
    uint32_t n = 0;
    for (uint8_t s : auiState) n += s >= 3 && s <= 5 ? 1 : 0;
    return n;
}

PlayerSaveData::PlayerSaveData() {
    for (uint32_t& k : auiEmblemKeys) k = 0xFFFFFFFFu;
}

// Scores the slot in points, 10,000 making 100 percent: sessions 5,000, hidden collectibles 1,000,
// challenges 2,000, reward flags 1,000 and the three reward lists 1,000 together. Shares are cut
// to whole points one by one before they are added. uiEmpty is not consulted, so a slot marked
// empty is scored from whatever records it holds.
uint32_t SaveGameSlot::CalculateSavegameCompletion(const SaveCompletionTables& t) const {
    static constexpr uint32_t kPointsForAllSessionsOnDifficulty[kDifficulties] = {3500, 500, 1000};
    const GameManagerSaveData& g = mData.mGame;
    const ChallengeManagerSaveData& c = mData.mChallenge;
    uint32_t points = 0;
    for (size_t d = 0; d < kDifficulties; ++d) {
        const int bits = std::popcount(g.auiCompletedLevels[d] & 0x1FFFFu);
        // The factor is about 1/17, matching the 17 bits kept by the mask. Eight sessions on
        // difficulty 0 give 8 * 0.05882353 * 3500, about 1647.06, so 1,647 points.
        points += uint32_t(float(bits) * 0.05882353f * float(kPointsForAllSessionsOnDifficulty[d]));
    }
    if (t.uiHiddenCollectibleTotal) {
        points += uint32_t(float(g.uiVelkarCount) / float(t.uiHiddenCollectibleTotal) * 1000.0f);
    }
    if (t.uiChallengeCount) {
        uint32_t above2 = 0, above3 = 0, done = 0;
        for (size_t i = 0; i < kChallenges; ++i) {
            // The three counts are nested: state 3 enters the first, state 4 the first two, and
            // state 5 all three. With a challenge count of 64 and 16 challenges at state 5, the
            // rest at 2, the shares are 125, 125 and 250 points.
            above2 += c.auiState[i] > 2;
            above3 += c.auiState[i] > 3;
            done += c.auiState[i] == 5;
        }
        const float n = float(t.uiChallengeCount);
        points += uint32_t(float(above2) / n * 500.0f);
        points += uint32_t(float(above3) / n * 500.0f);
        points += uint32_t(float(done) / n * 1000.0f);
    }
    uint32_t counted = 0, given = 0;
    // Index 0 is left out. Rewards without a mark in abRewardCounts don't enter the divisor, and
    // bit 0 alone of a flag byte decides whether it counts as given.
    for (size_t r = 1; r < kRewardFlags; ++r) {
        if (!t.abRewardCounts[r]) continue;
        ++counted;
        given += c.auiRewardFlags[r] & 1;
    }
    if (counted) points += uint32_t(float(given) / float(counted) * 1000.0f);
    // A share over reward indices: the fraction of those found whose saved state is 2.
    auto rewardShare = [&](const std::vector<uint32_t>& list, size_t count, float weight) {
        uint32_t found = 0, won = 0;
        for (size_t k = 0; k < count; ++k) {
            // A list shorter than count supplies kRewards for the missing entries, which the next
            // test skips along with other indices outside auiRewardState. Skipped entries stay out
            // of the divisor: 4 valid indices with 1 won, at weight 250, give 62.5, cut to 62.
            const uint32_t reward = k < list.size() ? list[k] : uint32_t(kRewards);
            if (reward >= kRewards) continue;
            ++found;
            won += c.auiRewardState[reward] == 2;
        }
        return found ? uint32_t(float(won) / float(found) * weight) : 0u;
    };
    points += rewardShare(t.costumeRewards, 59, 250.0f);
    points += rewardShare(t.rewardListA, 33, 250.0f);
    points += rewardShare(t.rewardListB, 33, 500.0f);
    // Integer division rounds down, so 9,999 points are 99 percent. The cap covers stored counts
    // above the table totals, for instance more collectibles than uiHiddenCollectibleTotal.
    const uint32_t percent = points / 100;
    return percent > 100 ? 100 : percent;
}

void SaveImageSetSaveData(SaveGameData& image, const SaveGameData& loaded) {
    image.uiEarlierGameFound = loaded.uiEarlierGameFound;
    for (size_t n = 0; n < kSlotCount; ++n) image.aSlots[n] = loaded.aSlots[n];
}

void SaveImageClearSaveGame(SaveGameData& image) {
    for (SaveGameSlot& slot : image.aSlots) slot.uiEmpty = 1;
}

void SaveImageUpdateSlot(SaveGameData& image, uint32_t slot, const SaveDate& now, const LevelRatingStatistics& playTime,
                         const AllGameSaveData& permanent) {
    image.uiVersion = kVersion;
    image.uiSize = uint32_t(kImageSize);
    if (slot >= kSlotCount) return;
    image.aSlots[slot].mDate = now;
    image.aSlots[slot].mPlayTime = playTime;
    image.aSlots[slot].mData = permanent;
}

void SerialiseAllGameSaveData(const AllGameSaveData& data, uint8_t* out) {
    // Zeroing first gives the padding a fixed value, so leftover bytes of the buffer never reach
    // the save. out must hold 3,092 bytes.
    std::memset(out, 0, kAllSize);
    ImageWriter w{out};
    WriteAll(w, 0, data);
}

void SerialiseSaveGameData(const SaveGameData& data, uint8_t* out) {
    std::memset(out, 0, kImageSize);
    ImageWriter w{out};
    // Version and size are written as stored in data, not from the constants; other values there
    // produce an image that ParseSaveGameData refuses.
    w.U32(kOffVersion, data.uiVersion);
    w.U32(kOffSize, data.uiSize);
    w.U8(kOffEarlierGame, data.uiEarlierGameFound);
    for (size_t n = 0; n < kSlotCount; ++n) {
        const SaveGameSlot& s = data.aSlots[n];
        // Slots follow each other without gaps: slot 2 starts at 12 + 2 * 3116 = 6244 and ends at
        // 9360, the end of the image.
        const size_t b = kOffSlots + kSlotSize * n;
        w.U8(b + kSlotEmpty, s.uiEmpty);
        w.U16(b + kSlotYear, s.mDate.uiYear);
        w.U8(b + kSlotMonth, s.mDate.uiMonth);
        w.U8(b + kSlotDay, s.mDate.uiDay);
        w.U8(b + kSlotWeekDay, s.mDate.uiWeekDay);
        w.U8(b + kSlotHour, s.mDate.uiHour);
        w.U8(b + kSlotMinute, s.mDate.uiMinute);
        w.U8(b + kSlotSecond, s.mDate.uiSecond);
        w.U32(b + kSlotPlayHours, s.mPlayTime.uiHours);
        w.U32(b + kSlotPlayMinutes, s.mPlayTime.uiMinutes);
        w.F32(b + kSlotPlaySeconds, s.mPlayTime.fSeconds);
        WriteAll(w, b + kSlotData, s.mData);
    }
}

// Damaged slots show up in report alone: the return value is still kSaveParse_Ok, so a caller that
// passes null can't tell a refused slot from an empty one by the result.
SaveParseResult_e ParseSaveGameData(const uint8_t* data, size_t size, SaveGameData& out, SaveParseReport* report) {
    SaveParseReport local;
    SaveParseReport& rep = report ? *report : local;
    rep = SaveParseReport();
    ImageReader r{data, size};
    const uint32_t version = r.U32(kOffVersion);
    const uint32_t sizeField = r.U32(kOffSize);
    // A truncated file keeps its header intact: the byte count decides first.
    if (size != kImageSize) {
        VK_LOG("gamesave", "image refused: %zu bytes, want %zu", size, kImageSize);
        rep.eResult = kSaveParse_WrongSize;
        return rep.eResult;
    }
    if (version != kVersion) {
        VK_LOG("gamesave", "image refused: version %u, want %u", version, kVersion);
        rep.eResult = kSaveParse_WrongVersion;
        return rep.eResult;
    }
    if (sizeField != kImageSize) {
        VK_LOG("gamesave", "image refused: size field %u, want %zu", sizeField, kImageSize);
        rep.eResult = kSaveParse_WrongSize;
        return rep.eResult;
    }
    out.uiVersion = version;
    out.uiSize = sizeField;
    out.uiEarlierGameFound = r.U8(kOffEarlierGame);
    for (unsigned n = 0; n < kSlotCount; ++n) {
        // Parsed into a local, so a partly accepted slot never reaches out. The parser is new for
        // each slot, so one slot's failure doesn't carry over to the next.
        SaveGameSlot slot;
        SlotParser parser(r, n);
        const uint8_t* raw = data + kOffSlots + kSlotSize * n;
        // Tested ahead of the parser, which would refuse these bytes for challenge state 0 and
        // have the slot reported as damaged. The byte-count check above guarantees that raw covers
        // a full slot.
        if (std::all_of(raw, raw + kSlotSize, [](uint8_t b) { return b == 0; })) {
            // Nothing was ever written there: an empty slot, not one in use with zero in every field.
            VK_LOG("gamesave", "slot %u is all zero: empty", n);
            out.aSlots[n] = SaveGameSlot();
        } else if (parser.Read(kOffSlots + kSlotSize * n, slot)) {
            out.aSlots[n] = slot;
        } else {
            out.aSlots[n] = SaveGameSlot();
            rep.abSlotDamaged[n] = true;
        }
    }
    return rep.eResult;
}

std::vector<uint8_t> MakeSaveFile(const SaveGameData& data) {
    // The zero fill supplies the leading word; the image then starts at byte 4, for 9,364 bytes in
    // total.
    std::vector<uint8_t> file(kFileSize, 0);
    SerialiseSaveGameData(data, file.data() + kFileWordSize);
    return file;
}

SaveParseResult_e ParseSaveFile(const uint8_t* data, size_t size, SaveGameData& out, SaveParseReport* report) {
    // Keeps size - kFileWordSize from wrapping to a huge value. Exactly 4 bytes pass this test and
    // are then refused by ParseSaveGameData as an image of 0 bytes.
    if (size < kFileWordSize) {
        VK_LOG("gamesave", "file refused: %zu bytes, want %zu", size, kFileSize);
        if (report) *report = SaveParseReport{kSaveParse_WrongSize, {}};
        return kSaveParse_WrongSize;
    }
    return ParseSaveGameData(data + kFileWordSize, size - kFileWordSize, out, report);
}
