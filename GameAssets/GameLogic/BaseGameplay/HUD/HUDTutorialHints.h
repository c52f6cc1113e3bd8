// Tutorial hints: a modal text window with a title, shown by kAction_TutorialHint (or by a hint
// record posted to the object), closed by select. A hint with the show-once flag marks its bit in
// GameManager::smTutorialItems and is skipped when the bit is already set. Voice-over is paused
// while a hint is shown; the hint's listener hears kMsg_TutorialHintClosed when it closes.
// One object per level, reached through smhSelf; it has no update. Writes `gamehud` lines
// "hint show <title>" and "hint closed <title>".
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/HUD/DialogWindowComponents.h"

// The payload of kMsg_HUDAppear (20 bytes) and kMsg_TutorialHintAt (the position request in the
// last two words).
struct TutorialHintData {
    StringHandle hTitle;
    StringHandle hText;
    GameObjHandle hListener;  // -1: none
    float afPosition[2];
};
static_assert(sizeof(TutorialHintData) == 20, "a hint record is 20 bytes");

class HUDTutorialHints : public BaseLogic {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    static constexpr float kDelay = 0.5f;

    explicit HUDTutorialHints(void* params);
    ~HUDTutorialHints() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The shown hint's window (-1 none).
    uint32_t WindowId() const { return muiWindowId; }
    const TextWindowComponent& Component() const { return mComponent; }

    static inline GameObjHandle smhSelf = kInvalidGameObjHandle;

private:
    void Show(const TutorialHintData& hint, bool at);
    void OnWindowResult(uint32_t windowId);
    void ResumeVO();

    TextWindowComponent mComponent;
    GameObjHandle mhListener = kInvalidGameObjHandle;
    uint32_t muiWindowId = kNone;
    bool mbVOPaused = false;
};
