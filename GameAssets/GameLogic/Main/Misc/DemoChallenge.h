// Stand-ins of the game ROM's pause and challenge demo, until the real objects exist.
//
// DemoChallenge (level 10): a challenge control standing in for the challenge objects. It
// switches the pause control on while its level runs. L (logic input 53, free in the arena)
// takes the challenge on: a "CHALLENGE" notification (type 2, whose hot key opens the challenge
// information screen with the three medal times); from checkpoint A it times the run to
// checkpoint C against three medal times (gold 1.5 s, silver 2 s, bronze 3 s): the medal panel
// (element 39) fed with the time every frame, a medal change when a medal time passes, success
// at C. It answers kMsg_GetChallengeResultInfo for the result panel (element 37). Challenge mode
// stays off, so the pause menu shows its story entries. The timer runs on the level's time: it
// stops while the game is paused. Other arena runs, which never press L, see none of it.
//
// DemoMenuBar (game HUD): the menu bar's stand-in, answering the bar's messages with a plain
// vertical list of the shown entries and a highlight behind the selected one: it opens (then
// kMsg_HUDGlobalsOpened to its listener 0.2 s later), moves the highlight, closes on request
// (kMsg_HUDGlobalsClosed 0.15 s later) and hides when deactivated.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Common/HUD/HUDChallengeResult.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class DemoChallenge : public BaseLogic {
public:
    static constexpr float kMedalTimes[3] = {3.0f, 2.0f, 1.5f};  // medals 1 (bronze) to 3 (gold)
    static constexpr uint32_t kNameCRC = 0x5E1E2D01u;         // "A TO C"
    static constexpr uint32_t kDescriptionCRC = 0x5E1E2D02u;  // "RUN FROM A TO C"

    explicit DemoChallenge(void* paramData);
    ~DemoChallenge() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The medal a time earns: 3 below 1.5 s, 2 below 2 s, 1 below 3 s, else 0.
    static uint32_t MedalFor(float seconds);
    void FillResult(HUDChallengeInfo& info) const;

private:
    void Update(float dt);
    void Start();
    void SendStatus() const;

    uint8_t mbPauseControlOn;
    uint8_t mucPhase;  // 0 not taken on, 3 taken on (before A), 1 running, 2 done
    float mfTime;
    uint32_t muiMedal;
};

class DemoMenuBar : public BaseLogic {
public:
    static constexpr uint32_t kObjectNameCRC = 0xACCC1642u;
    static constexpr uint32_t kPanelCRC = 0x5E1E2D10u;
    static constexpr uint32_t kTitleCRC = 0x5E1E2D11u;
    static constexpr uint32_t kHighlightCRC = 0x5E1E2D12u;
    static constexpr uint32_t kFirstEntryCRC = 0x5E1E2D20u;  // + entry index, nine
    static constexpr float kOpenTime = 0.2f;
    static constexpr float kCloseTime = 0.15f;

    explicit DemoMenuBar(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    enum Phase_e : uint8_t { kHidden, kOpening, kOpen, kClosing, kClosed };
    void Update(float dt);
    void Layout();
    void Notify(uint32_t message) const;

    HUDGlobalsMenuData mData;
    HUD mPanel;
    HUD mTitle;
    HUD mHighlight;
    HUD maEntries[HUDGlobalsMenuData::kMaxEntries];
    uint8_t mucPhase;
    float mfTimer;
};
