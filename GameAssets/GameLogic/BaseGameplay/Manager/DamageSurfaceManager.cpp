// The damage surface manager.
#include "GameAssets/GameLogic/BaseGameplay/Manager/DamageSurfaceManager.h"

#include <cstring>

#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "GameAssets/GameLogic/BaseGameplay/Helper/HitData.h"
#include "GameAssets/GameLogic/BaseGameplay/Manager/DoTManager.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Turns reported contacts with registered surfaces into timed damage and ends it when the contacts
// stop. A registration is posted by RegisterSurface, arrives in HandleMessage and fills a slot of
// smpSurfaces. ApplySurfaceDamage ties an object to such a slot through smpDamagedObjects, asks
// the damage-over-time manager to start hitting it, and refills a linger timer on later contacts.
// UpdateDamage runs that timer down and RemoveDamage withdraws the damage. An entry refers to its
// surface by slot index, so a surface's entries have to go before its slot is cleared.
DamageSurfaceManager::DamageSurfaceData DamageSurfaceManager::smpSurfaces[kMaxSurfaces];
// One entry per pair of object and surface, so an object touching two registered surfaces takes
// two of the 20 places. hObject alone marks an entry as used.
DamageSurfaceManager::DamagedObjectData DamageSurfaceManager::smpDamagedObjects[kMaxDamagedObjects];
// Set in Init and cleared in the destructor; while it is invalid, RegisterSurface and
// UnregisterAllSurfaces drop their requests.
GameObjHandle DamageSurfaceManager::smhMgrHandle = kInvalidGameObjHandle;

