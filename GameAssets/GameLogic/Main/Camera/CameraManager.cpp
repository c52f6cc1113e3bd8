// The camera manager: the priority table, switches and transitions, the frame update after
// physics, differed registrations, listeners and the render takeover.
#include "GameAssets/GameLogic/Main/Camera/CameraManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPICamera.h"
#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIInput.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

float CameraManager::smfBaseParallaxLimit = 5.0f;
float CameraManager::smfBaseParallaxBasePlane = 0.1f;

namespace {

constexpr uint32_t kMgrCameraGroupId = 22;
constexpr uint32_t kMgrHolderType = 258;
constexpr uint32_t kMgrHiddenGroupMask = 0x200000;
constexpr uint32_t kMgrStickX = 37, kMgrStickY = 38, kMgrStickMask = 0x40;
constexpr uint32_t kMgrHoldInput = 60, kMgrHoldMask = 0x180;
// Passed to SetNextState to leave the active state without entering another. HandleRegisterCamera
// compares the next state with it to tell whether the manager must be woken.
constexpr uint32_t kMgrNoState = 0xFFFF;

BXMatrix3 MgrIdentity() { return BXMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1); }

// Without the game object interface every handle counts as dead, so a true result also tells the
// caller that gpAPIGameObj can be used.
bool MgrAlive(GameObjHandle h) { return h != kInvalidGameObjHandle && gpAPIGameObj != nullptr && !gpAPIGameObj->IsKilled(h, nullptr); }

// Callers may pass an invalid handle freely: the result is 0 and the data is left as they prepared
// it. UpdateTransition reads that 0 as the end of the transition.
int32_t MgrSend(GameObjHandle h, uint32_t message, void* data) {
    if (h == kInvalidGameObjHandle || gpAPILogic == nullptr) return 0;
    return gpAPILogic->SendMessage(h, nullptr, message, data);
}

float MgrDeltaTime(DeltaTypes_e kind) { return gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(kind) : 0.0f; }

// Leaves both outputs alone when the interface is missing, so callers fill them with a fallback
// pose first.
void MgrReadPose(GameObjHandle h, BXMatrix3& ori, BXVector3& pos) {
    if (gpAPIGameObj == nullptr) return;
    gpAPIGameObj->GetPos(h, nullptr, &ori.row[0], &ori.row[1], &ori.row[2], &pos);
}

// One NaN or infinite component is enough to reject the pose; otherwise it would reach the
// published view and, through it, the holder and the next transition's source.
bool MgrFinite(const BXMatrix3& m, const BXVector3& p) {
    for (const BXVector3& r : m.row) {
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
    }
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

bool MgrValidSlot(uint32_t priority, uint32_t layer) {
    return priority < Enums::kCameraPriority_Count && layer < Enums::kCameraLayer_Count;
}

}  // namespace

// The invalid handle is what marks the entry as free; the huge times merely keep an unset timer
// from running out.
void CameraManager::DifferedCamera::Clear() {
    hCamera = kInvalidGameObjHandle;
    ucKind = 0;
    fTimer = FLT_MAX;
    fResetDelay = FLT_MAX;
}

void CameraManager::HiddenObjData::Clear() {
    fA = 1.0f;
    fB = 1.0f;
    fC = 0.0f;
    hObject = kInvalidGameObjHandle;
}

// Starts with no camera and the cut flag raised, so the first registered camera appears at once
// instead of blending from the identity view. The two records are zeroed as raw memory and their
// handles are then set one by one to the invalid value, which the rest of the class tests for.
CameraManager::CameraManager(void* paramData)
    : BaseObject(1, paramData, false),
      mViewOri(MgrIdentity()),
      mfReportedValue(1.0f),
      mfDefaultValue(camparams::Reader(paramData).F32(12, 0.0f)),
      mhCurrentCamera(kInvalidGameObjHandle),
      muiHiddenCount(0),
      mfFocusRadius(0.0f),
      muiListenerCount(0),
      mucFlags(kFlag_CutNext | kFlag_ReportedCleared | kFlag_Option | kFlag_Recenter),
      mbLensHaltLogged(false),
      mbBadViewLogged(false),
      mbTransitionLogged(false) {
    SetStateFn(kStateActive, UpdateFn(&CameraManager::UpdateActive), StateFn(&CameraManager::EnterActive),
               StateFn(&CameraManager::ExitActive));
    for (DifferedCamera& d : maDiffered) d.Clear();
    for (GameObjHandle& h : mahTable) h = kInvalidGameObjHandle;
    for (HiddenObjData& h : maHidden) h.Clear();
    for (GameObjHandle& h : mahListeners) h = kInvalidGameObjHandle;
    std::memset(&mActivity, 0, sizeof mActivity);
    mActivity.hManager = gpAPIGameObj != nullptr ? gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr) : kInvalidGameObjHandle;
    mActivity.hHolder = kInvalidGameObjHandle;
    mActivity.hRenderCamera = kInvalidGameObjHandle;
    mActivity.hFocusObject = kInvalidGameObjHandle;
    mActivity.uiPriority = Enums::kCameraPriority_None;
    mActivity.uiLayer = Enums::kCameraLayer_None;
    // The activity record is lent to each controller by pointer when it becomes active. These two
    // point into this object, so a controller reads the view as it stands at that moment, and must
    // not use them once the manager is gone.
    mActivity.pViewOri = &mViewOri;
    mActivity.pViewPos = &mvViewPos;
    std::memset(&mTransition, 0, sizeof mTransition);
    mTransition.hSource = kInvalidGameObjHandle;
    mTransition.uiType = Enums::kCameraTransition_Cut;
    mTransition.fCollisionRatio = 1.0f;
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetGroupId(kGameObjHandle_Self, nullptr, kMgrCameraGroupId);
}

CameraManager::~CameraManager() = default;

// The holder is found through the CRC in the parameter block and then asked for its render camera.
// If there is no holder both handles stay invalid and the steps that use them are skipped. The
// manager then waits with no state until a camera registers.
void CameraManager::Init() {
    BaseObject::Init();
    const uint32_t holderCRC = camparams::Reader(GetParamData()).U32(28, 0xFFFFFFFFu);
    if (gpAPIGameObj != nullptr) mActivity.hHolder = gpAPIGameObj->FindGameObjFromCRC(kMgrHolderType, holderCRC);
    MgrSend(mActivity.hHolder, kMsg_HolderGetRenderCamera, &mActivity.hRenderCamera);
    SetNextState(kMgrNoState);
}

// ---------------------------------------------------------------------------------------------
// Caller side.

void CameraManager::SendOrPost(GameObjHandle target, uint32_t message, const void* data, uint32_t size) {
    if (gpAPILogic == nullptr || target == kInvalidGameObjHandle) return;
    const bool single = gpAPIEngine == nullptr || gpAPIEngine->IsInSingleThreadedState();
    // A direct send runs the manager's handler at once, so it is used only when the engine is
    // single-threaded and no logic object is being constructed or initialised; otherwise the
    // message is queued. Without an engine interface the state counts as single-threaded.
    if (gpAPILogic->IsInConstructor() || gpAPILogic->IsInitializing() || !single) {
        gpAPILogic->PostMessage(target, nullptr, message, data, size, EngineStates_e(0xFFFFFFFFu));
    } else {
        gpAPILogic->SendMessage(target, nullptr, message, const_cast<void*>(data));
    }
}

