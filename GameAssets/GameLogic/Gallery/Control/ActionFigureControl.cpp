/*
 * Shows one copied figure at a time on a pivot object and steers that pivot with a yaw and a
 * position. A model request is stored as pending; the states then copy the template, wait for its
 * animation data, hang the copy on the pivot and let it settle before the page hears that it is
 * ready. View mode eases the pivot to the requested pose, applies input within limits and eases
 * back to the base. The placeholder's spin and the figure's turn share mfYaw, so the yaw is reset
 * when the figure takes over.
 */
#include "GameAssets/GameLogic/Gallery/Control/ActionFigureControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "GameAssets/GameLogic/Common/Manager/LevelDataReader.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "GameAssets/GameLogic/FrontScreen/HUD/FrontMenuUtil.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

namespace {

constexpr uint32_t kFigureNoId = 0xFFFFFFFFu;
constexpr uint32_t kCameraType = 261, kModelType = 258, kLightType = 260;
constexpr uint32_t kCameraCRC = 0x1448A5ECu, kPivotCRC = 0x329DD8D2u;
constexpr uint32_t kBackdropCRC = 0x7C9EE3A8u, kPlaceholderCRC = 0x924A19E4u;
constexpr uint32_t kMenuCRC = 0x694483CFu;
constexpr uint32_t kLightsAt = 28;
constexpr size_t kLightElementSize = 16;
constexpr uint32_t kInputMask = 2, kInputPriority = 7;
constexpr uint32_t kBackInput = 10;
constexpr float kLodDistance = 5000.0f;
constexpr float kPi = 3.14159265f;
// Post effects on: the two effect objects get the camera.
constexpr uint32_t kFxObjectA = 0xDCBA3595u, kFxMessageA = 0x6207B796u;
constexpr uint32_t kFxObjectB = 0x0FA87248u, kFxMessageB = 0x40E4E38Bu;

GameObjHandle Viewer() { return frontmenu::Find(frontmenu::kAnyType, ActionFigureControl::kObjectCRC); }

float Length(const BUVector3& a, const BUVector3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

BUVector3 Lerp(const BUVector3& a, const BUVector3& b, float s) {
    return BUVector3(a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s);
}

// Sets the orientation along with the position, up +Y and front +Z, so an earlier turn of the
// object is lost. An invalid handle is ignored, which lets callers pass objects that were not
// found.
void Place(GameObjHandle h, const BUVector3& pos) {
    if (gpAPIGameObj == nullptr || h == kInvalidGameObjHandle) return;
    const BUVector3 up(0, 1, 0), front(0, 0, 1);
    gpAPIGameObj->SetPos(h, nullptr, &up, &front, &pos);
}

void Activate(GameObjHandle h, bool on) {
    if (gpAPIGameObj != nullptr && h != kInvalidGameObjHandle) gpAPIGameObj->Activate(h, nullptr, on ? 1u : 0u);
}

}  // namespace

ActionFigureControl::ActionFigureControl(void* paramData)
    : BaseLogic(kStateCount, paramData),
      mhCamera(kInvalidGameObjHandle),
      mhPivot(kInvalidGameObjHandle),
      mhBackdrop(kInvalidGameObjHandle),
      mhPlaceholder(kInvalidGameObjHandle),
      mhFigure(kInvalidGameObjHandle),
      mahAttach{kInvalidGameObjHandle, kInvalidGameObjHandle},
      mhPending(kInvalidGameObjHandle),
      mahPendingAttach{kInvalidGameObjHandle, kInvalidGameObjHandle},
      mauiPendingBone{kNoBone, kNoBone},
      mhAnim(kFigureNoId),
      mhPendingAnim(kFigureNoId),
      mBase(0, 0, -5.5f),
      mPosition(0, 0, -5.5f),
      mfYaw(0),
      mfYMin(0),
      mfYMax(0),
      mfZMin(0),
      mfZMax(0),
      mfViewYaw(0),
      mView(0, 0, 0),
      mahLights{},
      muiLightCount(0),
      mfTime(0),
      mfDuration(0),
      mfStartYaw(0),
      mStart(0, 0, 0),
      mfIdle(0),
      mbAutoTurn(false),
      mbSettled(false),
      muiInputMask(kFigureNoId),
      mfPoseLog(0),
      mucLit(0),
      mucPostFx(0),
      mucDisabled(0) {
    SetStateFn(kState_Disabled, UpdateFn(&ActionFigureControl::UpdateDisabled), StateFn(&ActionFigureControl::EnterDisabled),
               StateFn(&ActionFigureControl::ExitDisabled));
    SetStateFn(kState_Loading, UpdateFn(&ActionFigureControl::UpdateLoading), StateFn(&ActionFigureControl::EnterLoading),
               nullptr);
    SetStateFn(kState_Browsing, UpdateFn(&ActionFigureControl::UpdateBrowsing),
               StateFn(&ActionFigureControl::EnterBrowsing), nullptr);
    SetStateFn(kState_EnteringViewing, UpdateFn(&ActionFigureControl::UpdateEntering),
               StateFn(&ActionFigureControl::EnterEntering), nullptr);
    SetStateFn(kState_Viewing, UpdateFn(&ActionFigureControl::UpdateViewing), StateFn(&ActionFigureControl::EnterViewing),
               StateFn(&ActionFigureControl::ExitViewing));
    SetStateFn(kState_ExitingViewing, UpdateFn(&ActionFigureControl::UpdateExiting),
               StateFn(&ActionFigureControl::EnterExiting), StateFn(&ActionFigureControl::ExitExiting));
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPackagePausableMask(kGameObjHandle_Self, nullptr, 0);
    const uint8_t* block = static_cast<const uint8_t*>(paramData);
    uint32_t size = 0;
    if (block != nullptr) std::memcpy(&size, block, 4);
    if (!ParseParams(block, size, mParams))
        VK_LOG("gallery", "F%u figure viewer: parameters do not fit the block", frontmenu::Frame());
    SetNextState(kState_Disabled);
}

ActionFigureControl::~ActionFigureControl() {
    // The copies belong to the viewer and go with it.
    if (gpAPIGameObj != nullptr) {
        for (GameObjHandle a : mahAttach)
            if (a != kInvalidGameObjHandle) gpAPIGameObj->Kill(a, nullptr);
        if (mhFigure != kInvalidGameObjHandle) gpAPIGameObj->Kill(mhFigure, nullptr);
    }
    // ExitViewing clears the id, so this acts only when the viewer is destroyed while it still
    // holds the mask.
    if (muiInputMask != kFigureNoId) GameStateManager::smInputMask.RemoveMask(muiInputMask);
}

// Starts from the defaults and overwrites a field only where the block reaches and the value is
// finite. The 24 bytes cover the fields at 12, 16 and 20; later ones are checked one by one, so a
// 28-byte block gives the transition speed but no lights or distances, and still returns true.
bool ActionFigureControl::ParseParams(const uint8_t* block, size_t size, FigureViewerParams& out) {
    out = FigureViewerParams();
    if (block == nullptr || size < 24) return false;
    LevelDataReader r{block, size};
    auto f32 = [&r](size_t at, float fallback) {
        if (!r.Has(at, 4)) return fallback;
        const uint32_t bits = r.U32(at);
        float v;
        std::memcpy(&v, &bits, 4);
        return std::isfinite(v) ? v : fallback;
    };
    out.fMoveSpeed = f32(12, out.fMoveSpeed);
    out.fTurnSpeed = f32(16, out.fTurnSpeed);
    out.fAutoTurnSpeed = f32(20, out.fAutoTurnSpeed);
    // A negative speed becomes 0, which DurationTo turns into an instant transition.
    out.fTransitionSpeed = std::max(0.0f, f32(24, out.fTransitionSpeed));
    out.fDistance = f32(32, out.fDistance);
    out.fDistanceWide = f32(36, out.fDistanceWide);
    if (!r.Has(kLightsAt, 4)) return true;
    size_t table;
    uint32_t count, stride;
    // Each light element holds its object's name CRC in its fourth word.
    if (!r.Array(kLightsAt, kLightElementSize, table, count, stride)) return false;
    // Elements past the eighth are dropped, which keeps the index inside auiLights and later
    // inside mahLights.
    for (uint32_t j = 0; j < count && out.uiLightCount < kMaxLights; ++j)
        out.auiLights[out.uiLightCount++] = r.U32(table + size_t(j) * stride + 12);
    return true;
}

// The negated comparison also catches a NaN duration. The curve starts slowly and is fastest at
// the end: with a duration of 2, t = 0.5 gives 0.0625, t = 1 gives 0.25 and t = 2 gives 1.
float ActionFigureControl::Ease(float t, float duration) {
    if (!(duration > 0.0f) || t >= duration) return 1.0f;
    const float s = t / duration;
    return s * s;
}

// 3.5 becomes about -2.78. One step is enough only while the input lies within 3 pi of zero: 10
// would come back as about 3.72, still out of range, so the yaw has to be wrapped after each small
// change.
float ActionFigureControl::WrapYaw(float yaw) {
    if (yaw > kPi) return yaw - 2.0f * kPi;
    if (yaw < -kPi) return yaw + 2.0f * kPi;
    return yaw;
}

void ActionFigureControl::SetModel(GameObjHandle hTemplate, uint32_t hAnim, bool lit, float zMin, float zMax,
                                   float viewYaw, float viewY, float viewZ, float yMinOffset, float yMaxOffset,
                                   GameObjHandle attach1, uint32_t bone1, GameObjHandle attach2, uint32_t bone2) {
    // The initialiser is positional and the record puts both handles before both bones, unlike the
    // parameter list, so a field moved in FigureModelRecord must move here too. The record lives
    // on the stack; HandleMessage copies it rather than keeping the pointer.
    FigureModelRecord r{hTemplate, hAnim,   uint8_t(lit ? 1 : 0), {0, 0, 0}, zMin,   zMax,  viewYaw, viewY,
                        viewZ,     yMinOffset, yMaxOffset,     attach1,   attach2, bone1, bone2};
    frontmenu::Send(Viewer(), GameMessages::kMsg_Activate, &r);
}

void ActionFigureControl::EnterViewMode() { frontmenu::Send(Viewer(), GameMessages::kMsg_FigureEnterView, nullptr); }

void ActionFigureControl::Disable() { frontmenu::Send(Viewer(), GameMessages::kMsg_Deactivate, nullptr); }

void ActionFigureControl::SetPostFxEnabled(bool on) {
    uint8_t b = on ? 1 : 0;
    frontmenu::Send(Viewer(), GameMessages::kMsg_FigurePostFx, &b);
}

void ActionFigureControl::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj == nullptr) return;
    mhCamera = gpAPIGameObj->FindGameObjFromCRC(kCameraType, kCameraCRC);
    mhPivot = gpAPIGameObj->FindGameObjFromCRC(kModelType, kPivotCRC);
    mhBackdrop = gpAPIGameObj->FindGameObjFromCRC(kModelType, kBackdropCRC);
    mhPlaceholder = gpAPIGameObj->FindGameObjFromCRC(kModelType, kPlaceholderCRC);
    // The pivot's level placement stands for the base position in front of the camera.
    if (mhPivot != kInvalidGameObjHandle) {
        BUVector3 x, y, z, pos;
        gpAPIGameObj->GetPos(mhPivot, nullptr, &x, &y, &z, &pos);
        mBase = pos;
    }
    mPosition = mBase;
    UpdatePosition();
    if (gpAPI3dObj != nullptr && mhPivot != kInvalidGameObjHandle) {
        const uint32_t bone = gpAPI3dObj->FindBoneIndexFromCRC(mhPivot, nullptr, kPivotBoneCRC);
        for (GameObjHandle h : {mhPlaceholder, mhBackdrop})
            if (h != kInvalidGameObjHandle) gpAPI3dObj->AddChild(mhPivot, nullptr, h, nullptr, bone);
    }
    Place(mhBackdrop, BUVector3(0, 0, 0));
}

