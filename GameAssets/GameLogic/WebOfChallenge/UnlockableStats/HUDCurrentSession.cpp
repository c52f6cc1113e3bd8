/*
 * Shows the name and picture of one session and swaps them behind a fade. A show message stores
 * the wanted session and activates the object; the Inactive state copies it to the shown one, sets
 * text and texture and starts the fade in. Active then waits until wanted and shown differ, and
 * TransitOut plays the animations reversed before returning to Inactive, which either takes the
 * next session or switches the object off. The content therefore changes while the element is
 * hidden. Init has to run first, because it looks up the string and texture handles that the
 * states index by session.
 */
#include "GameAssets/GameLogic/WebOfChallenge/UnlockableStats/HUDCurrentSession.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

const uint32_t HUDCurrentSession::kNameCRCs[kSessionCount] = {
    0xF5273433u, 0xC4CF2EAEu, 0x62B8251Au, 0xA71F1B94u, 0x01681020u, 0x30800ABDu, 0x96F70109u, 0x60BF71E0u,
    0xC6C87A54u, 0x9FFA3F19u, 0x398D34ADu, 0x08652E30u, 0xAE122584u, 0x6BB51B0Au, 0xCDC210BEu, 0xFC2A0A23u};
const uint32_t HUDCurrentSession::kPictureCRCs[kSessionCount] = {
    0x0CB2144Eu, 0x340ECFF9u, 0x2375DBBAu, 0x4714B673u, 0x506FA230u, 0x69E29EF5u, 0x7E998AB6u, 0xA1204567u,
    0xB65B5124u, 0xA4F2C688u, 0xB389D2CBu, 0x8A04EE0Eu, 0x9D7FFA4Du, 0xF91E9784u, 0xEE6583C7u, 0xD7E8BF02u};

namespace {

constexpr uint32_t kSessionTextureType = 4, kSessionCurveType = 27;
constexpr uint32_t kSessionNone = 0xFFFFFFFFu;

uint32_t SessionFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// The state updates ignore their own dt argument and advance with this unscaled delta. Without an
// engine it is 0 and the fades stand still.
float SessionDelta() { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f; }

}  // namespace