// The camera itself is asked first, and since the answer starts at 0, one that does not reply is
// refused. True means only that the request went out: it may still be queued, and the manager can
// turn it down for a position outside the table.
bool CameraManager::RegisterCamera(GameObjHandle manager, const RegisterCamData& data) {
    uint8_t allowed = 0;
    MgrSend(data.hCamera, kMsg_CameraCanRegister, &allowed);
    if (allowed == 0) {
        VK_LOG("camera", "F%u refused %s", camlog::Frame(), camlog::Name(data.hCamera).szText);
        return false;
    }
    SendOrPost(manager, kMsg_RegisterCamera, &data, sizeof data);
    return true;
}

bool CameraManager::RegisterCamera(GameObjHandle manager, GameObjHandle camera, uint32_t priority, uint32_t layer,
                                   uint32_t type, float time) {
    RegisterCamData data;
    data.hCamera = camera;
    data.uiPriority = priority;
    data.uiLayer = layer;
    data.uiTypeIn = type;
    data.fTimeIn = time;
    return RegisterCamera(manager, data);
}

void CameraManager::UnregisterCamera(GameObjHandle manager, const RegisterCamData& data) {
    SendOrPost(manager, kMsg_UnregisterCamera, &data, sizeof data);
}

// The invalid camera handle works as a wildcard, so whichever camera holds the slot is removed,
// and a delayed registration waiting for the same slot is dropped too.
void CameraManager::UnregisterCamera(GameObjHandle manager, uint32_t priority, uint32_t layer) {
    RegisterCamData data;
    data.Set(kInvalidGameObjHandle, priority, layer, 0, 0.0f, 0, 0.0f, 0, 0);
    UnregisterCamera(manager, data);
}

// Here the position is the wildcard: each slot holding this camera is emptied, and its waiting
// registrations go as well.
void CameraManager::UnregisterCamera(GameObjHandle manager, GameObjHandle camera) {
    RegisterCamData data;
    data.Set(camera, Enums::kCameraPriority_None, Enums::kCameraLayer_None, 0, 0.0f, 0, 0.0f, 0, 0);
    UnregisterCamera(manager, data);
}

// ---------------------------------------------------------------------------------------------
// The table.

GameObjHandle CameraManager::GetSlot(uint32_t priority, uint32_t layer) const {
    // The table has three slots to a priority: priority 2, layer 1 is index 7, and 7 / 3 and 7 % 3
    // give the pair back.
    return MgrValidSlot(priority, layer) ? mahTable[priority * 3 + layer] : kInvalidGameObjHandle;
}

const CameraManager::DifferedCamera& CameraManager::GetDiffered(uint32_t priority, uint32_t layer) const {
    // A position outside the table yields entry 0 rather than an empty one, so a caller has to
    // check the range itself if it needs to know.
    return maDiffered[MgrValidSlot(priority, layer) ? priority * 3 + layer : 0];
}

// Walks the table from its end, so a higher priority wins over any layer of a lower one, and the
// layer decides only within one priority. With no camera the outputs get the None values.
GameObjHandle CameraManager::GetHighestPriorityController(CameraPriorityData* out) const {
    for (uint32_t i = kSlotCount; i-- > 0;) {
        if (mahTable[i] == kInvalidGameObjHandle) continue;
        if (out != nullptr) out->uiPriority = i / 3, out->uiLayer = i % 3;
        return mahTable[i];
    }
    if (out != nullptr) out->uiPriority = Enums::kCameraPriority_None, out->uiLayer = Enums::kCameraLayer_None;
    return kInvalidGameObjHandle;
}

// Empties one slot per call, the highest. A dead camera sitting in several slots is removed by the
// loop in HandleCameraSwitch, one pass at a time.
void CameraManager::ClearFirstSlotOf(GameObjHandle camera) {
    for (uint32_t i = kSlotCount; i-- > 0;) {
        if (mahTable[i] == camera) {
            mahTable[i] = kInvalidGameObjHandle;
            return;
        }
    }
}

// The old occupant is told before it is replaced, and the slot is filled before the switch, since
// HandleCameraSwitch picks its camera from the table. Registering below the current camera
// therefore only fills the slot: the current one is picked again and nothing blends.
void CameraManager::HandleRegisterCamera(const RegisterCamData& in) {
    if (!MgrValidSlot(in.uiPriority, in.uiLayer)) {
        VK_LOG("camera", "F%u u%u refused %s @%u/%u (out of the table)", camlog::Frame(), LogUniverse(),
               camlog::Name(in.hCamera).szText, in.uiPriority, in.uiLayer);
        return;
    }
    GameObjHandle& slot = mahTable[in.uiPriority * 3 + in.uiLayer];
    // Registering the same camera again in its slot does nothing, so callers may repeat the
    // request without restarting a transition.
    if (slot == in.hCamera) return;
    VK_LOG("camera", "F%u u%u register %s @%u/%u", camlog::Frame(), LogUniverse(), camlog::Name(in.hCamera).szText,
           in.uiPriority, in.uiLayer);
    if (slot != kInvalidGameObjHandle) MgrSend(slot, kMsg_CameraUnregistered, nullptr);
    slot = in.hCamera;
    uint32_t type = in.uiTypeIn;
    if ((mucFlags & kFlag_CutNext) != 0) type = Enums::kCameraTransition_Cut;
    HandleCameraSwitch(type, in.uiBlendIn, in.fTimeIn);
    // The manager was idle, so no update is on its way. Running one now publishes the new camera's
    // view at once; the zero time keeps the delayed registrations from advancing and holds back
    // the cameraview line.
    if (GetNextState() == kMgrNoState) {
        SetNextState(kStateActive);
        UpdateActiveAfterPhysic(0.0f);
    }
}