void ActionFigureControl::ToPage(uint32_t message, void* data) const {
    frontmenu::Send(frontmenu::Find(frontmenu::kAnyType, kPageCRC), message, data);
}

void ActionFigureControl::Busy(bool busy) const {
    uint8_t b = busy ? 1 : 0;
    ToPage(GameMessages::kMsg_FigureBusy, &b);
}

// Turn and move run together, so the longer one sets the time, with one speed used for both
// radians and distance. At speed 2, a yaw of 3 and a distance of 4 give max(1.5, 2) = 2 seconds.
float ActionFigureControl::DurationTo(float yaw, const BUVector3& from, const BUVector3& to) const {
    const float speed = mParams.fTransitionSpeed;
    if (!(speed > 0.0f)) return 0.0f;
    return std::max(std::fabs(yaw) / speed, Length(to, from) / speed);
}

// Borrows the figure's yaw field, which UpdateBrowsing sets back to 0 when the figure takes the
// placeholder's place.
void ActionFigureControl::SpinPlaceholder(float dt) {
    mfYaw = WrapYaw(mfYaw + kSpinSpeed * dt);
    if (gpAPIGameObj != nullptr && mhPlaceholder != kInvalidGameObjHandle)
        gpAPIGameObj->SetYawPitchRoll(mhPlaceholder, nullptr, mfYaw, 0, 0);
}

