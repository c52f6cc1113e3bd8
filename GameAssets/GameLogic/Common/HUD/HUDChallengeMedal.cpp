// The challenge medal panel (element 39).
#include "GameAssets/GameLogic/Common/HUD/HUDChallengeMedal.h"

#include <algorithm>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIHUD.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "GameAssets/GameLogic/Common/HUD/HUDNotification.h"
#include "GameAssets/GameLogic/Common/Manager/HUDManagerVK3380.h"
#include "GameAssets/GameLogic/Main/Manager/HUDManager.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Drives the challenge panel on the HUD: its status values, its medal icon and the success show.
// Messages choose the challenge type, feed values and request medals, while a state machine slides
// the panel in, pops the icon on a medal change, plays the success effects and slides the panel
// out. The type must be set before values or medals arrive, because formats and textures are
// looked up through it. Enter functions set up animations, update functions advance them with
// unscaled time, and exit functions clean up according to the state that follows.
GL_LOGIC_FACTORY(HUDChallengeMedal)

namespace {

constexpr uint32_t kCmNone = 0xFFFFFFFFu;
constexpr uint32_t kCmTextureType = 4;
constexpr uint32_t kCmCurveType = 27;
constexpr uint32_t kCmCueType = 12;
constexpr uint32_t kCmGroupMask = 0x8000u;

constexpr uint32_t kCmStatusPanelCRC = 0xC2D504D9u;
constexpr uint32_t kCmTrackedPanelCRC = 0x1281612Au;
constexpr uint32_t kCmGlowCRC = 0xC1BB52BCu;
constexpr uint32_t kCmMedalCRC = 0xB76BA918u;
constexpr uint32_t kCmHaloCRC = 0xD4F4B4C9u;
constexpr uint32_t kCmTitleCRC = 0xB1D8C74Eu;
constexpr uint32_t kCmWinTextCRC = 0x8AF43CDEu;
constexpr uint32_t kCmCurrentValueCRC = 0xE602C929u;
constexpr uint32_t kCmGaugeCRC = 0x269F8170u;
constexpr uint32_t kCmTargetValueCRC = 0x8D327894u;
constexpr uint32_t kCmObjectivesCRC = 0xA37EAC74u;
constexpr uint32_t kCmTypeIconCRC = 0xD4D8DC21u;
constexpr uint32_t kCmStatusGroupCRC = 0x0B55DC40u;
constexpr uint32_t kCmSlideCurveCRC = 0x9C843D15u;
constexpr uint32_t kCmMedalCurveCRC = 0x8B73AC58u;
constexpr uint32_t kCmFadeCurveCRC = 0x35E81166u;

constexpr uint32_t kCmCuePanelIn = 0x5A015CA0u;
constexpr uint32_t kCmCueSuccess = 0xD12AD2F3u;
constexpr uint32_t kCmCueMedal1 = 0x0176645Cu;
constexpr uint32_t kCmCueMedal2 = 0x6FFBBACCu;

// One row per challenge type. The format strings must agree with the argument counts used later:
// rows 1 and 4 share the value format that UpdateStatusStep fills with one number, the others get
// minutes and seconds. Rows 3 and 4 share the objective format that takes one number.
struct CmTypeRow {
    uint32_t uiValueFormat;
    uint32_t uiGauge;
    uint32_t uiObjectiveFormat;
    uint32_t uiTypeIcon;
};
constexpr CmTypeRow kCmTypes[6] = {
    {0xC0160F31u, 0x2D48BA9Eu, 0xEDBCCE34u, 0xC237D430u}, {0x3C78533Cu, 0x95B4B194u, 0xEDBCCE34u, 0xC237D430u},
    {0xC0160F31u, 0x2D48BA9Eu, 0xEDBCCE34u, 0xB83C59EFu}, {0xC0160F31u, 0x2D48BA9Eu, 0xAAA98FAAu, 0x01D66AB8u},
    {0x3C78533Cu, 0x95B4B194u, 0xAAA98FAAu, 0x01D66AB8u}, {0xC0160F31u, 0x2D48BA9Eu, 0xEDBCCE34u, 0xDB873BC4u},
};
// Rows are the texture groups chosen in MedalTextureFor, columns are medals 1 to 3. In the last
// group the three medals look the same.
constexpr uint32_t kCmMedalTextureCRCs[3][3] = {
    {0x5FDE0AD7u, 0xCFA3F8E2u, 0x4D1239BCu},
    {0x9BC13342u, 0x27461760u, 0x616CBA33u},
    {0xDC0A0B09u, 0xDC0A0B09u, 0xDC0A0B09u},
};
constexpr uint32_t kCmCompletedTitles[3] = {0x571939C5u, 0xB6BE0174u, 0xEFD23C3Cu};
constexpr uint32_t kCmWinTwo = 0x44FD2F30u;
constexpr uint32_t kCmWinOne = 0x429E1BBDu;

ResourceHandle CmResource(uint32_t type, uint32_t crc) {
    return gpAPIResource != nullptr ? gpAPIResource->FindResourceFromCRC(type, crc) : kCmNone;
}
StringHandle CmString(uint32_t crc) { return gpAPIHUD != nullptr ? gpAPIHUD->FindStringFromCRC(crc) : kCmNone; }

// The block's first word is compared as its size in bytes, counted from the start of the block.
// Reading offset 28 needs a size of at least 32; a shorter or null block gives the fallback, so a
// block without the later fields still works.
float CmParam(const void* block, uint32_t offset, float fallback) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    if (p == nullptr || CMReadLe32(p) < offset + 4) return fallback;
    return CMReadLeF32(p + offset);
}