namespace {

// The manager's block: the presets' array at 12.
constexpr uint32_t kSurfacePresetsArray = 12;
// Used as the remaining time of the damage, so in practice it ends when RemoveDamage sends
// kMsg_RemoveTargetDoT, not by running out.
constexpr float kSurfaceUntilRemoved = 3e37f;
// The frame of each damaged-object entry's last "contact" line (one line per frame).
uint32_t sSurfaceContactFrame[DamageSurfaceManager::kMaxDamagedObjects];

// Answers false without the logic API, so a caller must test gpAPILogic itself before it takes the
// posting branch.
bool SurfaceOnMainThread() { return gpAPILogic != nullptr && gpAPILogic->IsRunningOnMainThread(); }

// Sends `message` to the damage-over-time manager on the main thread, posts it elsewhere.
void ToDoTManager(uint32_t message, const void* data, uint32_t size) {
    // With no damage-over-time manager the request is dropped; callers get no result and update
    // their tables either way.
    const GameObjHandle dot = DoTManager::GetHandle();
    if (dot == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    if (SurfaceOnMainThread()) {
        // Message handlers take a writable pointer while data is const, so a local copy is sent.
        // The buffer sets the upper limit for size: a message longer than DoTDataIn::kWireSize
        // needs a larger one.
        uint8_t copy[DoTDataIn::kWireSize];
        std::memcpy(copy, data, size);
        gpAPILogic->SendMessage(dot, nullptr, message, copy);
    } else {
        gpAPILogic->PostMessage(dot, nullptr, message, data, size, kPostQueue_Auto);
    }
}

}  // namespace

bool ParamDescBlocks::DamageSurfaceDamageArgs::FromElement(const uint8_t* element, size_t bytes, DamageSurfaceDamageArgs* out) {
    // The element must hold 12 + 40 = 52 bytes.
    if (element == nullptr || out == nullptr || bytes < kFieldsOffset + kFieldsSize) return false;
    // Fills the whole struct in one copy, so the order and size of its fields have to match the
    // block's layout, uiReserved included. The element needs no particular alignment.
    std::memcpy(out, element + kFieldsOffset, kFieldsSize);
    return true;
}

void DamageSurfaceDamage::FillFrom(const ParamDescBlocks::DamageSurfaceDamageArgs* args) {
    if (args == nullptr) return;
    uiType = args->uiType;
    uiSubtype = args->uiSubtype;
    fForce = args->fForce;
    uiSubtypeParam = args->uiSubtypeParam;
    uiDamage = args->uiDamage;
    // A preset linger of 0 becomes 0.05, which outlasts a frame of 0.033 s, so contacts on
    // successive frames keep one entry going. Register uses this for presets; values given with
    // preset 0 are stored as they come.
    fLingerTime = args->fLingerTime < kMinLinger ? kMinLinger : args->fLingerTime;
    // Copied without a floor, because a value of 0.05 or less has a meaning of its own in
    // ApplySurfaceDamage.
    fTickInterval = args->fTickInterval;
    uiFxCRC = args->uiFxCRC;
}

// Frees both tables without telling the damage-over-time manager, so damage already started there
// is not withdrawn, unlike in UnregisterSurfacesOf.
void DamageSurfaceManager::ResetTables() {
    for (DamageSurfaceData& s : smpSurfaces) s = DamageSurfaceData{};
    for (DamagedObjectData& d : smpDamagedObjects) d = DamagedObjectData{};
    // 0xFFFFFFFF stands for no line written yet, so the next contact in the entry is logged.
    for (uint32_t& f : sSurfaceContactFrame) f = 0xFFFFFFFFu;
}

DamageSurfaceManager::DamageSurfaceManager(void* paramData) : BaseLogic(kStateCount, paramData) {
    SetStateFn(kState_Active, UpdateFn(&DamageSurfaceManager::UpdateDamage), nullptr, nullptr);
    if (gpAPILogic != nullptr) gpAPILogic->SetLogicMultithreadable(kGameObjHandle_Self, nullptr, true);
}

DamageSurfaceManager::~DamageSurfaceManager() {
    // The tables are static and outlive the manager, so its surfaces and the damage they started
    // are cleared here.
    UnregisterSurfacesOf(smhMgrHandle);
    smhMgrHandle = kInvalidGameObjHandle;
}

void DamageSurfaceManager::Init() {
    BaseLogic::Init();
    // Publishes the handle the static functions post to. Registrations made before this point are
    // lost, not queued.
    if (gpAPIGameObj != nullptr) smhMgrHandle = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
    SetNextState(kState_Active);
}

void DamageSurfaceManager::RegisterSurface(GameObjHandle owner, EnvironmentHandle env, unsigned surfaceId,
                                           Enums::DamageSurfacePreset_e preset, const DamageSurfaceDamage* damage) {
    DamageSurfaceRegisterPrivMsgData request;
    request.hOwner = owner;
    request.uiSurfaceId = surfaceId;
    request.hEnvironment = env;
    request.uiPreset = preset;
    // A preset is looked up on arrival in Register, since the presets sit in the manager's own
    // parameter block. With preset 0 the values are copied into the request, so the caller's
    // struct need not outlive the call.
    if (preset == 0) {
        if (damage == nullptr) return;
        request.damage = *damage;
    }
    if (smhMgrHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(smhMgrHandle, nullptr, kMsg_RegisterDamageSurface, &request, sizeof request, kPostQueue_Auto);
}

void DamageSurfaceManager::UnregisterAllSurfaces(GameObjHandle owner) {
    if (smhMgrHandle == kInvalidGameObjHandle || gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(smhMgrHandle, nullptr, kMsg_UnregisterDamageSurfaces, &owner, sizeof owner, kPostQueue_Auto);
}

// Settles the damage values before touching the table, so an unknown preset leaves it unchanged.
void DamageSurfaceManager::Register(const DamageSurfaceRegisterPrivMsgData& request) {
    DamageSurfaceDamage damage = request.damage;
    if (request.uiPreset != 0) {
        // The first preset of this identifier; none ignores the registration.
        const camparams::Reader r(GetParamData());
        uint32_t count = 0;
        // This call is made for the count alone and its result is ignored.
        r.ArrayElement(kSurfacePresetsArray, 0, 0, &count);
        bool found = false;
        for (uint32_t i = 0; i < count && !found; ++i) {
            const uint32_t bytes = ParamDescBlocks::DamageSurfaceDamageArgs::kFieldsOffset +
                                   ParamDescBlocks::DamageSurfaceDamageArgs::kFieldsSize;
            // The result is a byte offset from the start of the parameter block, not a pointer; 0
            // means no such element, and the search moves on to the next.
            const uint32_t at = r.ArrayElement(kSurfacePresetsArray, i, bytes, nullptr);
            if (at == 0) continue;
            ParamDescBlocks::DamageSurfaceDamageArgs args;
            ParamDescBlocks::DamageSurfaceDamageArgs::FromElement(static_cast<const uint8_t*>(GetParamData()) + at, bytes, &args);
            if (args.uiPreset != request.uiPreset) continue;
            damage = DamageSurfaceDamage(&args);
            found = true;
        }
        if (!found) {
            VK_LOG("dmgsurf", "F%u preset %u unknown: ignored", camlog::Frame(), request.uiPreset);
            return;
        }
    }
    for (uint32_t i = 0; i < kMaxSurfaces; ++i) {
        DamageSurfaceData& s = smpSurfaces[i];
        // Environment and identifier together name a surface, so the same identifier in two
        // environments gives two surfaces. The owner is not part of the key.
        const bool same = s.hEnvironment == request.hEnvironment && s.uiSurfaceId == request.uiSurfaceId;
        if (s.hOwner != kInvalidGameObjHandle && same) {
            // Registered already, by this owner or another (the first registration wins).
            if (s.hOwner != request.hOwner) {
                VK_LOG("dmgsurf", "F%u surface %u taken: ignored", camlog::Frame(), request.uiSurfaceId);
            }
            return;
        }
        if (s.hOwner == kInvalidGameObjHandle) {
            s.hOwner = request.hOwner;
            s.uiSurfaceId = request.uiSurfaceId;
            s.hEnvironment = request.hEnvironment;
            s.damage = damage;
            VK_LOG("dmgsurf", "F%u register %u damage %u tick %g linger %g", camlog::Frame(), request.uiSurfaceId,
                   damage.uiDamage, double(damage.fTickInterval), double(damage.fLingerTime));
            return;
        }
    }
    VK_LOG("dmgsurf", "F%u surfaces full: %u ignored", camlog::Frame(), request.uiSurfaceId);
}

void DamageSurfaceManager::RemoveDamage(uint32_t entry) {
    DamagedObjectData& d = smpDamagedObjects[entry];
    // The damage was started with this object as target and this owner, so both are sent to end
    // it, and the surface slot must still hold its owner here. The range test covers kNoSurface
    // (20), one past the last slot.
    const GameObjHandle owner = d.uiSurface < kMaxSurfaces ? smpSurfaces[d.uiSurface].hOwner : kInvalidGameObjHandle;
    const GameObjHandle words[2] = {d.hObject, owner};
    ToDoTManager(kMsg_RemoveTargetDoT, words, sizeof words);
    VK_LOG("dmgsurf", "F%u leave %s", camlog::Frame(), camlog::Name(d.hObject).szText);
    // Cleared last, since the message and the log line above still read d.hObject.
    d = DamagedObjectData{};
    sSurfaceContactFrame[entry] = 0xFFFFFFFFu;
}

void DamageSurfaceManager::UnregisterSurfacesOf(GameObjHandle owner) {
    for (uint32_t i = 0; i < kMaxSurfaces; ++i) {
        DamageSurfaceData& s = smpSurfaces[i];
        // The manager's own handle acts as a wildcard that selects every used slot; another owner
        // selects just its own.
        if (s.hOwner == kInvalidGameObjHandle || (s.hOwner != owner && owner != smhMgrHandle)) continue;
        for (uint32_t e = 0; e < kMaxDamagedObjects; ++e) {
            // Damage goes before the slot: RemoveDamage reads the owner from it, and an entry left
            // behind would end up pointing at whatever surface is registered there next.
            if (smpDamagedObjects[e].hObject != kInvalidGameObjHandle && smpDamagedObjects[e].uiSurface == i) RemoveDamage(e);
        }
        s = DamageSurfaceData{};
    }
}

// Searches for an entry to renew and notes a free one on the same pass, then makes a new entry if
// none matched. Each refusal returns before a table is changed.
bool DamageSurfaceManager::ApplySurfaceDamage(GameObjHandle object, EnvironmentHandle env, unsigned surfaceId,
                                              BXVector3& contactPoint) {
    // 1. This object's entry on this surface, else the first free entry.
    uint32_t match = kMaxDamagedObjects, free = kMaxDamagedObjects;
    for (uint32_t e = 0; e < kMaxDamagedObjects; ++e) {
        const DamagedObjectData& d = smpDamagedObjects[e];
        if (d.hObject == kInvalidGameObjHandle) {
            if (free == kMaxDamagedObjects) free = e;
            continue;
        }
        if (d.hObject == object && d.uiSurface < kMaxSurfaces && smpSurfaces[d.uiSurface].hEnvironment == env &&
            smpSurfaces[d.uiSurface].uiSurfaceId == surfaceId) {
            match = e;
            break;
        }
    }
    // With all 20 entries in use a new contact is refused, while an object already listed can
    // still be renewed.
    if (match == kMaxDamagedObjects && free == kMaxDamagedObjects) return false;
    uint32_t entry = match;
    if (match == kMaxDamagedObjects) {
        // 2. A new contact: the first registered surface of this environment and identifier.
        uint32_t surface = kNoSurface;
        for (uint32_t i = 0; i < kMaxSurfaces; ++i) {
            const DamageSurfaceData& s = smpSurfaces[i];
            if (s.hOwner != kInvalidGameObjHandle && s.hEnvironment == env && s.uiSurfaceId == surfaceId) {
                surface = i;
                break;
            }
        }
        if (surface == kNoSurface) return false;
        entry = free;
        smpDamagedObjects[entry].hObject = object;
        smpDamagedObjects[entry].uiSurface = surface;
        const DamageSurfaceData& s = smpSurfaces[surface];
        // An interval of 0.05 starts nothing, 0.1 starts damage. Either way the entry is kept, its
        // timer runs and the function returns true.
        if (s.damage.fTickInterval > DamageSurfaceDamage::kMinTick) {
            DoTDataIn dot;
            dot.hit.uiType = s.damage.uiType;
            dot.hit.uiEffect = s.damage.uiSubtype;
            dot.hit.uiWord = s.damage.uiSubtypeParam;
            dot.hit.fForce = s.damage.fForce;
            dot.hit.iDamage = int32_t(s.damage.uiDamage);
            // The FX identifier travels as the hit's tag value; the kMsg_HitResult case starts the
            // FX from the word in the result.
            dot.hit.uiTagValue = s.damage.uiFxCRC;
            dot.hit.uiFlags = 0;
            dot.hit.hAttacker = dot.hit.hSource = smhMgrHandle;
            // The origin is fixed at the first contact point; later contacts renew the timer but
            // send no new position.
            dot.hit.afOrigin[0] = contactPoint.x, dot.hit.afOrigin[1] = contactPoint.y, dot.hit.afOrigin[2] = contactPoint.z;
            dot.fTickInterval = s.damage.fTickInterval;
            dot.fRemaining = kSurfaceUntilRemoved;
            dot.hTarget = object;
            dot.hOwner = s.hOwner;
            dot.uiFlags = 0;
            ToDoTManager(kMsg_ApplyDoT, &dot, sizeof dot);
        }
    }
    // 3. Every contact renews the linger time.
    DamagedObjectData& d = smpDamagedObjects[entry];
    // Set, not added to, so several contacts in one frame do not pile up: a linger of 0.05 goes
    // back to 0.05 each time.
    d.fLingerTimer = smpSurfaces[d.uiSurface].damage.fLingerTime;
    const uint32_t frame = camlog::Frame();
    if (sSurfaceContactFrame[entry] != frame) {
        sSurfaceContactFrame[entry] = frame;
        VK_LOG("dmgsurf", "F%u contact %s", frame, camlog::Name(object).szText);
    }
    return true;
}

void DamageSurfaceManager::UpdateDamage(float dt) {
    for (uint32_t e = 0; e < kMaxDamagedObjects; ++e) {
        DamagedObjectData& d = smpDamagedObjects[e];
        if (d.hObject == kInvalidGameObjHandle) continue;
        // A killed object loses its entry whatever time is left. Without the game-object API all
        // objects count as killed, so the table empties.
        const bool killed = gpAPIGameObj == nullptr || gpAPIGameObj->IsKilled(d.hObject, nullptr);
        // Tested before dt is taken off, so an entry goes on the update after its timer runs out.
        // With 0.05 and a dt of 0.02 the timer reads 0.03, 0.01, -0.01, and the fourth update
        // removes the entry.
        if (killed || d.fLingerTimer <= 0.0f) {
            RemoveDamage(e);
            continue;
        }
        d.fLingerTimer -= dt;
    }
}

int32_t DamageSurfaceManager::HandleMessage(uint32_t message, void* data) {
    if (FXUtil::RunRequest(message, data)) return 1;
    // Without the API the size is unknown and taken as the largest value, so the length tests
    // below pass and the null tests still apply.
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : 0xFFFFFFFFu;
    switch (message) {
        case kMsg_RegisterDamageSurface: {
            if (data == nullptr || size < sizeof(DamageSurfaceRegisterPrivMsgData)) return 1;
            DamageSurfaceRegisterPrivMsgData request;
            std::memcpy(&request, data, sizeof request);
            Register(request);
            return 1;
        }
        case kMsg_UnregisterDamageSurfaces: {
            if (data == nullptr || size < 4) return 1;
            GameObjHandle owner;
            std::memcpy(&owner, data, sizeof owner);
            UnregisterSurfacesOf(owner);
            return 1;
        }
        case kMsg_HitResult: {
            if (data == nullptr) return 1;
            // A longer message is cut to kWireSize and a shorter one is passed with its real
            // length.
            const HitDataResult result = HitDataResult::FromBytes(data, size < HitDataResult::kWireSize ? size : HitDataResult::kWireSize);
            // 0xFFFFFFFF is the default of uiFxCRC and means that the surface has no FX.
            if (result.ucCode != HitDataResult::kCode_Taken || result.uiWord == 0xFFFFFFFFu || gpAPIGameObj == nullptr) return 1;
            const GameObjHandle fx = gpAPIGameObj->FindGameObjFromCRC(kFxObjectType, result.uiWord);
            if (fx == kInvalidGameObjHandle) return 1;
            const BUVector3 at(result.afOffset[0], result.afOffset[1], result.afOffset[2]);
            FXUtil::StartFxEventParentAtBoneThreadSafe(result.hObject, nullptr, fx, kFxBone, nullptr, nullptr, &at, false,
                                                       false, nullptr);
            VK_LOG("dmgsurf", "F%u fx on %s", camlog::Frame(), camlog::Name(result.hObject).szText);
            return 1;
        }
        default:
            break;
    }
    return BaseLogic::HandleMessage(message, data);
}

GL_LOGIC_FACTORY(DamageSurfaceManager)
