// A developer screen that starts any entry of the level list block 0x048E2540 directly, with
// the rewards a player would own at that point. Up/down move through the group's entries (six
// rows shown, wrapping), left/right through the groups; Select loads the entry's package at its
// checkpoint. Entries at checkpoint section 147 or later are refused. The game's data does not
// place it.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontLevelTable.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

class HUDDebugLevelSelection : public BaseLogic {
public:
    enum State_e : uint32_t { kState_Active = 0, kStateCount = 1 };
    static constexpr uint32_t kRowCount = 6;
    static constexpr uint32_t kRootWindows[4] = {0x665CE3E0u, 0x159B0E76u, 0x53E59D15u, 0xBBCE1E25u};
    static constexpr uint32_t kArrowUp = 0xE54317D5u;
    static constexpr uint32_t kArrowDown = 0x11D96F6Du;
    static constexpr uint32_t kFirstRefusedSection = 147;
    static constexpr float kRepeatTime = 0.2f;
    static constexpr float kDeadZone = 0.3f;
    static constexpr uint32_t kMsgShowSenseButton = 0x84C6F9F3u;
    static constexpr uint32_t kSenseButtonObject = 0x03ED7ECFu;

    explicit HUDDebugLevelSelection(void* paramData);
    ~HUDDebugLevelSelection() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    void UpdateLevelsShown();
    void UpdateSelectedHud();
    void UpdateSelectedLevelGroup();
    // Starts the selected entry; false when it is refused (no group, no package, or a
    // checkpoint section of 147 or more).
    bool LoadLevel();

    // Moves by one step as the axes would (tests and the update).
    void StepEntry(bool next);
    void StepGroup(bool next);

    uint32_t GetGroup() const { return muiGroup; }
    uint32_t GetEntry() const { return muiEntry; }
    uint32_t GetFirstRow() const { return muiFirstRow; }
    const std::vector<FrontDebugGroup>& Groups() const { return mGroups; }
    void SetGroupsForTest(std::vector<FrontDebugGroup> groups) { mGroups = std::move(groups); }

private:
    void EnterActive(uint32_t previous);
    void UpdateActive(float dt);
    void ExitActive(uint32_t next);

    std::vector<FrontDebugGroup> mGroups;
    HUD maRoots[4];
    HUD maRows[kRowCount];
    HUD mUp;
    HUD mDown;
    AnimatedHUD mBlink;
    uint32_t muiGroup;
    uint32_t muiEntry;
    uint32_t muiFirstRow;
    float mfRepeat;
    uint32_t muiInputMask;
};