// A window that was not found counts as finished; otherwise a state waiting for its animation
// would never move on.
bool CmDone(const AnimatedHUD& a) { return !a.IsValid() || a.AnimGetTime() >= 1.0f; }

BXVector2 CmSize(const HUD& w) {
    const BUVector2 s = w.GetSize();
    return BXVector2(s.x, s.y);
}
BXVector2 CmPos(const HUD& w) {
    const BUVector2 p = w.GetPos();
    return BXVector2(p.x, p.y);
}
void CmPlace(const HUD& w, const BXVector2& size, const BXVector2& pos) {
    if (!w.IsValid()) return;
    w.SetSize(size.x, size.y);
    w.SetPos(BUVector2(pos.x, pos.y));
}

}  // namespace

HUDChallengeMedal::HUDChallengeMedal(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhValueFormat(kCmNone),
      mhObjectiveFormat(kCmNone),
      mhCurrentMedal(kCmNone),
      mhPendingMedal(kCmNone),
      mbHasPending(false),
      mhSlideCurve(kCmNone),
      mhMedalCurve(kCmNone),
      mhFadeCurve(kCmNone),
      muiType(0),
      muiSuccessMedal(0),
      muiSuccessAmount(0),
      muiSuccessAmount2(0),
      mfSuccessTimer(0.0f),
      mfSlideTime(0.5f),
      mfPopTime(0.3f),
      mfShowTime(6.0f),
      mfMedalScale(1.0f),
      mfHaloScale(1.0f),
      mfCachedTargetTime(0.0f),
      muiCachedObjectives(kCmNone),
      muiCachedCount(kCmNone),
      muiCachedTargetCount(kCmNone),
      muiMedalValue(kNoMedal),
      muiObjectiveArgs(0),
      muiShownMinutes(0),
      muiShownSeconds(0),
      muiPopCount(0) {
    for (auto& group : mahMedalTextures)
        for (ResourceHandle& t : group) t = kCmNone;
    // States without an update function wait for a message. Exit functions exist only where
    // leaving early, for example through a hide message, needs cleaning up or a last step.
    SetStateFn(kDisabled, nullptr, StateFn(&HUDChallengeMedal::EnterDisabled), nullptr);
    SetStateFn(kIn, UpdateFn(&HUDChallengeMedal::UpdateIn), StateFn(&HUDChallengeMedal::EnterIn), nullptr);
    SetStateFn(kActive, UpdateFn(&HUDChallengeMedal::UpdateActive), nullptr, nullptr);
    SetStateFn(kOut, UpdateFn(&HUDChallengeMedal::UpdateOut), StateFn(&HUDChallengeMedal::EnterOut), nullptr);
    SetStateFn(kSucceedAnimIn, UpdateFn(&HUDChallengeMedal::UpdateSucceedAnimIn),
               StateFn(&HUDChallengeMedal::EnterSucceedAnimIn), StateFn(&HUDChallengeMedal::ExitSucceedAnimIn));
    SetStateFn(kSucceedAnimOut, UpdateFn(&HUDChallengeMedal::UpdateSucceedAnimOut),
               StateFn(&HUDChallengeMedal::EnterSucceedAnimOut), StateFn(&HUDChallengeMedal::ExitSucceedAnimOut));
    SetStateFn(kSucceed, UpdateFn(&HUDChallengeMedal::UpdateSucceed), StateFn(&HUDChallengeMedal::EnterSucceed), nullptr);
    SetStateFn(kChangeMedalIn, UpdateFn(&HUDChallengeMedal::UpdateChangeMedalIn),
               StateFn(&HUDChallengeMedal::EnterChangeMedalIn), StateFn(&HUDChallengeMedal::ExitChangeMedalIn));
    SetStateFn(kChangeMedalOut, UpdateFn(&HUDChallengeMedal::UpdateChangeMedalOut),
               StateFn(&HUDChallengeMedal::EnterChangeMedalOut), nullptr);
    // The first real state: its enter function hides the element until a medal message brings it
    // in.
    SetNextState(kDisabled);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
}

HUDChallengeMedal::~HUDChallengeMedal() { HUDManager::UnsetHUDElementID(kElementId); }

void HUDChallengeMedal::Init() {
    BaseLogic::Init();
    mStatusPanel.Init(kCmStatusPanelCRC);
    mTrackedPanel.Init(kCmTrackedPanelCRC);
    mGlow.Init(kCmGlowCRC);
    mMedal.Init(kCmMedalCRC);
    mHalo.Init(kCmHaloCRC);
    mTitle.Init(kCmTitleCRC);
    mWinText.Init(kCmWinTextCRC);
    mCurrentValue.Init(kCmCurrentValueCRC);
    mGauge.Init(kCmGaugeCRC);
    mTargetValue.Init(kCmTargetValueCRC);
    mObjectives.Init(kCmObjectivesCRC);
    mTypeIcon.Init(kCmTypeIconCRC);
    if (mGlow.IsValid()) mGlow.SetAlpha(0.0f, false);
    // The rest rectangle is read once, before any pop has changed it. EnterIn and the success
    // effects return the icon to it, so it must not be read while the icon is animated.
    mMedalBaseSize = CmSize(mMedal);
    mMedalBasePos = CmPos(mMedal);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, kCmGroupMask);
    for (uint32_t g = 0; g < 3; ++g) {
        // Medal 0 has handle 0, which differs from kCmNone: ApplyCurrentMedal passes 0 on to the
        // icon but ignores kCmNone and leaves the old texture.
        mahMedalTextures[g][0] = 0;
        for (uint32_t m = 1; m <= 3; ++m) mahMedalTextures[g][m] = CmResource(kCmTextureType, kCmMedalTextureCRCs[g][m - 1]);
    }
    HUDManager::SetHUDElementID(kElementId, gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr)
                                                                     : kInvalidGameObjHandle,
                                kHUDLayer_Collectibles);
    mfSuccessTimer = 0.0f;
    mhCurrentMedal = mhPendingMedal = kCmNone;
    muiMedalValue = kNoMedal;
}