// Priority, layer and camera can each be a wildcard. Priority 2 with any layer gives p from 2 up
// to but not including 3 and l over all layers; a given camera handle then limits the match to its
// own slots. Each removal runs its own switch, so clearing several slots may pass through cameras
// that are removed later in the same loop.
void CameraManager::HandleUnregisterCamera(const RegisterCamData& in) {
    const bool anyPriority = in.uiPriority == Enums::kCameraPriority_None;
    const bool anyLayer = in.uiLayer == Enums::kCameraLayer_None;
    if ((!anyPriority && in.uiPriority >= Enums::kCameraPriority_Count) || (!anyLayer && in.uiLayer >= Enums::kCameraLayer_Count)) {
        VK_LOG("camera", "F%u u%u refused unregister %s @%u/%u (out of the table)", camlog::Frame(), LogUniverse(),
               camlog::Name(in.hCamera).szText, in.uiPriority, in.uiLayer);
        return;
    }
    const uint32_t p0 = anyPriority ? 0 : in.uiPriority, p1 = anyPriority ? Enums::kCameraPriority_Count : in.uiPriority + 1;
    const uint32_t l0 = anyLayer ? 0 : in.uiLayer, l1 = anyLayer ? Enums::kCameraLayer_Count : in.uiLayer + 1;
    for (uint32_t p = p0; p < p1; ++p) {
        for (uint32_t l = l0; l < l1; ++l) {
            GameObjHandle& slot = mahTable[p * 3 + l];
            if (slot == kInvalidGameObjHandle) continue;
            if (in.hCamera != kInvalidGameObjHandle && in.hCamera != slot) continue;
            const GameObjHandle camera = slot;
            // Taken once before any message goes out. A dead camera is still removed from the
            // table but gets no unregister message.
            const bool dead = !MgrAlive(camera);
            VK_LOG("camera", "F%u u%u unregister %s @%u/%u", camlog::Frame(), LogUniverse(), camlog::Name(camera).szText, p, l);
            // The leaving camera is itself still blending in. The blend's source is released and
            // the view of the moment becomes the new source, so the next camera starts from what
            // was last shown.
            if (camera == mhCurrentCamera && mTransition.hSource != kInvalidGameObjHandle) {
                const GameObjHandle source = mTransition.hSource;
                if (MgrAlive(source)) {
                    CameraActivityData* activity = nullptr;
                    MgrSend(source, kMsg_CameraGetActivityData, &activity);
                    // The source gets a last update only if it still works with this manager's
                    // activity record; one that now belongs elsewhere must not be moved from here.
                    if (activity == &mActivity) {
                        float dt = MgrDeltaTime(kDelta_UnscaledLimited);
                        MgrSend(source, kMsg_CameraUpdate, &dt);
                    }
                    MgrSend(source, kMsg_CameraExitActive, nullptr);
                }
                SetToTransitionFromCurrentPosition();
            }
            if (!dead) MgrSend(camera, kMsg_CameraUnregistered, nullptr);
            // Emptied before the switch, or the camera just removed would be chosen again.
            slot = kInvalidGameObjHandle;
            HandleCameraSwitch(in.uiTypeOut, in.uiBlendOut, in.fTimeOut);
            // An exact position names one slot, so there is nothing more to visit.
            if (!anyPriority && !anyLayer) return;
        }
    }
}

// Applies the same wildcard rules to the waiting registrations. No camera is told and no switch
// follows, because a waiting entry has not yet taken its place in the table.
void CameraManager::HandleUnregisterDifferedCamera(const RegisterCamData& in) {
    const bool anyPriority = in.uiPriority == Enums::kCameraPriority_None;
    const bool anyLayer = in.uiLayer == Enums::kCameraLayer_None;
    if ((!anyPriority && in.uiPriority >= Enums::kCameraPriority_Count) || (!anyLayer && in.uiLayer >= Enums::kCameraLayer_Count)) return;
    const uint32_t p0 = anyPriority ? 0 : in.uiPriority, p1 = anyPriority ? Enums::kCameraPriority_Count : in.uiPriority + 1;
    const uint32_t l0 = anyLayer ? 0 : in.uiLayer, l1 = anyLayer ? Enums::kCameraLayer_Count : in.uiLayer + 1;
    for (uint32_t p = p0; p < p1; ++p) {
        for (uint32_t l = l0; l < l1; ++l) {
            DifferedCamera& d = maDiffered[p * 3 + l];
            if (d.hCamera == kInvalidGameObjHandle) continue;
            if (in.hCamera != kInvalidGameObjHandle && in.hCamera != d.hCamera) continue;
            d.Clear();
            if (!anyPriority && !anyLayer) return;
        }
    }
}

// Source and result both start from the present view, so the record holds a usable pose before the
// first controller update fills it.
void CameraManager::SetToTransitionFromCamera(GameObjHandle camera) {
    mTransition.hSource = camera;
    mTransition.uiType = 0;
    mTransition.uiBlend = 0;
    mTransition.SourceOri = mTransition.ResultOri = mViewOri;
    mTransition.vSourcePos = mTransition.vResultPos = mvViewPos;
}

// Turns the present view into a still source: the manager's own object is moved there and named as
// the source. Nothing updates that object during the blend, and UpdateTransition reads its pose
// like any other camera's. Other steps compare the source with hManager so that they do not treat
// it as a controller.
void CameraManager::SetToTransitionFromCurrentPosition() {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->SetPos(kGameObjHandle_Self, nullptr, &mViewOri.row[1], &mViewOri.row[2], &mvViewPos);
    SetToTransitionFromCamera(mActivity.hManager);
    mTransition.uiBlend = Enums::kCameraBlend_Frozen;
}