void ActionFigureControl::KillCurrentModel() {
    if (gpAPIGameObj != nullptr) {
        for (GameObjHandle& a : mahAttach) {
            if (a != kInvalidGameObjHandle) gpAPIGameObj->Kill(a, nullptr);
            a = kInvalidGameObjHandle;
        }
        if (mhFigure != kInvalidGameObjHandle) gpAPIGameObj->Kill(mhFigure, nullptr);
    }
    // Must be cleared before UpdateLighting, which reads it to decide that the lights stay off.
    mhFigure = kInvalidGameObjHandle;
    UpdateLighting();
    if (mhAnim != kFigureNoId && gpAPIResource != nullptr) gpAPIResource->UnloadDiscardableData(mhAnim);
    mhAnim = kFigureNoId;
}

// Switches off the lights it turned on last time and rebuilds the list, so it can be called after
// any change of mucLit or of the figure. Names without an object are skipped, so muiLightCount can
// be lower than the count in the parameters.
void ActionFigureControl::UpdateLighting() {
    for (uint32_t i = 0; i < muiLightCount; ++i) Activate(mahLights[i], false);
    muiLightCount = 0;
    if (mucLit == 0 || mhFigure == kInvalidGameObjHandle || gpAPIGameObj == nullptr) return;
    for (uint32_t i = 0; i < mParams.uiLightCount; ++i) {
        const GameObjHandle h = gpAPIGameObj->FindGameObjFromCRC(kLightType, mParams.auiLights[i]);
        if (h == kInvalidGameObjHandle) continue;
        Activate(h, true);
        mahLights[muiLightCount++] = h;
    }
}

