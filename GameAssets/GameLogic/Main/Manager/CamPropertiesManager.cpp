// The lens-property tables of the level's cameras and their requests.
#include "GameAssets/GameLogic/Main/Manager/CamPropertiesManager.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPIEngine.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/DataUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Carries lens overrides from any game code to per-camera tables by message. The static calls post
// to the handle stored here, which is valid from Init until the destructor; outside that span they
// do nothing. HandleMessage finds or makes the lens's table, passes the request on and enters the
// active state. While active, each update posts a message back to the manager, and its handling
// advances the tables; once none reports work left, the manager goes idle until another message
// wakes it.
GameObjHandle CamPropertiesManager::smhMyHandle = kInvalidGameObjHandle;

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr uint32_t kEngineParamsChanged = 18;
const char* const kPropertyNames[] = {"fov", "near", "far"};

uint32_t CamFrame() { return gpAPIEngine != nullptr ? gpAPIEngine->GetFrameCount() : 0; }

// A missing facade counts as killed, so GetLenseProperties then drops the table instead of handing
// it out.
bool CameraKilled(GameObjHandle h) { return gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(h, nullptr); }

const char* PropertyName(uint8_t p) { return p < 3 ? kPropertyNames[p] : "?"; }

CamPropertySet ToSet(const CamPropertiesManager::SetMsg& m) {
    CamPropertySet s;
    s.meProperty = m.ucProperty;
    s.muiPriority = m.uiPriority;
    s.mhCamera = m.hLens;
    return s;
}

}  // namespace

CamPropertiesManager::CamPropertiesManager(void* paramData)
    : BaseLogic(2, paramData), mapLenses{}, mfDefaultFov(0.0f), mfDefaultNear(0.0f), mfDefaultFar(0.0f) {
    // Only the active state gets an update function, so an idle manager posts no fade work.
    SetStateFn(kState_Active, UpdateFn(&CamPropertiesManager::UpdateActive), nullptr, nullptr);
    const ParamFields block(paramData);
    // The level data holds the angle in degrees and the tables get radians: 60 becomes about
    // 1.047.
    mfDefaultFov = block.F32(12) * kDegToRad;
    mfDefaultNear = block.F32(16);
    mfDefaultFar = block.F32(20);
}

CamPropertiesManager::~CamPropertiesManager() {
    for (CamProperties*& table : mapLenses) {
        delete table;
        table = nullptr;
    }
    // Both handles are reset so that a later static request returns early instead of posting to an
    // object that is gone.
    smhMyHandle = kInvalidGameObjHandle;
    CamProperties::smhManager = kInvalidGameObjHandle;
}

void CamPropertiesManager::Init() {
    BaseLogic::Init();
    if (gpAPIGameObj != nullptr) {
        // Self is resolved to a real handle because the static calls run inside other objects'
        // logic, where Self would mean the caller.
        smhMyHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
        CamProperties::smhManager = smhMyHandle;
        GetLenseProperties(gpAPIGameObj->FindGameObjFromCRC(kCameraType, kMainCameraCRC));
    }
    SetNextState(kState_Idle);
}

// The value is passed on unconverted, so a field of view must be in radians like the default the
// tables are built with.
void CamPropertiesManager::SetPropertyValue(GameObjHandle lens, CamProperties_e property, float value, uint32_t priority,
                                            float fadeIn, float fadeOut, float timeToLive) {
    if (smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    SetDataMsg m{};
    m.fFadeIn = fadeIn;
    m.fFadeOut = fadeOut;
    m.fValue = value;
    m.fFadeSpeed = 0.0f;
    m.fTimeToLive = timeToLive;
    m.set.ucProperty = property;
    m.set.uiPriority = priority;
    m.set.hLens = lens;
    gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_SetCamProperty, &m, sizeof m, kPostQueue_Auto);
}