// Missing times come back as 0 and are then replaced with 0.5, 0.3 and 6 seconds. Writing the test
// as !(x > 0) also catches negative values and NaN. The scales fall back to 1, which means no
// growth.
void HUDChallengeMedal::ReadParams() {
    const void* block = GetParamData();
    mfSlideTime = CmParam(block, 12, 0.0f);
    mfPopTime = CmParam(block, 16, 0.0f);
    mfShowTime = CmParam(block, 20, 0.0f);
    if (!(mfSlideTime > 0.0f)) mfSlideTime = 0.5f;
    if (!(mfPopTime > 0.0f)) mfPopTime = 0.3f;
    if (!(mfShowTime > 0.0f)) mfShowTime = 6.0f;
    mfHaloScale = CmParam(block, 24, 1.0f);
    mfMedalScale = CmParam(block, 28, 1.0f);
}

// The parameters come first because InitAnims copies the slide and pop times into the animations.
void HUDChallengeMedal::PostInit() {
    BaseLogic::PostInit();
    ReadParams();
    InitAnims();
}

void HUDChallengeMedal::InitAnims() {
    mhSlideCurve = CmResource(kCmCurveType, kCmSlideCurveCRC);
    mhMedalCurve = CmResource(kCmCurveType, kCmMedalCurveCRC);
    mhFadeCurve = CmResource(kCmCurveType, kCmFadeCurveCRC);
    const GameObjHandle self =
        gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    for (AnimatedHUD* panel : {&mStatusPanel, &mTrackedPanel}) {
        if (!panel->IsValid()) continue;
        const BXVector2 at = CmPos(*panel);
        // Both panels slide in from x = 1.0 at their own height to where they stand now. This one
        // setup also serves the way out, selected by flag 0x10 in EnterOut.
        panel->AnimSetTranslation(BXVector2(1.0f, at.y), at, mhSlideCurve, mhSlideCurve);
        panel->AnimSetTiming(mfSlideTime, 0.0f);
        panel->AnimSetNotifications(self, 0);
    }
    ResetGlow();
}