// Brings the current camera in line with the table; it is called after each change to it and when
// the current camera has died. It drops dead candidates, picks the highest living one, chooses
// what to blend from, lets the cameras settle the type and time, and then either finishes at once
// as a cut or leaves the transition to UpdateTransition.
void CameraManager::HandleCameraSwitch(uint32_t type, uint32_t blend, float time) {
    CameraPriorityData where{};
    GameObjHandle candidate = GetHighestPriorityController(&where);
    while (candidate != kInvalidGameObjHandle && !MgrAlive(candidate)) {
        ClearFirstSlotOf(candidate);
        candidate = GetHighestPriorityController(&where);
    }
    // With the table empty the manager goes idle. The last camera is told to leave and the
    // transition record is closed, so a later registration does not blend from a stale source.
    if (candidate == kInvalidGameObjHandle) {
        SetNextState(kMgrNoState);
        MgrSend(mhCurrentCamera, kMsg_CameraExitActive, nullptr);
        mhCurrentCamera = kInvalidGameObjHandle;
        mTransition.hSource = kInvalidGameObjHandle;
        mTransition.uiType = Enums::kCameraTransition_Cut;
        VK_LOG("camera", "F%u u%u idle", camlog::Frame(), LogUniverse());
        return;
    }
    // The best camera has not changed, so a blend in progress goes on undisturbed.
    if (candidate == mhCurrentCamera) return;
    const GameObjHandle previous = mhCurrentCamera;
    // A switch during a blend freezes the view reached so far, since blending from either camera's
    // own pose would jump. With no current camera the last view is frozen as well; only in the
    // plain case is the outgoing camera itself the source, free to go on moving.
    if (mTransition.hSource != kInvalidGameObjHandle) {
        MgrSend(mTransition.hSource, kMsg_CameraExitActive, nullptr);
        SetToTransitionFromCurrentPosition();
    } else if (mhCurrentCamera == kInvalidGameObjHandle) {
        SetToTransitionFromCurrentPosition();
    } else {
        SetToTransitionFromCamera(mhCurrentCamera);
    }
    mActivity.uiPriority = where.uiPriority;
    mActivity.uiLayer = where.uiLayer;
    const bool currentAlive = MgrAlive(mhCurrentCamera);
    if (currentAlive) {
        // The outgoing camera decides whether its successor gets a hand-over message. It comes
        // before EnterActive, so the successor knows of it when it starts.
        uint8_t handOver = 0;
        MgrSend(mhCurrentCamera, kMsg_CameraQueryHandOver, &handOver);
        if (handOver != 0) MgrSend(candidate, kMsg_CameraHandOver, nullptr);
    }
    // A given type is taken as it is. Type 0 leaves the choice to the outgoing camera if it is
    // alive; if it writes nothing, 0 is passed on to the incoming one.
    if (type != 0 || !currentAlive) {
        mTransition.uiType = type;
    } else {
        mTransition.uiType = 0;
        MgrSend(mhCurrentCamera, kMsg_CameraGetTransitionTypeOut, &mTransition.uiType);
    }
    mTransition.uiBlend = blend;
    mTransition.fTime = time;
    mTransition.fCollisionRatio = 1.0f;
    mhCurrentCamera = candidate;
    // EnterActive comes first so that the camera has the activity record before it sees the
    // transition. It may change the type and time in EnterTransition, which is why the cut test
    // reads the record only afterwards.
    MgrSend(candidate, kMsg_CameraEnterActive, &mActivity);
    MgrSend(candidate, kMsg_CameraEnterTransition, &mTransition);
    // The incoming controller negotiates type 0 and time 0 in its EnterTransition.
    const bool cut = mTransition.uiType == Enums::kCameraTransition_Cut || (mucFlags & kFlag_CutNext) != 0 ||
                     !(mTransition.fTime > 0.0f) || mTransition.uiType > Enums::kCameraTransition_Angular;
    // For a cut this suppresses the line that would report the end of a transition.
    mbTransitionLogged = cut;
    VK_LOG("camera", "F%u u%u switch %s -> %s type %u time %.2f blend %u%s", camlog::Frame(), LogUniverse(),
           camlog::Name(previous).szText, camlog::Name(candidate).szText, mTransition.uiType, double(mTransition.fTime),
           mTransition.uiBlend, cut ? " cut" : "");
    if (cut && mTransition.uiType != Enums::kCameraTransition_Cut) {
        // A transition of no time (or of an unknown type) ends on its first step.
        mTransition.uiType = Enums::kCameraTransition_Cut;
        // The incoming camera still gets its exit message, so enter and exit stay paired even for
        // a blend that never ran. The source is told to leave unless it is the manager standing in
        // for a frozen view.
        MgrSend(candidate, kMsg_CameraExitTransition, nullptr);
        if (mTransition.hSource != kInvalidGameObjHandle && mTransition.hSource != mActivity.hManager) {
            MgrSend(mTransition.hSource, kMsg_CameraExitActive, nullptr);
        }
        mTransition.hSource = kInvalidGameObjHandle;
    } else if (mTransition.uiType == Enums::kCameraTransition_Cut) {
        MgrSend(candidate, kMsg_CameraExitTransition, nullptr);
        if (mTransition.hSource != kInvalidGameObjHandle && mTransition.hSource != mActivity.hManager) {
            MgrSend(mTransition.hSource, kMsg_CameraExitActive, nullptr);
        }
        mTransition.hSource = kInvalidGameObjHandle;
    }
}

// Ends the transition by order of the controller or of a message: the incoming camera is told, the
// outgoing one, kept active as the source until now, is released, and the type becomes a cut so
// that UpdateTransition stops. The end is logged once per transition.
void CameraManager::HandleBreakCurrentTransition() {
    MgrSend(mhCurrentCamera, kMsg_CameraExitTransition, nullptr);
    if (mTransition.hSource != kInvalidGameObjHandle) {
        if (mTransition.hSource != mActivity.hManager) MgrSend(mTransition.hSource, kMsg_CameraExitActive, nullptr);
        mTransition.hSource = kInvalidGameObjHandle;
    }
    if (mTransition.uiType != Enums::kCameraTransition_Cut && !mbTransitionLogged) {
        VK_LOG("camera", "F%u u%u transition end %s", camlog::Frame(), LogUniverse(), camlog::Name(mhCurrentCamera).szText);
    }
    mbTransitionLogged = true;
    mTransition.uiType = Enums::kCameraTransition_Cut;
}

// ---------------------------------------------------------------------------------------------
// The frame.

void CameraManager::UpdateActiveAfterPhysic(float dt) {
    // The lens values are shared with the controllers through the activity record and recomputed
    // only when one of them changes.
    if (mActivity.hRenderCamera != kInvalidGameObjHandle && gpAPICamera != nullptr) {
        const float half = gpAPICamera->GetFOVAngle(mActivity.hRenderCamera, nullptr) * 0.5f;
        const float nearClip = gpAPICamera->GetNearClipping(mActivity.hRenderCamera, nullptr);
        const float aspect = gpAPICamera->GetAspectRatio(mActivity.hRenderCamera, nullptr);
        if (half != mActivity.fHalfFov || nearClip != mActivity.fNearClipping || aspect != mActivity.fAspectRatio) {
            mActivity.fHalfFov = half;
            mActivity.fNearClipping = nearClip;
            mActivity.fAspectRatio = aspect;
            // Half the diagonal of the near plane, enlarged by a margin. With tan(half) 0.5, near
            // distance 1 and aspect 2, h is 0.5 and w is 1, the root is about 1.118 and the radius
            // about 1.69.
            const float h = std::tan(half) * nearClip, w = h * aspect;
            mActivity.fNearPlaneRadius = 0.2f + 1.33f * std::sqrt(h * h + w * w);
        }
    }
    // Comes first, so a camera whose delay runs out now already provides this update's view.
    UpdateDifferedCamera(dt);
    // The dead handle is cleared before the switch, so no message goes to it and the last view
    // becomes the source. The switch either cuts to the next living camera or goes idle.
    if (mhCurrentCamera == kInvalidGameObjHandle || !MgrAlive(mhCurrentCamera)) {
        mhCurrentCamera = kInvalidGameObjHandle;
        HandleCameraSwitch(Enums::kCameraTransition_Cut, 0, 0.0f);
    }
    if (mhCurrentCamera != kInvalidGameObjHandle) {
        // Lowered only once there is a camera, so the request for a cut outlasts any idle time.
        mucFlags &= uint8_t(~kFlag_CutNext);
        if ((mucFlags & kFlag_Recenter) != 0) {
            float speed = 0.0f;
            MgrSend(mhCurrentCamera, kMsg_CameraRecenter, &speed);
            mucFlags &= uint8_t(~kFlag_Recenter);
        }
        // The controller runs on the unscaled delta, unlike the delayed registrations, which use
        // the dt handed in.
        float realDt = MgrDeltaTime(kDelta_UnscaledLimited);
        MgrSend(mhCurrentCamera, kMsg_CameraUpdate, &realDt);
        // The last view is the fallback: if the pose cannot be read or is not finite, the camera
        // stays where it was instead of passing a broken pose on.
        BXMatrix3 ori = mViewOri;
        BXVector3 pos = mvViewPos;
        MgrReadPose(mhCurrentCamera, ori, pos);
        if (MgrFinite(ori, pos)) {
            mViewOri = ori;
            mvViewPos = pos;
        } else if (!mbBadViewLogged) {
            mbBadViewLogged = true;
            VK_LOG("camera", "F%u u%u %s: pose not finite, last view kept", camlog::Frame(), LogUniverse(),
                   camlog::Name(mhCurrentCamera).szText);
        }
        // The order matters: the controller's own pose is already in the view, the transition
        // replaces it with the blend, and only then does the holder take it over. Before the
        // transition the holder would jump to the end pose.
        UpdateTransition(dt);
        UpdateCameraHolderPos();
        BXVector3 poi(0.0f, 0.0f, 0.0f);
        MgrSend(mhCurrentCamera, kMsg_CameraGetPointOfInterest, &poi);
        MgrSend(mActivity.hHolder, kMsg_HolderSetPointOfInterest, &poi);
        // One line a frame: the last update of the frame is the view the frame shows.
        if (platform::LogEnabled("cameraview") && dt > 0.0f) LogView(poi);
    }
    // Outside the camera check, so listeners are called even when no camera is current, and after
    // the view is final for this update.
    for (uint32_t i = 0; i < muiListenerCount; ++i) MgrSend(mahListeners[i], kMsg_TargetUpdate, nullptr);
}