HUDCurrentSession::HUDCurrentSession(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhCurve(kSessionNone),
      miShown(-1),
      miWanted(-1),
      mfTransition(kDefaultTransition),
      mpParams(paramData) {
    for (uint32_t i = 0; i < kSessionCount; ++i) mahNames[i] = mahPictures[i] = kSessionNone;
    SetStateFn(kState_Inactive, UpdateFn(&HUDCurrentSession::UpdateInactive), nullptr, nullptr);
    SetStateFn(kState_TransitIn, UpdateFn(&HUDCurrentSession::UpdateTransitIn), StateFn(&HUDCurrentSession::EnterTransitIn),
               nullptr);
    SetStateFn(kState_Active, UpdateFn(&HUDCurrentSession::UpdateActive), nullptr, nullptr);
    SetStateFn(kState_TransitOut, UpdateFn(&HUDCurrentSession::UpdateTransitOut),
               StateFn(&HUDCurrentSession::EnterTransitOut), StateFn(&HUDCurrentSession::ExitTransitOut));
    SetNextState(kState_Inactive);
    if (gpAPIGameObj != nullptr) {
        gpAPIGameObj->SetScaleWithEngine(kGameObjHandle_Self, nullptr, false);
        gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    }
}

HUDCurrentSession::~HUDCurrentSession() { HUDManager::UnsetHUDElementID(kElementId); }

float HUDCurrentSession::TransitionTimeOf(const void* args) {
    // The time is the float at byte 12 of the arguments. Zero, a negative value or NaN fails the
    // test below and gives the default, so a fade never gets a zero duration.
    const float t = ParamFields(args, "HUDCurrentSession").F32(12, 0.0f);
    return t > 0.0f ? t : kDefaultTransition;
}

void HUDCurrentSession::Init() {
    BaseLogic::Init();
    mMain.Init(kMainCRC);
    mName.Init(kNameCRC);
    mPicture.Init(kPictureCRC);
    if (gpAPIResource != nullptr) mhCurve = gpAPIResource->FindResourceFromCRC(kSessionCurveType, kFadeCurveCRC);
    if (mMain.IsValid()) {
        // The slide ends at the position the window has now and starts at x = 1 with the same y,
        // so this must be read before a transition has moved the window.
        const BUVector2 at = mMain.GetPos();
        mMain.AnimSetTranslation(BXVector2(1.0f, at.y), BXVector2(at.x, at.y), mhCurve, mhCurve);
    }
    const GameObjHandle self = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManager::SetHUDElementID(kElementId, self, kHUDLayer_ChallengeMap);
    miShown = miWanted = -1;
    for (uint32_t i = 0; i < kSessionCount; ++i) {
        mahNames[i] = HUD::FindString(kNameCRCs[i]);
        mahPictures[i] = gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(kSessionTextureType, kPictureCRCs[i])
                                                  : kSessionNone;
    }
}

void HUDCurrentSession::PostInit() { mfTransition = TransitionTimeOf(mpParams); }

// Here a request becomes the shown session. The value is -1 or 0 to 15, because HandleMessage
// drops the rest, so past the -1 test it can index both tables.
void HUDCurrentSession::UpdateInactive(float) {
    if (miWanted == -1) {
        if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
        return;
    }
    miShown = miWanted;
    if (mName.IsValid()) mName.SetText(mahNames[miShown]);
    if (mPicture.IsValid()) mPicture.SetTexture(mahPictures[miShown]);
    SetNextState(kState_TransitIn);
}

void HUDCurrentSession::EnterTransitIn(uint32_t) {
    VK_LOG("gallery", "F%u session %d in", SessionFrame(), miShown);
    for (AnimatedHUD* a : {&mMain, &mName, &mPicture}) {
        // A previous TransitOut leaves the reversed flag set, so it is cleared before the restart.
        // The timing is set again on each entry, so a changed transition time counts from the next
        // fade in.
        a->ClearFlags(AnimatedHUD::kFlag_Reversed);
        a->AnimSetTiming(mfTransition, 0.0f);
        a->AnimSetAlpha(0.0f, 1.0f, mhCurve);
        a->AnimReset();
    }
    HUDManager::ShowHUDElement(kElementId, true);
}

// The three animations are advanced even when one has already ended, and the result is true once
// no valid one is below time 1. A missing window is not waited for; with none valid the transition
// ends on its first update.
bool HUDCurrentSession::Advance() {
    const float dt = SessionDelta();
    bool ended = true;
    for (AnimatedHUD* a : {&mMain, &mName, &mPicture}) {
        a->AnimUpdate(dt);
        if (a->IsValid() && a->AnimGetTime() < 1.0f) ended = false;
    }
    return ended;
}

void HUDCurrentSession::UpdateTransitIn(float) {
    if (Advance()) SetNextState(kState_Active);
}

void HUDCurrentSession::UpdateActive(float) {
    // Requests are compared here, not during a fade, so one that arrives in TransitIn waits for
    // its end. If 5 and then 7 are asked for while 3 fades in, 3 fades out and 7 follows; 5 is
    // never shown.
    if (miWanted != miShown) SetNextState(kState_TransitOut);
}

// Timing and alpha range are those EnterTransitIn set; here the direction is reversed and the
// animations restart.
void HUDCurrentSession::EnterTransitOut(uint32_t) {
    VK_LOG("gallery", "F%u session %d out", SessionFrame(), miShown);
    for (AnimatedHUD* a : {&mMain, &mName, &mPicture}) {
        a->SetFlags(AnimatedHUD::kFlag_Reversed);
        a->AnimReset();
    }
}

void HUDCurrentSession::UpdateTransitOut(float) {
    if (Advance()) SetNextState(kState_Inactive);
}

// Hiding waits for the state's exit, so the element stays shown until the fade out has ended.
void HUDCurrentSession::ExitTransitOut(uint32_t) { HUDManager::ShowHUDElement(kElementId, false); }

int32_t HUDCurrentSession::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_CurrentSessionShow: {
            if (data == nullptr) return 1;
            int32_t wanted;
            std::memcpy(&wanted, data, sizeof wanted);
            // The tables hold sessions 0 to 15; anything else but -1 would index past them.
            if (wanted < -1 || wanted >= int32_t(kSessionCount)) {
                VK_LOG("gallery", "F%u session %d ignored", SessionFrame(), wanted);
                return 1;
            }
            // The latest request replaces an earlier one that has not been taken up yet.
            miWanted = wanted;
            // UpdateInactive switches the object off when nothing is wanted, so it must be
            // activated again for the state updates to see the new value.
            if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
            return 1;
        }
        case GameMessages::kMsg_HUDAppear:
        case GameMessages::kMsg_HUDForceHide: {
            // Both messages carry one byte: nonzero shows the main window, zero or no data hides
            // it. The state and the wanted session are left alone.
            uint8_t visible = 0;
            if (data != nullptr) std::memcpy(&visible, data, 1);
            if (mMain.IsValid()) mMain.SetVisible(visible != 0);
            return 1;
        }
        case GameMessages::kMsg_HUDForceFadeIn:
            // The forced fades switch the main window's visibility at once and do not touch the
            // transition animations.
            if (mMain.IsValid()) mMain.SetVisible(true);
            return 1;
        case GameMessages::kMsg_HUDForceFadeOut:
            if (mMain.IsValid()) mMain.SetVisible(false);
            return 1;
        case GameMessages::kMsg_HUDGetBaseWindow: {
            if (data == nullptr) return 1;
            const HUDWndHandle h = mMain.GetHandle();
            std::memcpy(data, &h, sizeof h);
            return 1;
        }
        case kEngineMsg_InitArgs:
            mfTransition = TransitionTimeOf(mpParams);
            // The message goes on to BaseLogic after the time has been read again.
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(HUDCurrentSession)
