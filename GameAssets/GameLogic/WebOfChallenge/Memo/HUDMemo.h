// The challenge hub's memo screen: the memos the challenge rewards unlock, browsed with the
// generic selector strip; each shows a picture, a title and a scrolling text, cross-fading when
// the selection moves. Locked memos show their title only. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/TextScrollPanel.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"
#include "GameAssets/GameLogic/WebOfChallenge/Memo/DocumentScreens.h"

struct InputEvent;

class HUDMemo : public BaseLogic {
public:
    enum State : uint32_t { kInactive = 0, kOpening = 1, kActive = 2, kFadeOut = 3, kFadeIn = 4, kClosing = 5, kStateCount = 6 };
    static constexpr uint32_t kTableCRC = 0x0AD6388Eu;
    static constexpr uint32_t kHelpCRC = 0x0D24D389u;
    static constexpr uint32_t kTutorialBit = 0x80;
    static constexpr float kFadeTime = 0.3f;

    explicit HUDMemo(void* paramData);
    ~HUDMemo() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // A horizontal move: the new selection, or the old one at the ends.
    static int32_t MoveSelection(int32_t selected, int32_t count, float value);
    void HandleInputEvent(::InputEvent* event);

    int32_t Selected() const { return miSelected; }
    const docscreen::FadeClock& Fade() const { return mFade; }
    std::vector<docscreen::MemoRecord>& Table() { return mTable; }

private:
    void EnterInactive(uint32_t);
    void EnterOpening(uint32_t);
    void UpdateOpening(float);
    void EnterActive(uint32_t);
    void UpdateActive(float);
    void EnterFadeOut(uint32_t previous);
    void UpdateFadeOut(float);
    void EnterFadeIn(uint32_t previous);
    void UpdateFadeIn(float);
    void EnterClosing(uint32_t);
    void Scroll(float dt);
    bool AdvanceFade(float dt);
    void Refresh();
    void ShowTextWindowComponent(bool help);
    void ReadTable();

    TextWindowComponent mHelp;
    uint32_t muiHelpWindow = 0xFFFFFFFFu;
    HUD mMain;
    AnimatedHUD mContent;
    HUD mPictureFrame;
    HUD mPicture;
    HUD mTitle;
    TextScrollPanel mText;
    std::vector<docscreen::MemoRecord> mTable;
    docscreen::FadeClock mFade;
    int32_t miSelected = 0;
    uint32_t muiExitCode = 255;
    bool mbInputRegistered = false;
};