// Sets up the 0 to 1 fade only. Callers that cut the effect short also set the alpha to 0
// themselves.
void HUDChallengeMedal::ResetGlow() {
    if (!mGlow.IsValid()) return;
    mGlow.AnimSetTiming(mfPopTime, 0.0f);
    mGlow.AnimSetAlpha(0.0f, 1.0f, mhFadeCurve);
}

// The halo rests invisibly on the medal's rectangle, the place from which EnterSucceedAnimIn grows
// it.
void HUDChallengeMedal::ResetHalo() {
    if (!mHalo.IsValid()) return;
    mHalo.SetAlpha(0.0f, false);
    CmPlace(mHalo, mMedalBaseSize, mMedalBasePos);
}

// Unscaled time, capped so that one long frame advances the panel by 0.1 s at most and a short pop
// is not skipped in a single step.
float HUDChallengeMedal::FrameTime() const {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kDelta_UnscaledLimited) : 0.0f;
    return std::min(dt, 0.1f);
}

void HUDChallengeMedal::PlayCue(uint32_t crc) const {
    const ResourceHandle cue = CmResource(kCmCueType, crc);
    if (cue == kCmNone || cue == 0) return;
    FXUtil::StartSoundEvent(kGameObjHandle_Self, nullptr, cue, 2, kCmNone, false, 0, false, BUVector3(0, 0, 0));
}

// Types 0 to 2 use group 0, 3 to 5 group 1 and 6 group 2; type 4 with medal 2, for example, reads
// mahMedalTextures[1][2]. A type from 7 on or a medal above 3 gives kCmNone.
ResourceHandle HUDChallengeMedal::MedalTextureFor(uint32_t medal) const {
    if (muiType >= 7 || medal > 3) return kCmNone;
    const uint32_t group = muiType <= 2 ? 0 : (muiType <= 5 ? 1 : 2);
    return mahMedalTextures[group][medal];
}

// Type 6 has medal textures but no row in kCmTypes, so it keeps the formats and icons already set.
void HUDChallengeMedal::SetType(uint32_t type) {
    muiType = type;
    if (type < 6) {
        const CmTypeRow& row = kCmTypes[type];
        mhValueFormat = CmString(row.uiValueFormat);
        mhObjectiveFormat = CmString(row.uiObjectiveFormat);
        mGauge.SetTexture(CmResource(kCmTextureType, row.uiGauge));
        mTypeIcon.SetTexture(CmResource(kCmTextureType, row.uiTypeIcon));
    }
    mfCachedTargetTime = 0.0f;
    // Forgets the counts shown for the previous challenge, so the next status message writes its
    // texts even when the numbers are equal.
    muiCachedObjectives = muiCachedCount = muiCachedTargetCount = kCmNone;
}

// Cuts down to whole seconds: 125.5 gives 2 minutes and 5 seconds. Negative times and NaN become 0
// before the conversion to unsigned, which could not represent them.
void HUDChallengeMedal::SplitTime(float seconds, uint32_t& minutes, uint32_t& wholeSeconds) {
    if (!(seconds > 0.0f)) seconds = 0.0f;
    minutes = uint32_t(seconds * (1.0f / 60.0f));
    wholeSeconds = uint32_t(seconds - float(minutes) * 60.0f);
}

// The text is rebuilt only when the number done changes. singleType names the type whose format
// takes one number: 3 for time challenges, 4 for counted ones. It has to agree with the objective
// formats in kCmTypes.
void HUDChallengeMedal::SetObjectives(uint32_t done, uint32_t total, uint32_t singleType) {
    if (done == muiCachedObjectives) return;
    muiCachedObjectives = done;
    if (muiType == singleType) {
        muiObjectiveArgs = 1;
        mObjectives.SetText(mhObjectiveFormat, int(done));
    } else {
        muiObjectiveArgs = 2;
        mObjectives.SetText(mhObjectiveFormat, int(done), int(total));
    }
}

void HUDChallengeMedal::UpdateStatusTime(const UpdateStatusInfoTime& info) {
    uint32_t m = 0, s = 0;
    SplitTime(info.fCurrentTime, m, s);
    muiShownMinutes = m;
    muiShownSeconds = s;
    mCurrentValue.SetText(mhValueFormat, int(m), int(s));
    // The running time is written on every call, the target only when it differs from the last
    // one. Comparing floats exactly is enough here, as it only detects a new value in the message.
    if (info.fTargetTime != mfCachedTargetTime) {
        mfCachedTargetTime = info.fTargetTime;
        SplitTime(info.fTargetTime, m, s);
        mTargetValue.SetText(mhValueFormat, int(m), int(s));
    }
    SetObjectives(info.uiObjectivesDone, info.uiObjectivesTotal, 3);
}

