// The HUD window animation helper.
#include "GameAssets/GameLogic/Main/Util/HUDAnimHelper.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"

// Moves or fades one HUD window over time through a short-lived copy of a template object.
// PlayHUDAnim copies the template and sends it the activate message, HandleMessage stores the
// animation block in mInfo, and Update then advances it frame by frame until Finish reports to the
// owner and kills the copy. A stop message ends the copy early, without passing through Finish.
// mInfo is the state these steps share, so it must be filled before Update runs.
GL_LOGIC_FACTORY(HUDAnimHelper)

namespace {

constexpr uint32_t kAnimHelperObjType = 257;

BURect AnimHelperLerp(const BXRect& a, const BXRect& b, float f) {
    return BURect(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.width + (b.width - a.width) * f,
                  a.height + (b.height - a.height) * f);
}

}  // namespace

HUDAnimHelper::HUDAnimHelper(void* paramData) : BaseObject(1, paramData, false), mInfo(), mbDone(0) {
    SetStateFn(0, UpdateFn(&HUDAnimHelper::Update), nullptr, nullptr);
}

void HUDAnimHelper::Init() {
    BaseObject::Init();
    if (gpAPIGameObj == nullptr) return;
    // The object stays inactive until the activate message switches it on, so the template itself
    // does not animate with an empty mInfo.
    gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
    gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

int32_t HUDAnimHelper::HandleMessage(uint32_t message, void* data) {
    if (message == kMsg_Activate && data != nullptr) {
        // Copies the whole block, fElapsed included, so a caller's non-zero fElapsed starts the
        // move partway.
        std::memcpy(&mInfo, data, sizeof mInfo);
        mbDone = 0;
        SetNextState(0);
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
    } else if (message == kMsg_StopAndRemove) {
        uint32_t flags = 0;
        if (data != nullptr) std::memcpy(&flags, data, sizeof flags);
        if (gpAPIHUD != nullptr) {
            // The start flag wins when both are set; with neither, the window stays where it is.
            if ((flags & kStop_AtStart) != 0) {
                gpAPIHUD->WndSetPos(mInfo.hWnd, mInfo.mStart);
            } else if ((flags & kStop_AtEnd) != 0) {
                gpAPIHUD->WndSetPos(mInfo.hWnd, mInfo.mEnd);
            }
        }
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    }
    return BaseObject::HandleMessage(message, data);
}

void HUDAnimHelper::Finish() {
    if (mInfo.hOwner != kInvalidGameObjHandle && gpAPILogic != nullptr) {
        // The owner gets a pointer to this object's own mInfo, so it must copy whatever it wants
        // to keep.
        gpAPILogic->SendMessage(mInfo.hOwner, nullptr, kMsg_HUDAnimFinished, &mInfo);
    }
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Kill(kGameObjHandle_Self, nullptr);
    // The object goes at the end of the frame: nothing more runs until then.
    mbDone = 1;
}

void HUDAnimHelper::Update(float dt) {
    if (mbDone != 0) return;
    if (mInfo.bUnscaledTime != 0 && gpAPIEngine != nullptr) dt = gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited);
    mInfo.fElapsed += dt;
    if (mInfo.pStep != nullptr) {
        if (mInfo.pStep(dt, &mInfo)) Finish();
        return;
    }
    // A zero or negative duration gives 1, which finishes on the first update. With duration 2 and
    // elapsed 0.5, f is 0.25, so x from 100 to 300 gives 150.
    float f = mInfo.fDuration > 0.0f ? mInfo.fElapsed / mInfo.fDuration : 1.0f;
    if (f > 1.0f) f = 1.0f;
    if (gpAPIHUD != nullptr) gpAPIHUD->WndSetPos(mInfo.hWnd, AnimHelperLerp(mInfo.mStart, mInfo.mEnd, f));
    if (f >= 1.0f) Finish();
}

GameObjHandle HUDAnimHelper::PlayHUDAnim(HUDAnimInfo& info) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return kInvalidGameObjHandle;
    const GameObjHandle source = gpAPIGameObj->FindGameObjFromCRC(kAnimHelperObjType, kTemplateCRC);
    if (source == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    const GameObjHandle copy = gpAPIGameObj->Copy(source, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return kInvalidGameObjHandle;
    gpAPILogic->SendMessage(copy, nullptr, kMsg_Activate, &info);
    return copy;
}

void HUDAnimHelper::StopHUDAnim(GameObjHandle helper, uint32_t flags) {
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostMessage(helper, nullptr, kMsg_StopAndRemove, &flags, sizeof flags, kHudCurrentQueue);
    }
}

bool HUDAnimHelper::AnimSinAlpha(float, const HUDAnimInfo* info) {
    if (info == nullptr) return true;
    // Maps the sine from -1..1 to 0..1: alpha is 0.5 at 0 s, 1 at 0.5 s and 0 at 1.5 s.
    HUDUtil::SetWindowAlphaRecursive(info->hWnd, (std::sin(info->fElapsed * 3.1415927f) + 1.0f) * 0.5f);
    return false;
}