void ActionFigureControl::UpdatePostFx() {
    // Switching off goes through PostFXManager for the whole camera; the two effect objects get a
    // message only when switching on.
    if (mucPostFx == 0) {
        PostFXManager::ClearAllPostFx(mhCamera);
        return;
    }
    struct {
        GameObjHandle hCamera;
        float fValue;
    } a{mhCamera, -1.0f};
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kFxObjectA), kFxMessageA, &a);
    GameObjHandle cam = mhCamera;
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kFxObjectB), kFxMessageB, &cam);
}

// The one place where yaw and position reach the pivot, so a change to mfYaw or mPosition shows
// only after this call.
void ActionFigureControl::UpdatePosition() {
    mfYaw = WrapYaw(mfYaw);
    // Only Viewing is limited. The transitions must pass freely between the base position and the
    // view pose, either of which may lie outside the limits.
    if (GetCurrentState() == kState_Viewing) {
        // std::clamp is undefined when the lower bound exceeds the upper, so limits sent in
        // reverse order are sorted first.
        mPosition.y = std::clamp(mPosition.y, std::min(mfYMin, mfYMax), std::max(mfYMin, mfYMax));
        mPosition.z = std::clamp(mPosition.z, std::min(mfZMin, mfZMax), std::max(mfZMin, mfZMax));
    }
    if (gpAPIGameObj == nullptr || mhPivot == kInvalidGameObjHandle) return;
    // The base orientation faces the camera (rows -X, Y, -Z), turned about Y by the yaw.
    const float c = std::cos(mfYaw), s = std::sin(mfYaw);
    const BUVector3 up(0, 1, 0), front(-s, 0, -c);
    gpAPIGameObj->SetPos(mhPivot, nullptr, &up, &front, &mPosition);
}

void ActionFigureControl::EnterDisabled(uint32_t) {
    Activate(mhPivot, false);
    Activate(mhBackdrop, false);
    mucLit = 0;
    KillCurrentModel();
}

void ActionFigureControl::UpdateDisabled(float) {
    if (mhPending != kInvalidGameObjHandle) SetNextState(kState_Loading);
}

void ActionFigureControl::ExitDisabled(uint32_t) { Activate(mhPivot, true); }