// One `cameraview` line: the published view, the lens's field of view, the point of interest,
// the controlled hero and the lens's offset in the holder's axes.
void CameraManager::LogView(const BXVector3& poi) const {
    const float fov = gpAPICamera != nullptr && mActivity.hRenderCamera != kInvalidGameObjHandle
                          ? gpAPICamera->GetFOVAngle(mActivity.hRenderCamera, nullptr)
                          : 0.0f;
    BXVector3 hero, lens;
    const GameObjHandle heroObj = PlayerData::GetPlayerGameObj(LogUniverse());
    if (gpAPIGameObj != nullptr && heroObj != kInvalidGameObjHandle) {
        gpAPIGameObj->GetPos(heroObj, nullptr, nullptr, nullptr, nullptr, &hero);
    }
    // The offset is taken only while the lens hangs directly on the holder, since otherwise the
    // holder's axes say nothing about it.
    if (gpAPIGameObj != nullptr && mActivity.hRenderCamera != kInvalidGameObjHandle && mActivity.hHolder != kInvalidGameObjHandle &&
        gpAPIGameObj->GetParent(mActivity.hRenderCamera, nullptr) == mActivity.hHolder) {
        // From the world poses: the lens hangs on a bone of the holder that its animations move.
        BXMatrix3 axes;
        BXVector3 h, c;
        gpAPIGameObj->GetPos(mActivity.hHolder, nullptr, &axes.row[0], &axes.row[1], &axes.row[2], &h);
        gpAPIGameObj->GetPos(mActivity.hRenderCamera, nullptr, nullptr, nullptr, nullptr, &c);
        lens = axes * (c - h);
    }
    const BXVector3& p = mvViewPos;
    const BXVector3& at = mViewOri.row[2];
    const BXVector3& up = mViewOri.row[1];
    platform::Log("cameraview",
                  "F%u u%u %s pos %.3f %.3f %.3f at %.3f %.3f %.3f up %.3f %.3f %.3f fov %.3f poi %.3f %.3f %.3f hero %.3f "
                  "%.3f %.3f cam %.3f %.3f %.3f",
                  camlog::Frame(), LogUniverse(), camlog::Name(mhCurrentCamera).szText, double(p.x), double(p.y), double(p.z),
                  double(at.x), double(at.y), double(at.z), double(up.x), double(up.y), double(up.z), double(fov),
                  double(poi.x), double(poi.y), double(poi.z), double(hero.x), double(hero.y), double(hero.z),
                  double(lens.x), double(lens.y), double(lens.z));
}

// Runs after the current camera's own update. It refreshes the source, then hands the record to
// the incoming controller, which writes the blended result and returns 0 when it is done. A camera
// that does not answer also returns 0 and so ends the transition on its first step.
void CameraManager::UpdateTransition(float) {
    if (mTransition.uiType == Enums::kCameraTransition_Cut) return;
    // A source that died during the blend is replaced by the present view, so the blend can go on
    // from a pose that still exists.
    if (mTransition.hSource == kInvalidGameObjHandle || !MgrAlive(mTransition.hSource)) SetToTransitionFromCurrentPosition();
    // In a live blend the outgoing camera keeps moving; with another blend kind its pose is only
    // read. The manager's own object is left out because it has no controller to update.
    if (mTransition.uiBlend == Enums::kCameraBlend_Live && mTransition.hSource != mActivity.hManager) {
        float realDt = MgrDeltaTime(kDelta_UnscaledLimited);
        MgrSend(mTransition.hSource, kMsg_CameraUpdateOut, &realDt);
    }
    MgrReadPose(mTransition.hSource, mTransition.SourceOri, mTransition.vSourcePos);
    CamTransition* record = &mTransition;
    const int32_t goesOn = MgrSend(mhCurrentCamera, kMsg_CameraUpdateTransition, record);
    // If the result is not finite the view keeps the incoming camera's own pose, set just before
    // this call.
    if (MgrFinite(mTransition.ResultOri, mTransition.vResultPos)) {
        mViewOri = mTransition.ResultOri;
        mvViewPos = mTransition.vResultPos;
    }
    if (goesOn == 0) HandleBreakCurrentTransition();
}

