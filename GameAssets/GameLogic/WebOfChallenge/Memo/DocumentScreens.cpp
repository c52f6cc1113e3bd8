// What the memo and newspaper screens share.
#include "GameAssets/GameLogic/WebOfChallenge/Memo/DocumentScreens.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Challenges/ChallengeManager.h"
#include "GameAssets/GameLogic/Common/Challenges/ParamBlockReader.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/HUD/HUDWindowManager.h"
#include "Platform/Os/Log.h"

namespace docscreen {

namespace {

// The record offsets of the array 12 bytes into a block, at most `limit` of them (one line when
// more are dropped).
bool Records(const ParamBlockReader& r, uint32_t words, uint32_t limit, const char* what, std::vector<size_t>& at) {
    // The reader's verdict is taken before the cut, so too many records is not a failure: a table
    // of 70 memos gives the first 60 and still answers true.
    const bool ok = r.Records(12, words, at);
    if (at.size() > limit) {
        VK_LOG("challenge", "%s table: %zu records, the first %u kept", what, at.size(), limit);
        at.resize(limit);
    }
    return ok;
}

}  // namespace

// A record is 5 words, 20 bytes, with its last field at offset 16; the width given to Records must
// match the fields read here. Clearing first keeps a caller's earlier records out of the result.
bool ParseMemoTable(const uint8_t* block, size_t size, std::vector<MemoRecord>& out) {
    out.clear();
    const ParamBlockReader r(block, size);
    std::vector<size_t> at;
    if (!Records(r, 5, kMaxMemos, "memo", at)) return false;
    for (size_t o : at) {
        MemoRecord m;
        r.U32(o, m.uiIcon);
        r.U32(o + 4, m.uiPicture);
        r.U32(o + 8, m.uiText);
        r.U32(o + 12, m.uiReward);
        r.U32(o + 16, m.uiTitle);
        out.push_back(m);
    }
    return true;
}

// Resetting out gives both times their defaults, and they are read before the records, so they can
// be used even when the answer is false.
bool ParseNewspaperTable(const uint8_t* block, size_t size, NewspaperTable& out) {
    out = NewspaperTable{};
    const ParamBlockReader r(block, size);
    uint32_t w = 0;
    // The word holds the bits of a float; memcpy moves them without reading one type through a
    // pointer to another.
    if (r.U32(16, w)) std::memcpy(&out.fFlipPeriod, &w, 4);
    if (r.U32(20, w)) std::memcpy(&out.fHoldTime, &w, 4);
    // The tests name the good range and negate it, so a NaN, which fails every comparison, also
    // falls back to the default. A period of 0 is refused, while a hold time of 0 is accepted.
    if (!(out.fFlipPeriod > 0.0f && out.fFlipPeriod < 1.0e6f)) out.fFlipPeriod = 4.0f;
    if (!(out.fHoldTime >= 0.0f && out.fHoldTime < 1.0e6f)) out.fHoldTime = 6.0f;
    std::vector<size_t> at;
    // A record is 7 words here, 28 bytes, with its last field at offset 24.
    if (!Records(r, 7, kMaxNewspapers, "newspaper", at)) return false;
    for (size_t o : at) {
        NewspaperRecord n;
        r.U32(o, n.uiSideA);
        r.U32(o + 4, n.uiIcon);
        r.U32(o + 8, n.uiSideB);
        r.U32(o + 12, n.uiRewardB);
        r.U32(o + 16, n.uiRewardA);
        r.U32(o + 20, n.uiCaptionA);
        r.U32(o + 24, n.uiCaptionB);
        out.papers.push_back(n);
    }
    return true;
}

bool IsUnlocked(uint32_t challengeReward) {
    // The range test must come first, since the reward comes from table data and would otherwise
    // index past the array.
    return challengeReward < ChallengeManager::kChallengeRewardCount &&
           ChallengeManager::smChallengeRewardDesc[challengeReward].uiState == kUnlockedStatus;
}

void ReadPopupTexts(uint32_t blockCRC, StringHandle& title, StringHandle& text) {
    size_t size = 0;
    const uint8_t* block = FindParamBlockResource(blockCRC, size);
    const ParamBlockReader r(block, size);
    uint32_t t = 0xFFFFFFFFu, x = 0xFFFFFFFFu;
    r.U32(12, t);
    r.U32(16, x);
    title = HUD::FindString(t);
    text = HUD::FindString(x);
}

// A screen keeps the id answered here and compares it with the one in kMsg_WindowResult to learn
// that its popup is gone.
uint32_t OpenHelpPopup(TextWindowComponent& popup, uint32_t blockCRC) {
    popup.Initialize(true, kTextWindow_Select2);
    ReadPopupTexts(blockCRC, popup.mahTitles[0], popup.mhText);
    return HUDWindowManager::AddComponent(&popup);
}

void ReportClosed(uint32_t code) {
    frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kHubControlCRC), kMsg_ChallengeHubScreenClosed, &code);
}

uint32_t Texture(uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(4, crc) : 0xFFFFFFFFu;
}

}  // namespace docscreen