void HUDChallengeMedal::UpdateStatusStep(const UpdateStatusInfoStep& info) {
    if (info.uiCurrentCount != muiCachedCount) {
        muiCachedCount = info.uiCurrentCount;
        mCurrentValue.SetText(mhValueFormat, int(info.uiCurrentCount));
    }
    if (info.uiTargetCount != muiCachedTargetCount) {
        muiCachedTargetCount = info.uiTargetCount;
        mTargetValue.SetText(mhValueFormat, int(info.uiTargetCount));
    }
    SetObjectives(info.uiObjectivesDone, info.uiObjectivesTotal, 4);
}

// The win text and the five status widgets share the panel and are shown in turn, never together
// through this function. Going back to the status view also activates their group window.
void HUDChallengeMedal::ShowWinHUD(bool win) {
    mWinText.SetVisible(win);
    for (const HUD* w : {&mCurrentValue, &mGauge, &mTargetValue, &mObjectives, &mTypeIcon}) w->SetVisible(!win);
    if (!win && gpAPIHUD != nullptr) {
        const HUDWndHandle group = gpAPIHUD->FindHUDWndFromCRC(kCmStatusGroupCRC);
        if (group != kInvalidHUDWndHandle) gpAPIHUD->Activate(group, true);
    }
}

void HUDChallengeMedal::SetChallengeCompletedText() {
    // Any other medal value keeps the title set by kMsg_InitChallengeMedal.
    if (muiSuccessMedal >= 1 && muiSuccessMedal <= 3) mTitle.SetText(CmString(kCmCompletedTitles[muiSuccessMedal - 1]));
    // A nonzero second amount selects the format with two numbers; with 0 the shorter text is used
    // and the second amount is left out.
    if (muiSuccessAmount2 != 0) mWinText.SetText(CmString(kCmWinTwo), int(muiSuccessAmount), int(muiSuccessAmount2));
    else mWinText.SetText(CmString(kCmWinOne), int(muiSuccessAmount));
    ShowWinHUD(true);
}

void HUDChallengeMedal::ApplyCurrentMedal() const {
    if (mhCurrentMedal != kCmNone) mMedal.SetTexture(mhCurrentMedal);
}

// Decides how a new medal appears. In kActive the icon pops; during a pop the medal waits; in the
// remaining states the panel slides in with the texture already chosen. From type 7 on the value
// is recorded but nothing moves.
void HUDChallengeMedal::SetMedalChange(uint32_t medal) {
    muiMedalValue = medal;
    const ResourceHandle texture = MedalTextureFor(medal);
    if (muiType >= 7) return;
    const uint16_t state = GetNextState(0);
    if (state == kChangeMedalIn || state == kChangeMedalOut) {
        // There is one waiting place, so the latest medal wins: if 2 and then 3 arrive while 1
        // pops, 3 follows next. Writing mhCurrentMedal here instead would let the running pop show
        // the new icon without a pop of its own.
        mhPendingMedal = texture;
        mbHasPending = true;
        return;
    }
    mhCurrentMedal = texture;
    SetNextState(state == kActive ? kChangeMedalIn : kIn);
}

// ---- states ----
void HUDChallengeMedal::EnterDisabled(uint32_t) {
    mhCurrentMedal = mhPendingMedal = kCmNone;
    mbHasPending = false;
    muiMedalValue = kNoMedal;
    HUDManager::ShowHUDElement(kElementId, false);
}

void HUDChallengeMedal::EnterIn(uint32_t) {
    HUDNotificationParams note;
    note.ucType = 12;
    note.uiValue = 0;
    note.hRequester = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    HUDManagerVK3380::QueueNotification(&note);
    // An earlier pop may have been cut off by a hide or a respawn, leaving the icon enlarged, so
    // it is put back to its rest rectangle first.
    CmPlace(mMedal, mMedalBaseSize, mMedalBasePos);
    // Clears the 0x10 that EnterOut set; it must be gone before AnimReset starts the slide.
    mStatusPanel.ClearFlags(0x10 | 0x1);
    mStatusPanel.AnimReset();
    HUDManager::ShowHUDElement(kElementId, true);
    mStatusPanel.SetVisible(true);
    ApplyCurrentMedal();
    PlayCue(kCmCuePanelIn);
    VK_LOG("gamehud", "challenge medal panel in (medal %u)", muiMedalValue);
}