void CameraManager::UpdateDifferedCamera(float dt) {
    // The inputs are read once, so all entries of this pass see the same state. They act as signs
    // that the player is busy and delay or cancel the waiting cameras.
    const bool stick = gpAPIInput != nullptr && (gpAPIInput->GetInput(kMgrStickX, kMgrStickMask) != 0.0f ||
                                                  gpAPIInput->GetInput(kMgrStickY, kMgrStickMask) != 0.0f);
    const bool held = gpAPIInput != nullptr && gpAPIInput->GetInput(kMgrHoldInput, kMgrHoldMask) != 0.0f;
    for (uint32_t p = 0; p < Enums::kCameraPriority_Count; ++p) {
        for (uint32_t l = 0; l < Enums::kCameraLayer_Count; ++l) {
            DifferedCamera& d = maDiffered[p * 3 + l];
            if (d.hCamera == kInvalidGameObjHandle) continue;
            bool doRegister = false;
            switch (d.ucKind) {
                // Kind 0 is a plain delay: with 0.5 s left it registers once updates adding up to
                // at least 0.5 s have passed.
                case 0:
                    d.fTimer -= dt;
                    doRegister = d.fTimer <= 0.0f;
                    break;
                case 1:
                    // Kind 1 starts over while the stick is used: with a reset delay of 2 s, the
                    // camera comes about 2 s after the last movement.
                    if (stick) d.fTimer = d.fResetDelay;
                    d.fTimer -= dt;
                    doRegister = d.fTimer <= 0.0f;
                    break;
                case 2:
                    // Kind 2 does the same for the held input, but skips the countdown on those
                    // frames, so it cannot register while the input is held.
                    if (held) {
                        d.fTimer = d.fResetDelay;
                        continue;
                    }
                    d.fTimer -= dt;
                    doRegister = d.fTimer <= 0.0f;
                    break;
                case 3:
                    // Kind 3 restarts on either input and still counts down on the same frame, so
                    // a reset delay no longer than dt registers at once.
                    if (held) d.fTimer = d.fResetDelay;
                    if (stick) d.fTimer = d.fResetDelay;
                    d.fTimer -= dt;
                    doRegister = d.fTimer <= 0.0f;
                    break;
                case 4:
                    // Kind 4 never registers from here; moving the stick discards it.
                    if (stick) d.Clear();
                    continue;
                case 5:
                    // Kind 5 waits for its slot to be free: it registers as soon as it finds the
                    // slot empty, and is dropped if the time runs out first.
                    d.fTimer -= dt;
                    if (d.fTimer > 0.0f) {
                        doRegister = mahTable[p * 3 + l] == kInvalidGameObjHandle;
                    } else {
                        d.Clear();
                        continue;
                    }
                    break;
                case 6:
                    // Kind 6 looks at the slot only once the delay is over, and is dropped if a
                    // camera holds it then.
                    d.fTimer -= dt;
                    if (d.fTimer <= 0.0f) {
                        if (mahTable[p * 3 + l] == kInvalidGameObjHandle) {
                            doRegister = true;
                        } else {
                            d.Clear();
                            continue;
                        }
                    }
                    break;
                default:
                    continue;
            }
            if (!doRegister) continue;
            RegisterCamData data;
            data.Set(d.hCamera, p, l, 0, 0.0f, 0, 0.0f, 0, 0);
            // Cleared after its handle has been copied and before the registration, so the entry
            // is used once and nothing the switch triggers finds it still waiting. Type and time
            // are 0, which leaves the transition to the cameras.
            d.Clear();
            HandleRegisterCamera(data);
        }
    }
}

void CameraManager::UpdateCameraHolderPos() {
    if (gpAPIGameObj == nullptr || mActivity.hHolder == kInvalidGameObjHandle) return;
    gpAPIGameObj->SetPos(mActivity.hHolder, nullptr, &mViewOri.row[1], &mViewOri.row[2], &mvViewPos);
}

void CameraManager::RemoveHiddenObjInList(uint32_t index) {
    if (index >= muiHiddenCount) return;
    const GameObjHandle object = maHidden[index].hObject;
    // A living object gets its group mask and full opacity back; a dead one is just taken off the
    // list. MgrAlive has also shown that the game object interface exists.
    if (MgrAlive(object)) {
        gpAPIGameObj->AddGroupMask(object, nullptr, kMgrHiddenGroupMask);
        if (gpAPI3dObj != nullptr) gpAPI3dObj->SetObjectOpacity(object, nullptr, 1.0f);
    }
    --muiHiddenCount;
    // The last entry fills the gap, so the order is not kept: removing index 0 of 3 moves entry 2
    // to 0 and clears 2. A loop that removes entries must look at the same index again.
    if (index != muiHiddenCount) maHidden[index] = maHidden[muiHiddenCount];
    maHidden[muiHiddenCount].Clear();
}

void CameraManager::TakeoverGameRenderControl() {
    const GameObjHandle camera = mActivity.hRenderCamera;
    if (gpAPICamera == nullptr || camera == kInvalidGameObjHandle) return;
    // The render camera gets the whole screen and becomes the camera rendered with, in place of
    // whatever used it before.
    gpAPICamera->SetViewRect(camera, nullptr, BURect{0.0f, 0.0f, 1.0f, 1.0f});
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(camera, nullptr, 0);
    gpAPICamera->SetRenderCam(camera, nullptr, 0);
    if (MgrAlive(camera)) {
        bool found = false, freeEntry = false;
        // A lens entry is requested only if this camera already has one or if an entry is empty or
        // held by a dead camera. With the list full the takeover goes on without one, and the log
        // line is written once.
        for (const CameraLenseWantedMask& lens : GameStateManager::smCameraLenseWantedMaskList) {
            if (lens.hCamera == camera) found = true;
            if (lens.hCamera == kInvalidGameObjHandle || !MgrAlive(lens.hCamera)) freeEntry = true;
        }
        if (found || freeEntry) {
            GameStateManager::SetCameraLense(camera, 0xF);
        } else if (!mbLensHaltLogged) {
            mbLensHaltLogged = true;
            VK_LOG("camera", "F%u u%u No more cameralense room available", camlog::Frame(), LogUniverse());
        }
    }
    // While any holder of the disable flag remains, the mask is left alone, so the takeover does
    // not switch rendering back on.
    if (GameStateManager::smDisableRenderFlag.GetCount() == 0) gpAPICamera->SetRenderCamMask(camera, nullptr, 0xF);
}

void CameraManager::HandleReset() {
    VK_LOG("camera", "F%u u%u reset", camlog::Frame(), LogUniverse());
    mViewOri = MgrIdentity();
    mvViewPos = BXVector3(0.0f, 0.0f, 0.0f);
    // The view and the transition are dropped but the table is kept, as are the waiting
    // registrations and the listeners, so registered cameras carry on after a reset.
    mTransition.hSource = kInvalidGameObjHandle;
    mfDefaultValue = camparams::Reader(GetParamData()).F32(12, 0.0f);
    bool any = false;
    for (GameObjHandle h : mahTable) any = any || h != kInvalidGameObjHandle;
    // With a camera in the table the view is rebuilt at once from it, so the identity view set
    // above is not left standing. With none, the next camera to register is asked to cut in and
    // recentre.
    if (any) {
        UpdateActiveAfterPhysic(0.0f);
        SetNextState(kStateActive);
    } else {
        mucFlags |= kFlag_CutNext | kFlag_Recenter;
    }
}

void CameraManager::EnterActive(uint32_t) {
    int32_t one = 1;
    MgrSend(mActivity.hHolder, kMsg_Activate, &one);
    // The sphere is measured only on entering the state; a focus object set later is measured at
    // the next entry.
    if (mActivity.hFocusObject != kInvalidGameObjHandle && gpAPI3dObj != nullptr) {
        gpAPI3dObj->GetBSphere(mActivity.hFocusObject, nullptr, &mvFocusCentre, &mfFocusRadius);
    }
}

// Starts the frame's message chain: this posts the post-logic message, whose handler posts the
// after-physics one, and that runs UpdateActiveAfterPhysic. The camera thus follows poses of the
// same frame. Each update starts the chain anew, so it ends when the state is left.
void CameraManager::UpdateActive(float) {
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraManagerPostLogic, nullptr, 0, EngineStates_e(2));
}

