// The pause tests' menu bar: answers the bar's messages with a plain vertical list of the shown
// entries and a highlight behind the selected one: it opens (then kMsg_HUDGlobalsOpened to its
// listener 0.2 s later), moves the highlight, closes on request (kMsg_HUDGlobalsClosed 0.15 s
// later) and hides when deactivated.
#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/HUD/HUDGlobalsMenuData.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

// Plays the menu bar's side of a message exchange, with HUD elements as its picture. An open
// message copies the caller's menu data into mData, Layout places the elements from it, and Update
// later reports back through Notify to the listener named in that data. HandleMessage starts a
// phase and resets mfTimer; Update alone finishes opening or closing once the time is up. The
// normal path is kHidden, kOpening, kOpen, kClosing, kClosed, and a deactivate or reset leads back
// to kHidden from each of them.
class SandboxMenuBar : public BaseLogic {
public:
    static constexpr uint32_t kPanelCRC = 0x5E1E2D10u;
    static constexpr uint32_t kTitleCRC = 0x5E1E2D11u;
    static constexpr uint32_t kHighlightCRC = 0x5E1E2D12u;
    static constexpr uint32_t kFirstEntryCRC = 0x5E1E2D20u;
    static constexpr float kOpenTime = 0.2f;
    static constexpr float kCloseTime = 0.15f;

    explicit SandboxMenuBar(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    enum Phase_e : uint8_t { kHidden, kOpening, kOpen, kClosing, kClosed };
    void Update(float dt);
    void Layout();
    // Sends no payload, and does nothing when the menu data names no listener or the logic API is
    // absent.
    void Notify(uint32_t message) const {
        if (mData.hListener != kInvalidGameObjHandle && gpAPILogic != nullptr)
            gpAPILogic->SendMessage(mData.hListener, nullptr, message, nullptr);
    }

    HUDGlobalsMenuData mData;
    HUD mPanel;
    HUD mTitle;
    HUD mHighlight;
    HUD maEntries[HUDGlobalsMenuData::kMaxEntries];
    uint8_t mucPhase;
    float mfTimer;
};

SandboxMenuBar::SandboxMenuBar(void* paramData) : BaseLogic(1, paramData), mucPhase(kHidden), mfTimer(0.0f) {
    // State 0 is the one state used here; the bar's progress is kept in mucPhase instead.
    SetStateFn(0, UpdateFn(&SandboxMenuBar::Update), nullptr, nullptr);
    SetNextState(0);
}

void SandboxMenuBar::Init() {
    BaseLogic::Init();
    mPanel.Init(kPanelCRC);
    mTitle.Init(kTitleCRC);
    mHighlight.Init(kHighlightCRC);
    for (uint32_t i = 0; i < HUDGlobalsMenuData::kMaxEntries; ++i) maEntries[i].Init(kFirstEntryCRC + i);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    mPanel.SetVisible(false);
}

void SandboxMenuBar::Layout() {
    // The count comes from the sender: a negative one becomes 0 and a large one stops at
    // kMaxEntries.
    const uint32_t count = uint32_t(std::clamp<int32_t>(mData.iCount, 0, int32_t(HUDGlobalsMenuData::kMaxEntries)));
    float y = 0.2f;
    constexpr float kRow = 0.09f;
    // Hidden first and shown again only beside a visible entry, so an index that is out of range
    // or masked out leaves no highlight.
    mHighlight.SetVisible(false);
    for (uint32_t i = 0; i < HUDGlobalsMenuData::kMaxEntries; ++i) {
        const bool shown = i < count && (mData.uiVisibleMask & (1u << i)) != 0;
        maEntries[i].SetVisible(shown);
        if (!shown) continue;
        maEntries[i].SetText(mData.ahLabels[i]);
        maEntries[i].SetPosY(y);
        if (int32_t(i) == mData.iHighlight) {
            mHighlight.SetPosY(y);
            mHighlight.SetVisible(true);
        }
        // Only shown entries advance y, so hidden ones leave no gap: with three entries and mask
        // 5, entry 0 sits at 0.2 and entry 2 at 0.29.
        y += kRow;
    }
    if (mData.hTitle != 0xFFFFFFFFu) mTitle.SetText(mData.hTitle);
    else mTitle.ClearText();
}

void SandboxMenuBar::Update(float) {
    if (mucPhase != kOpening && mucPhase != kClosing) return;
    // Uses the engine's unscaled time instead of the state's own dt. The 0.1 s cap means one long
    // frame can't finish a phase: opening and closing each take at least two updates.
    const float dt = gpAPIEngine != nullptr ? std::min(gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited), 0.1f) : 0.0f;
    mfTimer += dt;
    if (mucPhase == kOpening && mfTimer >= kOpenTime) {
        // The phase changes before the listener is told, so a close request sent from inside that
        // call already finds kOpen.
        mucPhase = kOpen;
        VK_LOG("gamehud", "menu bar: opened");
        Notify(kMsg_HUDGlobalsOpened);
    } else if (mucPhase == kClosing && mfTimer >= kCloseTime) {
        mucPhase = kClosed;
        mPanel.SetVisible(false);
        VK_LOG("gamehud", "menu bar: closed");
        Notify(kMsg_HUDGlobalsClosed);
    }
}

int32_t SandboxMenuBar::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_HUDGlobalsOpen:
            // Without data the bar opens again with the menu it held before.
            if (data != nullptr) std::memcpy(&mData, data, sizeof mData);
            Layout();
            mPanel.SetVisible(true);
            mucPhase = kOpening;
            mfTimer = 0.0f;
            break;
        case kMsg_HUDGlobalsSetHighlight:
            if (data != nullptr) {
                uint32_t index = 0;
                std::memcpy(&index, data, sizeof index);
                mData.iHighlight = int32_t(index);
                Layout();
            }
            break;
        case kMsg_HUDGlobalsRequestClose:
        case kMsg_HUDGlobalsClose:
            // A repeated request while closing doesn't restart the timer, and a request to a
            // hidden or closed bar gets no answer.
            if (mucPhase == kOpening || mucPhase == kOpen) {
                mucPhase = kClosing;
                mfTimer = 0.0f;
            }
            break;
        case kMsg_Deactivate:
        case kMsg_Reset:
            // Drops a pending opening or closing without telling the listener, because Update
            // ignores this phase.
            mucPhase = kHidden;
            mPanel.SetVisible(false);
            break;
        default:
            break;
    }
    // The base class gets each message too, including those handled above, and its result is the
    // one returned.
    return BaseLogic::HandleMessage(message, data);
}

}  // namespace

namespace sandbox {

BaseObject* GLInstanciateSandboxMenuBar(void* paramData, uint32_t* out1, uint32_t* out2) {
    return GLInstanciateClass<SandboxMenuBar>(paramData, out1, out2, "SandboxMenuBar");
}

}  // namespace sandbox