// Takes over the pending request: the old model goes first, then the template is copied and the
// pending handle cleared so that Browsing does not load it again. If no copy results,
// UpdateLoading moves straight on to Browsing, which hides the placeholder.
void ActionFigureControl::EnterLoading(uint32_t) {
    KillCurrentModel();
    Busy(true);
    mfTime = 0;
    Activate(mhPlaceholder, true);
    if (mhPending == kInvalidGameObjHandle || gpAPIGameObj == nullptr) {
        SetNextState(kState_Browsing);
        return;
    }
    mhFigure = gpAPIGameObj->Copy(mhPending, nullptr, nullptr, 0);
    if (mhFigure != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        gpAPI3dObj->LODSetDistanceOverride(mhFigure, nullptr, 1, kLodDistance);
        for (uint32_t i = 0; i < 2; ++i) {
            // An attachment needs both a template and a bone; kNoBone leaves the slot empty.
            if (mahPendingAttach[i] == kInvalidGameObjHandle || mauiPendingBone[i] == kNoBone) continue;
            mahAttach[i] = gpAPIGameObj->Copy(mahPendingAttach[i], nullptr, nullptr, 0);
            if (mahAttach[i] == kInvalidGameObjHandle) continue;
            gpAPI3dObj->AddChild(mhFigure, nullptr, mahAttach[i], nullptr, mauiPendingBone[i]);
            gpAPI3dObj->LODSetDistanceOverride(mahAttach[i], nullptr, 1, kLodDistance);
        }
    }
    // KillCurrentModel has already unloaded the old id held here, so overwriting it loses track of
    // nothing.
    mhAnim = mhPendingAnim;
    mhPending = kInvalidGameObjHandle;
    mhPendingAnim = kFigureNoId;
    UpdateLighting();
    if (mhAnim != kFigureNoId && gpAPIResource != nullptr) gpAPIResource->LoadDiscardableData(mhAnim);
}

void ActionFigureControl::UpdateLoading(float dt) {
    if (mhFigure == kInvalidGameObjHandle) {
        SetNextState(kState_Browsing);
        return;
    }
    mfTime += dt;
    SpinPlaceholder(dt);
    // Keeps the placeholder up for at least one second, even when the data is ready sooner.
    if (mfTime < kLoadTime) return;
    const bool animReady = mhAnim == kFigureNoId || gpAPIResource == nullptr || gpAPIResource->IsDiscardableDataLoaded(mhAnim);
    // Data that never loads keeps the placeholder turning; Back still works from the page.
    if (animReady) SetNextState(kState_Browsing);
}

// A pending request sends this state on to Loading at once. After ExitingViewing it is dropped
// instead, and the figure that was being viewed stays.
void ActionFigureControl::EnterBrowsing(uint32_t previous) {
    Busy(true);
    Activate(mhPivot, true);
    if (previous == kState_ExitingViewing) {
        mhPending = kInvalidGameObjHandle;
    } else if (mhPending != kInvalidGameObjHandle) {
        SetNextState(kState_Loading);
        return;
    }
    mbSettled = false;
    mfTime = 0;
    if (mhFigure != kInvalidGameObjHandle) {
        Activate(mhFigure, true);
        // Parked 20 units to the side but already active, until UpdateBrowsing moves it to the
        // origin after the settle time.
        Place(mhFigure, BUVector3(20, 0, 0));
        if (gpAPI3dObj != nullptr && mhPivot != kInvalidGameObjHandle)
            gpAPI3dObj->AddChild(mhPivot, nullptr, mhFigure, nullptr,
                                 gpAPI3dObj->FindBoneIndexFromCRC(mhPivot, nullptr, kPivotBoneCRC));
        for (GameObjHandle a : mahAttach) Activate(a, true);
    }
    UpdateLighting();
}

// Settles once per entry, guarded by mbSettled. Without a figure the page is released at once;
// with one, kSettleTime must pass before the placeholder is hidden and the figure moved in. The
// pending handle is polled on each update, so a new request is picked up even before the figure
// has settled.
void ActionFigureControl::UpdateBrowsing(float dt) {
    if (!mbSettled) {
        if (mhFigure == kInvalidGameObjHandle) {
            Busy(false);
            Activate(mhPlaceholder, false);
            mbSettled = true;
        } else {
            mfTime += dt;
            SpinPlaceholder(dt);
            if (mfTime >= kSettleTime) {
                Activate(mhPlaceholder, false);
                Place(mhFigure, BUVector3(0, 0, 0));
                // Removes the angle left by the placeholder's spin, so the figure starts out
                // facing the camera.
                mfYaw = 0;
                UpdatePosition();
                ToPage(GameMessages::kMsg_FigureReady, nullptr);
                Busy(false);
                mbSettled = true;
            }
        }
    }
    if (mhPending != kInvalidGameObjHandle) SetNextState(kState_Loading);
}