void HUDChallengeMedal::UpdateIn(float) {
    const float dt = FrameTime();
    mStatusPanel.AnimUpdate(dt);
    mTrackedPanel.AnimUpdate(dt);
    // The tracked panel moves along, but only the status panel decides when the entry is over.
    if (CmDone(mStatusPanel)) SetNextState(kActive);
}

void HUDChallengeMedal::UpdateActive(float) { mTrackedPanel.AnimUpdate(FrameTime()); }

void HUDChallengeMedal::EnterOut(uint32_t) {
    // Replays the slide set up in InitAnims with 0x10 set, the mark used in this code for the way
    // out.
    mStatusPanel.SetFlags(0x10);
    mStatusPanel.AnimReset();
}

// The element is hidden and the notification element is told that tracking has ended only after
// the slide is complete. kMsg_Respawned skips this state and therefore sends that message itself.
void HUDChallengeMedal::UpdateOut(float) {
    mStatusPanel.AnimUpdate(FrameTime());
    if (!CmDone(mStatusPanel)) return;
    HUDManager::ShowHUDElement(kElementId, false);
    HUDManager::SendMessageHUD(HUDNotification::kElementId, kMsg_EndChallengeTracking, nullptr);
    VK_LOG("gamehud", "challenge medal panel out");
    SetNextState(kDisabled);
}

void HUDChallengeMedal::EnterChangeMedalIn(uint32_t) {
    ++muiPopCount;
    // Takes the icon's present rectangle as the base, and UpdateChangeMedalOut returns to exactly
    // this one.
    mPopBaseSize = CmSize(mMedal);
    mPopBasePos = CmPos(mMedal);
    const BXVector2 big(mPopBaseSize.x * mfMedalScale, mPopBaseSize.y * mfMedalScale);
    mMedal.AnimSetScaling(mPopBaseSize, big, mhMedalCurve, mhMedalCurve);
    // Moving back by half the growth keeps the centre still. With width 0.1 at x = 0.5 and scale
    // 1.5, the width becomes 0.15 and x becomes 0.475, and the centre stays at 0.55.
    mMedal.AnimSetTranslation(mPopBasePos, mPopBasePos - (big - mPopBaseSize) * 0.5f, mhMedalCurve, mhMedalCurve);
    mMedal.AnimSetTiming(mfPopTime, 0.0f);
    mMedal.ClearFlags(0x10);
    mMedal.AnimReset();
    // Medals 1 and 2 have their own sound; other values pop silently.
    if (muiMedalValue == 1) PlayCue(kCmCueMedal1);
    else if (muiMedalValue == 2) PlayCue(kCmCueMedal2);
    VK_LOG("gamehud", "challenge medal pops to %u", muiMedalValue);
}

void HUDChallengeMedal::UpdateChangeMedalIn(float) {
    mMedal.AnimUpdate(FrameTime());
    if (CmDone(mMedal)) SetNextState(kChangeMedalOut);
}

// The icon changes at the top of the pop.
void HUDChallengeMedal::ExitChangeMedalIn(uint32_t) { ApplyCurrentMedal(); }

void HUDChallengeMedal::EnterChangeMedalOut(uint32_t) {
    // The icon already has its new texture when it shrinks, because ExitChangeMedalIn runs before
    // this.
    mMedal.SetFlags(0x10);
    mMedal.AnimReset();
}

void HUDChallengeMedal::UpdateChangeMedalOut(float) {
    mMedal.AnimUpdate(FrameTime());
    if (!CmDone(mMedal)) return;
    // Restores the exact rectangle, so that small animation errors do not add up when the next pop
    // measures its base.
    CmPlace(mMedal, mPopBaseSize, mPopBasePos);
    mMedal.ClearFlags(0x10);
    // A medal that arrived during the pop starts another one directly, and its icon is applied at
    // the top of that pop. The panel gets back to kActive only when nothing is waiting.
    if (mbHasPending) {
        mhCurrentMedal = mhPendingMedal;
        mhPendingMedal = kCmNone;
        mbHasPending = false;
        SetNextState(kChangeMedalIn);
    } else {
        SetNextState(kActive);
    }
}