// The holder is not switched off here but by a delayed message, whose handler checks the state
// again. A camera that registers in between keeps the holder running without a gap.
void CameraManager::ExitActive(uint32_t) {
    if (gpAPILogic != nullptr) {
        gpAPILogic->PostDelayedMessage(kGameObjHandle_Self, nullptr, kMsg_CameraManagerDeactivateHolder, nullptr, 0, 0,
                                       kMsgTimeDelay_None, 0.0f, 0);
    }
}

int32_t CameraManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_RegisterCamera:
            if (data != nullptr) HandleRegisterCamera(*static_cast<const RegisterCamData*>(data));
            return 1;
        case kMsg_UnregisterCamera:
            // The request covers both tables, so a camera that is still waiting cannot turn up
            // after it was unregistered.
            if (data != nullptr) {
                HandleUnregisterCamera(*static_cast<const RegisterCamData*>(data));
                HandleUnregisterDifferedCamera(*static_cast<const RegisterCamData*>(data));
            }
            return 1;
        case kMsg_UnregisterDifferedCamera:
            if (data != nullptr) HandleUnregisterDifferedCamera(*static_cast<const RegisterCamData*>(data));
            return 1;
        case kMsg_UnregisterAllCameras: {
            // Empties only the active table. Registrations still waiting stay and can bring a
            // camera back when their time comes.
            RegisterCamData all;
            all.Set(kInvalidGameObjHandle, Enums::kCameraPriority_None, Enums::kCameraLayer_None, 0, 0.0f, 0, 0.0f, 0, 0);
            HandleUnregisterCamera(all);
            return 1;
        }
        case kMsg_RegisterDifferedCamera:
            if (data != nullptr) {
                RegisterDifferedCamData in;
                // Copies up to and including the kind byte and no further, so a sender's record
                // may end there without its trailing padding being read.
                std::memcpy(&in, data, offsetof(RegisterDifferedCamData, ucKind) + 1);
                if (!MgrValidSlot(in.data.uiPriority, in.data.uiLayer)) {
                    VK_LOG("camera", "F%u u%u refused %s @%u/%u (out of the table)", camlog::Frame(), LogUniverse(),
                           camlog::Name(in.data.hCamera).szText, in.data.uiPriority, in.data.uiLayer);
                    return 1;
                }
                // One entry may wait per slot: a new request replaces the old one without telling
                // its camera.
                DifferedCamera& d = maDiffered[in.data.uiPriority * 3 + in.data.uiLayer];
                d.hCamera = in.data.hCamera;
                d.fTimer = in.fDelay;
                d.fResetDelay = in.fResetDelay;
                d.ucKind = in.ucKind;
            }
            return 1;
        case kMsg_CameraGetSlot:
            if (data != nullptr) {
                RegisterCamData* r = static_cast<RegisterCamData*>(data);
                // The record serves both ways: the camera is read from it and the position written
                // back. None in both fields means the camera is not registered; one in several
                // slots gets the highest.
                r->uiPriority = Enums::kCameraPriority_None;
                r->uiLayer = Enums::kCameraLayer_None;
                for (uint32_t i = kSlotCount; i-- > 0;) {
                    if (mahTable[i] == r->hCamera && r->hCamera != kInvalidGameObjHandle) {
                        r->uiPriority = i / 3, r->uiLayer = i % 3;
                        break;
                    }
                }
            }
            return 1;
        case kMsg_CameraGetCurrent:
            if (data != nullptr) *static_cast<GameObjHandle*>(data) = mhCurrentCamera;
            return 1;
        case kMsg_CameraGetHolder:
            if (data != nullptr) *static_cast<GameObjHandle*>(data) = mActivity.hHolder;
            return 1;
        case kMsg_CameraGetRenderCamera:
            if (data != nullptr) *static_cast<GameObjHandle*>(data) = mActivity.hRenderCamera;
            return 1;
        case kMsg_CameraSetFocusObject:
            if (data != nullptr) mActivity.hFocusObject = *static_cast<const GameObjHandle*>(data);
            return 1;
        case kMsg_CameraGetView:
            if (data != nullptr) {
                // Twelve floats, the three rows of the orientation and then the position, so the
                // caller must provide room for 48 bytes.
                float out[12] = {mViewOri.row[0].x, mViewOri.row[0].y, mViewOri.row[0].z, mViewOri.row[1].x,
                                 mViewOri.row[1].y, mViewOri.row[1].z, mViewOri.row[2].x, mViewOri.row[2].y,
                                 mViewOri.row[2].z, mvViewPos.x,       mvViewPos.y,       mvViewPos.z};
                std::memcpy(data, out, sizeof out);
            }
            return 1;
        case kMsg_CameraBreakTransition:
            HandleBreakCurrentTransition();
            return 1;
        case kMsg_CameraRequestRecenter:
            mucFlags |= kFlag_Recenter;
            return 1;
        case kMsg_TargetAdded:  // kMsg_CameraAddListener
            if (data != nullptr) {
                const GameObjHandle h = *static_cast<const GameObjHandle*>(data);
                bool present = false;
                // Adding a listener twice has no effect, so it gets one call per update. When the
                // list is full the request is dropped although the answer is still 1.
                for (uint32_t i = 0; i < muiListenerCount; ++i) present = present || mahListeners[i] == h;
                if (!present && muiListenerCount < kListenerCapacity) mahListeners[muiListenerCount++] = h;
            }
            return 1;
        case kMsg_TargetRemoved:  // kMsg_CameraRemoveListener
            if (data != nullptr) {
                const GameObjHandle h = *static_cast<const GameObjHandle*>(data);
                for (uint32_t i = 0; i < muiListenerCount; ++i) {
                    if (mahListeners[i] != h) continue;
                    // The last listener takes the freed place, so the order in which listeners are
                    // called may change.
                    mahListeners[i] = mahListeners[--muiListenerCount];
                    mahListeners[muiListenerCount] = kInvalidGameObjHandle;
                    break;
                }
            }
            return 1;
        case kMsg_CameraUnhideObject:
            if (data != nullptr) {
                const GameObjHandle h = *static_cast<const GameObjHandle*>(data);
                for (uint32_t i = 0; i < muiHiddenCount; ++i) {
                    if (maHidden[i].hObject == h) {
                        RemoveHiddenObjInList(i);
                        break;
                    }
                }
            }
            return 1;
        case kMsg_CameraTakeoverRender:
            TakeoverGameRenderControl();
            return 1;
        case kMsg_CameraSetReportedValue:
            if (data != nullptr) std::memcpy(&mfReportedValue, data, sizeof mfReportedValue);
            mucFlags &= uint8_t(~kFlag_ReportedCleared);
            return 1;
        case kMsg_CameraClearReportedValue:
            mucFlags |= kFlag_ReportedCleared;
            return 1;
        case kMsg_CameraSetOptionFlag:
            if (data != nullptr) {
                // Only the lowest bit counts: 3 turns the option on, 2 turns it off.
                const bool on = (*static_cast<const uint8_t*>(data) & 1) != 0;
                mucFlags = on ? uint8_t(mucFlags | kFlag_Option) : uint8_t(mucFlags & ~kFlag_Option);
            }
            return 1;
        case kMsg_CameraSetDefaultValue:
            if (data != nullptr) std::memcpy(&mfDefaultValue, data, sizeof mfDefaultValue);
            return 1;
        case kMsg_CameraRestoreDefaultValue:
            mfDefaultValue = camparams::Reader(GetParamData()).F32(12, 0.0f);
            return 1;
        case kMsg_SavingActive:  // kMsg_ManagerResume
            // The current camera may have died while the manager stood still; forgetting it here
            // lets the next update pick another from the table.
            if (mhCurrentCamera != kInvalidGameObjHandle && !MgrAlive(mhCurrentCamera)) mhCurrentCamera = kInvalidGameObjHandle;
            SetNextState(kStateActive);
            return 1;
        case kMsg_Stop:
            // The table and the current camera stay, so a resume continues with them; a new
            // registration also wakes the manager.
            SetNextState(kMgrNoState);
            return 1;
        case kMsg_IsActiveQuery:
            if (data != nullptr) *static_cast<uint8_t*>(data) = GetCurrentState() == kStateActive ? 1 : 0;
            return 1;
        case kMsg_Reset:
            HandleReset();
            return 1;
        case kMsg_CameraManagerPostLogic:
            if (gpAPILogic != nullptr) {
                gpAPILogic->PostMessageLight(kGameObjHandle_Self, nullptr, kMsg_CameraManagerAfterPhysic, nullptr,
                                             EngineStates_e(0xFFFFFFFFu));
            }
            return 1;
        case kMsg_CameraManagerAfterPhysic:
            UpdateActiveAfterPhysic(MgrDeltaTime(kDelta_ScaledLimited));
            return 1;
        case kMsg_CameraManagerDeactivateHolder:
            // Checked on arrival because a camera may have registered since the message was sent;
            // the holder must then stay active.
            if (GetCurrentState() != kStateActive && GetNextState() != kStateActive) {
                int32_t zero = 0;
                MgrSend(mActivity.hHolder, kMsg_Activate, &zero);
            }
            return 1;
        default:
            return BaseObject::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(CameraManager)