// The turn is timed from yaw 0, since UpdateEntering scales mfViewYaw up from there, while the
// move is timed from where the pivot stands now. x stays at the base because mView carries only y
// and z.
void ActionFigureControl::EnterEntering(uint32_t) {
    mfTime = 0;
    mfStartYaw = mfYaw;
    mStart = mPosition;
    const BUVector3 target(mBase.x, mView.y, mView.z);
    mfDuration = DurationTo(mfViewYaw, mPosition, target);
    uint32_t zero = 0;
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kMenuCRC), GameMessages::kMsg_GalleryMenuHide, &zero);
    VK_LOG("gallery", "F%u figure view enter", frontmenu::Frame());
}

// Turn and move follow the same eased share and so end together: at half the duration s is 0.25,
// and a view yaw of 2 stands at 0.5. Ease returns exactly 1 at the end, which the state change
// relies on.
void ActionFigureControl::UpdateEntering(float dt) {
    mfTime += dt;
    const BUVector3 target(mBase.x, mView.y, mView.z);
    const float s = Ease(mfTime, mfDuration);
    mfYaw = mfViewYaw * s;
    mPosition = Lerp(mStart, target, s);
    UpdatePosition();
    if (s >= 1.0f) SetNextState(kState_Viewing);
}

void ActionFigureControl::EnterViewing(uint32_t) {
    // The id is kept so that the mask is added once and can be taken off again by ExitViewing or
    // the destructor.
    if (muiInputMask == kFigureNoId) muiInputMask = GameStateManager::smInputMask.AddMask(kInputMask, kInputPriority);
    frontmenu::SetButtons(kPromptViewing);
    mbAutoTurn = true;
    mfIdle = 0;
    mfPoseLog = 0;
}

// Adds input times speed times dt, then leaves wrapping and clamping to UpdatePosition. Zoom and
// raise work against the sign of the axis: at move speed 1, a zoom of 0.5 held for 0.1 s lowers z
// by 0.05.
void ActionFigureControl::UpdateViewing(float dt) {
    auto input = [](uint32_t i) {
        const float v = gpAPIInput != nullptr ? gpAPIInput->GetInput(i, kInputMask) : 0.0f;
        // Small values must become exactly 0, because the tests below compare with 0; otherwise a
        // stick slightly off centre would count as turning and stop the automatic turn.
        return std::fabs(v) < kDeadZone ? 0.0f : v;
    };
    const float turn = input(kTurnInput), zoom = input(kZoomInput), raise = input(kRaiseInput);
    mfYaw += mParams.fTurnSpeed * turn * dt;
    mPosition.z -= mParams.fMoveSpeed * zoom * dt;
    mPosition.y -= mParams.fMoveSpeed * raise * dt;
    // Only a pure turn stops the automatic one. Zooming or raising, alone or together with a turn,
    // leaves it running and does not restart the idle count.
    if (turn != 0.0f && zoom == 0.0f && raise == 0.0f) {
        mbAutoTurn = false;
        mfIdle = 0;
    }
    if (mbAutoTurn) mfYaw += mParams.fAutoTurnSpeed * dt;
    if (turn != 0.0f || zoom != 0.0f || raise != 0.0f || mbAutoTurn) UpdatePosition();
    mfIdle += dt;
    // The automatic turn comes back once more than 5 seconds have passed since the last pure turn.
    // mfIdle keeps growing after that, which merely sets the flag again.
    if (mfIdle > kIdleTime) mbAutoTurn = true;
    mfPoseLog += dt;
    if (mfPoseLog >= 1.0f) {
        mfPoseLog -= 1.0f;
        VK_LOG("gallery", "F%u figure pose yaw %.2f y %.2f z %.2f", frontmenu::Frame(), mfYaw, mPosition.y, mPosition.z);
    }
    if (gpAPIInput != nullptr && gpAPIInput->IsInputDown(kBackInput, kInputMask)) {
        frontmenu::PlayCue(frontmenu::kCueCancel);
        SetNextState(kState_ExitingViewing);
    }
}