void HUDChallengeMedal::EnterSucceedAnimIn(uint32_t) {
    mGlow.ClearFlags(0x10 | 0x1);
    mGlow.AnimReset();
    // Uses the rest rectangle from Init, not the present one, because success can interrupt a pop
    // while the icon is enlarged.
    mPopBaseSize = mMedalBaseSize;
    mPopBasePos = mMedalBasePos;
    const BXVector2 big(mMedalBaseSize.x * mfMedalScale, mMedalBaseSize.y * mfMedalScale);
    mMedal.AnimSetScaling(mMedalBaseSize, big, mhMedalCurve, mhMedalCurve);
    mMedal.AnimSetTranslation(mMedalBasePos, mMedalBasePos - (big - mMedalBaseSize) * 0.5f, mhMedalCurve, mhMedalCurve);
    mMedal.AnimSetTiming(mfPopTime, 0.0f);
    mMedal.ClearFlags(0x10);
    mMedal.SetFlags(0x100);
    mMedal.AnimReset();
    // The halo grows from the same rectangle around the same centre, with its own scale and over
    // the slide time. With the default times the medal finishes after 0.3 s and the halo after 0.5
    // s.
    const BXVector2 haloBig(mMedalBaseSize.x * mfHaloScale, mMedalBaseSize.y * mfHaloScale);
    mHalo.AnimSetScaling(mMedalBaseSize, haloBig, mhMedalCurve, mhMedalCurve);
    mHalo.AnimSetTranslation(mMedalBasePos, mMedalBasePos - (haloBig - mMedalBaseSize) * 0.5f, mhMedalCurve, mhMedalCurve);
    mHalo.AnimSetAlpha(0.0f, 1.0f, mhMedalCurve);
    mHalo.AnimSetTiming(mfSlideTime, 0.0f);
    mHalo.SetFlags(0x100);
    mHalo.AnimReset();
    PlayCue(kCmCueSuccess);
    VK_LOG("gamehud", "challenge medal success (medal %u)", muiSuccessMedal);
}

void HUDChallengeMedal::UpdateSucceedAnimIn(float) {
    const float dt = FrameTime();
    mGlow.AnimUpdate(dt);
    mMedal.AnimUpdate(dt);
    mHalo.AnimUpdate(dt);
    // Taken once after the updates, so the clean-up and the state change below act on the same
    // answer.
    const bool medalDone = CmDone(mMedal), haloDone = CmDone(mHalo);
    if (medalDone) CmPlace(mMedal, mMedalBaseSize, mMedalBasePos);
    if (haloDone) ResetHalo();
    // Waits for the slowest of the three effects; until then those already finished are put back
    // to rest in each frame.
    if (medalDone && haloDone && CmDone(mGlow)) SetNextState(kSucceedAnimOut);
}

// On the normal way the texts change here, while the glow is at full strength. On any other way
// out, such as a hide or a respawn, the halo and glow are put away at once, since no later state
// would fade them.
void HUDChallengeMedal::ExitSucceedAnimIn(uint32_t next) {
    mMedal.ClearFlags(0x100);
    mHalo.ClearFlags(0x100);
    if (next == kSucceedAnimOut) {
        SetChallengeCompletedText();
        return;
    }
    ResetHalo();
    mGlow.SetFlags(0x10);
    ResetGlow();
    mGlow.SetAlpha(0.0f, false);
}

void HUDChallengeMedal::EnterSucceedAnimOut(uint32_t) {
    mGlow.SetFlags(0x10);
    mGlow.AnimReset();
}

void HUDChallengeMedal::UpdateSucceedAnimOut(float) {
    mGlow.AnimUpdate(FrameTime());
    if (CmDone(mGlow)) SetNextState(kSucceed);
}

// On the way to kSucceed the glow has already faded, so only an interrupted fade needs resetting.
void HUDChallengeMedal::ExitSucceedAnimOut(uint32_t next) {
    if (next == kSucceed) return;
    ResetGlow();
    mGlow.SetAlpha(0.0f, false);
}

void HUDChallengeMedal::EnterSucceed(uint32_t) { mfSuccessTimer = 0.0f; }

// Holds the result for mfShowTime, 6 seconds by default, and then leaves through the normal slide
// out.
void HUDChallengeMedal::UpdateSucceed(float) {
    mfSuccessTimer += FrameTime();
    if (mfSuccessTimer >= mfShowTime) SetNextState(kOut);
}