void CamPropertiesManager::ClearPropertyValue(GameObjHandle lens, CamProperties_e property, uint32_t priority) {
    if (smhMyHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    SetMsg m{};
    m.ucProperty = property;
    m.uiPriority = priority;
    m.hLens = lens;
    gpAPILogic->PostMessage(smhMyHandle, nullptr, kMsg_ClearCamProperty, &m, sizeof m, kPostQueue_Auto);
}

int32_t CamPropertiesManager::GetLensSlot(GameObjHandle lens) const {
    for (uint32_t i = 0; i < kLensCount; ++i) {
        if (mapLenses[i] != nullptr && mapLenses[i]->GetCamera() == lens) return int32_t(i);
    }
    return -1;
}

CamProperties* CamPropertiesManager::GetLenseProperties(GameObjHandle lens) {
    if (lens == kInvalidGameObjHandle) return nullptr;
    // This check comes before the slot lookup, so a dead camera's table is released rather than
    // returned.
    if (CameraKilled(lens)) {
        ClearLensManagement(lens);
        return nullptr;
    }
    const int32_t slot = GetLensSlot(lens);
    if (slot >= 0) return mapLenses[slot];
    for (CamProperties*& table : mapLenses) {
        if (table != nullptr) continue;
        // The table belongs to the manager. Moving it to another slot moves only the pointer, so
        // the returned address holds until the lens is cleared or the manager destroyed.
        table = new CamProperties(lens, mfDefaultFov, mfDefaultNear, mfDefaultFar);
        return table;
    }
    platform::Log("postfx", "F%u lens table refused: five lenses are managed", CamFrame());
    return nullptr;
}

void CamPropertiesManager::ClearLensManagement(GameObjHandle lens) {
    for (uint32_t i = 0; i < kLensCount; ++i) {
        if (mapLenses[i] != nullptr && mapLenses[i]->GetCamera() == lens) {
            delete mapLenses[i];
            mapLenses[i] = nullptr;
        }
        // One pass both frees and closes the gap: with A B C D E, clearing B pulls C into slot 1,
        // which empties slot 2 for D, and so on to A C D E and an empty last slot. The bound keeps
        // i + 1 inside the array.
        if (i + 1 < kLensCount && mapLenses[i] == nullptr) {
            mapLenses[i] = mapLenses[i + 1];
            mapLenses[i + 1] = nullptr;
        }
    }
}

int32_t CamPropertiesManager::HandleMessage(uint32_t message, void* data) {
    if (message == kEngineParamsChanged && gpAPIGameObj != nullptr) {
        GetLenseProperties(gpAPIGameObj->FindGameObjFromCRC(kCameraType, kMainCameraCRC));
        // The message goes on as an activation, so the base class sees kMsg_Activate and not the
        // engine's number.
        message = kMsg_Activate;
    }
    if (message == kMsg_Activate) {
        SetNextState(kState_Active);
        return BaseLogic::HandleMessage(message, data);
    }
    if (message == kMsg_CameraManagerPostLogic) {
        PostPhysicUpdateActive();
        return 1;
    }
    if (message == kMsg_CamPropertiesClearLens) {
        if (data == nullptr) return 0;
        GameObjHandle lens;
        std::memcpy(&lens, data, sizeof lens);
        ClearLensManagement(lens);
        return 1;
    }
    if (message != kMsg_RestoreCamProperties && message != kMsg_GetCamProperty && message != kMsg_ClearCamProperty &&
        message != kMsg_SetCamProperty) {
        return BaseLogic::HandleMessage(message, data);
    }
    if (data == nullptr) return 0;
    // Every record starts with its lens (restore) or carries it in its set.
    GameObjHandle lens = kInvalidGameObjHandle;
    SetDataMsg request{};
    SetMsg set{};
    if (message == kMsg_RestoreCamProperties) {
        std::memcpy(&lens, data, sizeof lens);
    } else if (message == kMsg_SetCamProperty) {
        std::memcpy(&request, data, sizeof request);
        set = request.set;
        lens = set.hLens;
    } else {
        std::memcpy(&set, data, sizeof set);
        lens = set.hLens;
    }
    // This may make a table even for a query or a clear. It must run before the slot lookup,
    // because it can add a table or move others down.
    CamProperties* table = GetLenseProperties(lens);
    const int32_t slot = GetLensSlot(lens);
    if (message == kMsg_GetCamProperty) {
        const float value = table != nullptr ? table->GetActivePropertySettings(ToSet(set)).mfValue : 0.0f;
        // The answer is written into the sender's own record, so `data` must point to a writable
        // GetMsg. The return that follows skips the state change: a query does not wake the
        // manager.
        std::memcpy(static_cast<uint8_t*>(data) + offsetof(GetMsg, fValue), &value, sizeof value);
        return 1;
    }
    // The request counts as handled although no table took it, and the state stays as it is.
    if (table == nullptr) return 1;
    if (message == kMsg_RestoreCamProperties) {
        RestoreMsg m;
        std::memcpy(&m, data, sizeof m);
        table->RestoreSettings(m.fTime);
    } else if (message == kMsg_ClearCamProperty) {
        if (table->ClearProperty(ToSet(set)) != 0) {
            platform::Log("postfx", "F%u lens %d %s @%u cleared", CamFrame(), slot, PropertyName(set.ucProperty), set.uiPriority);
        }
    } else {
        CamPropertySetData d;
        d.mfFadeInTime = request.fFadeIn;
        d.mfFadeOutTime = request.fFadeOut;
        d.mfValue = request.fValue;
        d.mfFadeSpeed = request.fFadeSpeed;
        d.mfTimeToLive = request.fTimeToLive;
        d.meProperty = set.ucProperty;
        d.muiPriority = set.uiPriority;
        d.mhCamera = set.hLens;
        if (table->SetProperty(d) != 0) {
            platform::Log("postfx", set.ucProperty == kCamProperty_FOV ? "F%u lens %d %s @%u -> %.3f" : "F%u lens %d %s @%u -> %.1f",
                          CamFrame(), slot, PropertyName(set.ucProperty), set.uiPriority, double(d.mfValue));
        } else {
            platform::Log("postfx", "F%u lens %d %s @%u refused", CamFrame(), slot, PropertyName(set.ucProperty), set.uiPriority);
        }
    }
    // Refused requests and clears that found nothing come here too; the next pass over the tables
    // returns to idle if none has work.
    SetNextState(kState_Active);
    return 1;
}

// The fades run after the physics step: the update only posts the work into queue 2.
void CamPropertiesManager::UpdateActive(float) {
    if (gpAPILogic != nullptr) {
        // The post arrives in HandleMessage, which calls PostPhysicUpdateActive. It has to be
        // repeated every active frame, since one message advances the fades by one step.
        gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_CameraManagerPostLogic, nullptr, 0, EngineStates_e(2));
    }
}

void CamPropertiesManager::PostPhysicUpdateActive() {
    const float dt = gpAPIEngine != nullptr ? gpAPIEngine->GetDeltaTime(DeltaTypes_e(2)) : 0.0f;
    for (CamProperties* table : mapLenses) {
        // The handle is passed by value, which matters because the call deletes the table it was
        // read from. `table` must not be used after it.
        if (table != nullptr && CameraKilled(table->GetCamera())) ClearLensManagement(table->GetCamera());
    }
    bool running = false;
    for (CamProperties* table : mapLenses) {
        // Update stands in the condition ahead of the flag, so each table advances even when an
        // earlier one has already reported work.
        if (table != nullptr && table->Update(dt) != 0) running = true;
    }
    if (!running) SetNextState(kState_Idle);
}

GL_LOGIC_FACTORY(CamPropertiesManager)