void ActionFigureControl::ExitViewing(uint32_t) {
    Busy(true);
    if (muiInputMask != kFigureNoId) GameStateManager::smInputMask.RemoveMask(muiInputMask);
    muiInputMask = kFigureNoId;
    frontmenu::SetButtons(0);
    uint32_t zero = 0;
    frontmenu::Send(frontmenu::Find(frontmenu::kPlainType, kMenuCRC), GameMessages::kMsg_GalleryMenuReshow, &zero);
}

void ActionFigureControl::EnterExiting(uint32_t) {
    mfTime = 0;
    mfStartYaw = mfYaw;
    mStart = mPosition;
    mfDuration = DurationTo(mfYaw, mPosition, mBase);
}

// The yaw shrinks by the remaining share: a start of 2 reads 1.5 at half the duration, where s is
// 0.25. As the yaw was kept within -pi..pi, the figure turns back the short way round.
void ActionFigureControl::UpdateExiting(float dt) {
    mfTime += dt;
    const float s = Ease(mfTime, mfDuration);
    mfYaw = mfStartYaw * (1.0f - s);
    mPosition = Lerp(mStart, mBase, s);
    UpdatePosition();
    if (s >= 1.0f) SetNextState(kState_Browsing);
}

// Sets the base pose exactly, so it holds even when another request, such as kMsg_Deactivate, cuts
// the way back short.
void ActionFigureControl::ExitExiting(uint32_t) {
    mfYaw = 0;
    mPosition = mBase;
    UpdatePosition();
    VK_LOG("gallery", "F%u figure view exit", frontmenu::Frame());
    ToPage(GameMessages::kMsg_FigureViewEnded, nullptr);
    Busy(false);
}

int32_t ActionFigureControl::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case GameMessages::kMsg_Activate: {
            if (data == nullptr) break;
            FigureModelRecord r;
            std::memcpy(&r, data, sizeof r);
            mhPending = r.hTemplate;
            mhPendingAnim = r.hAnim;
            mucLit = r.ucLit;
            mahPendingAttach[0] = r.hAttach1;
            mahPendingAttach[1] = r.hAttach2;
            mauiPendingBone[0] = r.uiBone1;
            mauiPendingBone[1] = r.uiBone2;
            mfZMin = r.fZMin;
            mfZMax = r.fZMax;
            // The y limits are offsets from the base height while the z limits are absolute: a
            // base y of 1 with offsets -0.5 and 0.5 allows 0.5 to 1.5.
            mfYMin = mBase.y + r.fYMinOffset;
            mfYMax = mBase.y + r.fYMaxOffset;
            mfViewYaw = r.fViewYaw;
            mView = BUVector3(0, r.fViewY, r.fViewZ);
            mucDisabled = 0;
            if (r.hTemplate == kInvalidGameObjHandle) KillCurrentModel();
            const uint32_t next = GetNextState();
            // Sends a disabled or loading viewer through Browsing, whose entry sees mhPending and
            // goes on to Loading, so a load under way starts over with the new template. In
            // Browsing itself the update picks the request up.
            if (next == kState_Disabled || next == kState_Loading) SetNextState(kState_Browsing);
            break;
        }
        case GameMessages::kMsg_FigureEnterView:
            SetNextState(kState_EnteringViewing);
            break;
        case GameMessages::kMsg_FigurePostFx:
            if (data != nullptr) mucPostFx = *static_cast<const uint8_t*>(data) != 0;
            UpdatePostFx();
            break;
        case GameMessages::kMsg_FigureLighting:
            if (data != nullptr) mucLit = *static_cast<const uint8_t*>(data) != 0;
            UpdateLighting();
            break;
        case GameMessages::kMsg_FigureBackdrop:
            if (data != nullptr) Activate(mhBackdrop, *static_cast<const uint8_t*>(data) != 0);
            break;
        case GameMessages::kMsg_Deactivate:
            // The state change is only requested here, so the model is killed directly as well and
            // EnterDisabled finds nothing left to kill. The pending handle must go too, or
            // UpdateDisabled would start loading again.
            SetNextState(kState_Disabled);
            KillCurrentModel();
            mhPending = kInvalidGameObjHandle;
            mhPendingAnim = kFigureNoId;
            Activate(mhPlaceholder, false);
            mucDisabled = 1;
            break;
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(ActionFigureControl)