int32_t HUDChallengeMedal::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_InitChallengeMedal:
            if (data != nullptr) {
                struct {
                    StringHandle hName;
                    uint32_t uiType;
                } init{};
                // The payload is the name's string handle followed by the type. It is copied, not
                // cast, so the sender's data needs no particular alignment.
                std::memcpy(&init, data, sizeof init);
                SetType(init.uiType);
                mTitle.SetTextUppercase(init.hName);
                // Undoes the win view that an earlier success may have left. The panel itself does
                // not appear until kMsg_SetChallengeMedal arrives.
                ShowWinHUD(false);
            }
            return 1;
        case kMsg_UpdateChallengeStatus:
            if (data != nullptr) {
                const uint8_t* b = static_cast<const uint8_t*>(data);
                // The payload's fields follow its kind byte in declaration order (17 bytes).
                uint32_t done = 0, total = 0, c = 0, t = 0;
                std::memcpy(&done, b + 1, 4);
                std::memcpy(&total, b + 5, 4);
                std::memcpy(&c, b + 9, 4);
                std::memcpy(&t, b + 13, 4);
                // Kind 0 carries two times, any other kind two counts. The four words lie at odd
                // offsets 1, 5, 9 and 13, which is why they are copied byte by byte.
                if (b[0] == 0) {
                    UpdateStatusInfoTime info;
                    info.uiObjectivesDone = done;
                    info.uiObjectivesTotal = total;
                    // Copies the bits; a plain conversion would be wrong. The word 0x42C80000 has
                    // to become 100.0, not 1120403456.
                    std::memcpy(&info.fCurrentTime, &c, 4);
                    std::memcpy(&info.fTargetTime, &t, 4);
                    UpdateStatusTime(info);
                } else {
                    UpdateStatusInfoStep info;
                    info.uiObjectivesDone = done;
                    info.uiObjectivesTotal = total;
                    info.uiCurrentCount = c;
                    info.uiTargetCount = t;
                    UpdateStatusStep(info);
                }
            }
            return 1;
        case kMsg_SetChallengeMedal:
            if (data != nullptr) {
                uint32_t medal = 0;
                std::memcpy(&medal, data, sizeof medal);
                SetMedalChange(medal);
            }
            break;
        case kMsg_ChallengeSucceeded:
            if (data != nullptr) {
                uint32_t words[3] = {};
                std::memcpy(words, data, sizeof words);
                // Kept in members because the texts are written later, when ExitSucceedAnimIn
                // runs.
                muiSuccessMedal = words[0];
                muiSuccessAmount = words[1];
                muiSuccessAmount2 = words[2];
                SetNextState(kSucceedAnimIn);
            }
            break;
        case kMsg_HideChallengeMedal:
            SetNextState(kOut);
            break;
        case kMsg_Respawned:
            HUDManager::SendMessageHUD(HUDNotification::kElementId, kMsg_EndChallengeTracking, nullptr);
            // Goes straight to kDisabled without the slide out; EnterDisabled hides the element
            // and drops any waiting medal.
            SetNextState(kDisabled);
            break;
        case kMsg_ShowTrackedChallengePanel:
            if (data != nullptr) {
                // Only starts the slide in or out. It advances in kIn and kActive, the two states
                // that update the tracked panel.
                if (*static_cast<const uint8_t*>(data) != 0) mTrackedPanel.ClearFlags(0x10 | 0x1);
                else mTrackedPanel.SetFlags(0x10);
                mTrackedPanel.AnimReset();
            }
            break;
        // Hiding touches the windows only, so states and timers run on underneath.
        // DebugPauseControl uses this with 0 when a pause begins and 1 when it ends.
        case kMsg_HUDAppear:
            if (data != nullptr) {
                const bool on = *static_cast<const uint8_t*>(data) != 0;
                mStatusPanel.SetVisible(on);
                mTrackedPanel.SetVisible(on);
                // A panel that was on its way out when it is asked to appear turns round and
                // slides in again.
                if (on && GetNextState(0) == kOut) SetNextState(kIn);
            }
            break;
        case kMsg_HUDForceFadeIn:
            mStatusPanel.SetVisible(true);
            mTrackedPanel.SetVisible(true);
            break;
        case kMsg_HUDForceFadeOut:
            mStatusPanel.SetVisible(false);
            mTrackedPanel.SetVisible(false);
            break;
        case kMsg_HUDGetBaseWindow:
            if (data != nullptr) {
                const HUDWndHandle h = mStatusPanel.GetHandle();
                // The answer is written into the sender's buffer, which must have room for one
                // window handle.
                std::memcpy(data, &h, sizeof h);
            }
            break;
        case 18:  // reload the parameters
            // Must come before InitAnims, which hands the new times to the panel and glow
            // animations; the medal and halo pick up theirs when their next effect starts.
            ReadParams();
            InitAnims();
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}