// ---------------------------------------------------------------------------------------------

CameraManagerVK3380::CameraManagerVK3380(void* paramData)
    : CameraManager(paramData),
      muiUniverseIndex(camparams::Reader(paramData).U32(32, 0)),
      mfMinDistance(-1.0f),
      mfPiPValue(0.0f),
      mucPiPFlag(0) {
    if (gpAPIGameObj != nullptr) gpAPIGameObj->AddGroupMask(kGameObjHandle_Self, nullptr, 0x1000000);
}

CameraManagerVK3380::~CameraManagerVK3380() {
    PlayerData::PlayerSpecificData* hero = PlayerData::Hero(muiUniverseIndex);
    // The player record is cleared only if it still names this manager; a manager published after
    // it must not lose its entry.
    if (hero != nullptr && muiUniverseIndex < PlayerData::kHeroCount && hero->hCameraManager == mActivity.hManager) {
        hero->hCameraManager = kInvalidGameObjHandle;
    }
}

void CameraManagerVK3380::Init() {
    CameraManager::Init();
    // The index comes from the parameter block, so it is checked before the player data is asked.
    // Without a record the manager still works but cannot be found through the player data.
    PlayerData::PlayerSpecificData* hero = muiUniverseIndex < PlayerData::kHeroCount ? PlayerData::Hero(muiUniverseIndex) : nullptr;
    if (hero != nullptr) {
        hero->hCameraManager = mActivity.hManager;
    } else {
        VK_LOG("camera", "F%u universe %u has no player data: manager not published", camlog::Frame(), muiUniverseIndex);
    }
}

void CameraManagerVK3380::UpdateCameraHolderPos() { CameraManager::UpdateCameraHolderPos(); }

int32_t CameraManagerVK3380::HandleAction(DoActionData* data) {
    if (data == nullptr || data->pAction == nullptr) return 0;
    uint32_t action = 0;
    // The action's kind is the word at byte 4 of its block, copied out so that the block needs no
    // particular alignment.
    std::memcpy(&action, static_cast<const uint8_t*>(data->pAction) + 4, sizeof action);
    switch (action) {
        case kAction_CameraForwardToCurrent: {
            // With no camera to forward to, the action counts as handled. Otherwise the result
            // starts at 0, and the controller decides it by writing to the relay record.
            if (mhCurrentCamera == kInvalidGameObjHandle) return 1;
            CameraRelayActionData relay{data, 0};
            MgrSend(mhCurrentCamera, kMsg_CameraRelayAction, &relay);
            return relay.iResult;
        }
        case kAction_CameraClearMinDistance:
            mfMinDistance = -1.0f;
            VK_LOG("camera", "F%u u%u min distance %.2f", camlog::Frame(), muiUniverseIndex, double(mfMinDistance));
            return 1;
        case kAction_CameraSetMinDistance:
            // The distance is the float at byte 12 of the action. It is stored unchecked and
            // handed out by kMsg_CameraGetMinDistance; -1 is the value set at construction, by the
            // clear action and on a universe change.
            std::memcpy(&mfMinDistance, static_cast<const uint8_t*>(data->pAction) + 12, sizeof mfMinDistance);
            VK_LOG("camera", "F%u u%u min distance %.2f", camlog::Frame(), muiUniverseIndex, double(mfMinDistance));
            return 1;
        default:
            return 0;
    }
}

int32_t CameraManagerVK3380::HandleMessage(uint32_t message, void* data) {
    switch (message) {
        case kMsg_UniverseChanged:  // kMsg_ControlledUniverseChanged
            mfMinDistance = -1.0f;
            VK_LOG("camera", "F%u u%u min distance %.2f", camlog::Frame(), muiUniverseIndex, double(mfMinDistance));
            return 1;
        case kMsg_CameraGetMinDistance:
            if (data != nullptr) std::memcpy(data, &mfMinDistance, sizeof mfMinDistance);
            return 1;
        case kMsg_CameraRelayAction:
            // A relayed action runs through the same HandleAction as a direct one, so both kinds
            // of sender get the same behaviour.
            RunRelayedAction(data, [this](void* action) { return HandleAction(static_cast<DoActionData*>(action)); });
            return 1;
        case kMsg_PiPStarted:
            mfPiPValue = 0.0f;
            mucPiPFlag = 1;
            return 1;
        case kMsg_PiPEnded:
            mucPiPFlag = 0;
            return 1;
        case kMsg_DoAction:
            return HandleAction(static_cast<DoActionData*>(data));
        default:
            // What is not handled above goes to the base manager, so registration and the frame
            // messages work as they do there.
            return CameraManager::HandleMessage(message, data);
    }
}

GL_LOGIC_FACTORY(CameraManagerVK3380)
