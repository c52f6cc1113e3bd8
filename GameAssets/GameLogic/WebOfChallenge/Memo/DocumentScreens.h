// What the memo and newspaper screens share: their tables read from parameter block resources
// (bounds-checked, clamped to what the screens hold), the one-time help popup, the fade clock
// that reverses from where it stands, and the closing report to the hub control. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"

namespace docscreen {

constexpr uint32_t kHubControlCRC = 0xB4E0AABFu;
constexpr uint32_t kLockedIconCRC = 0x9B3BA49Au;
constexpr uint32_t kInputMenuX = 7, kInputMenuY = 8, kInputSelect = 9, kInputBack = 10, kInputHelp = 21, kInputExit = 74;
constexpr uint32_t kMaxMemos = 60;
constexpr uint32_t kMaxNewspapers = 19;
constexpr uint32_t kUnlockedStatus = 2;

struct MemoRecord {
    uint32_t uiIcon = 0xFFFFFFFFu, uiPicture = 0xFFFFFFFFu, uiText = 0xFFFFFFFFu, uiReward = 0, uiTitle = 0xFFFFFFFFu;
};
// The memo table: one record per memo, at most 60 (more are dropped with one line). False when
// a record runs past the block (the records read before stay).
bool ParseMemoTable(const uint8_t* block, size_t size, std::vector<MemoRecord>& out);

struct NewspaperRecord {
    uint32_t uiSideA = 0xFFFFFFFFu, uiIcon = 0xFFFFFFFFu, uiSideB = 0xFFFFFFFFu, uiRewardB = 174, uiRewardA = 174,
             uiCaptionA = 0xFFFFFFFFu, uiCaptionB = 0xFFFFFFFFu;
};
struct NewspaperTable {
    float fFlipPeriod = 4.0f;
    float fHoldTime = 6.0f;
    std::vector<NewspaperRecord> papers;
};
// The newspaper table: the flip period and hold time, then at most 19 records (more are dropped
// with one line).
bool ParseNewspaperTable(const uint8_t* block, size_t size, NewspaperTable& out);

// Whether a challenge reward is unlocked (status 2); false beyond the table.
bool IsUnlocked(uint32_t challengeReward);

// A 0..1 fade clock: forward raises the alpha, backward lowers it; a reversal starts from the
// point the alpha has reached, so it never jumps.
struct FadeClock {
    float fTime = 0.0f;      // 0..1 of the run
    bool bBackward = false;
    float fDuration = 0.3f;
    void Start(bool backward, bool fromOtherRun) {
        fTime = fromOtherRun ? 1.0f - fTime : 0.0f;
        bBackward = backward;
    }
    // Advances; true when the run is over.
    bool Advance(float dt) {
        fTime += fDuration > 0.0f ? dt / fDuration : 1.0f;
        if (fTime >= 1.0f) fTime = 1.0f;
        return fTime >= 1.0f;
    }
    float Alpha() const { return bBackward ? 1.0f - fTime : fTime; }
};

// The title and text strings of a popup: fields 12 and 16 of the parameter block resource
// `blockCRC` (-1 when missing).
void ReadPopupTexts(uint32_t blockCRC, StringHandle& title, StringHandle& text);
// Opens a help popup (type 2) with those texts; answers the window id.
uint32_t OpenHelpPopup(TextWindowComponent& popup, uint32_t blockCRC);
// kMsg_ChallengeHubScreenClosed {code} to the hub control.
void ReportClosed(uint32_t code);
// A texture resource by name CRC, -1 when missing.
uint32_t Texture(uint32_t crc);

}  // namespace docscreen
