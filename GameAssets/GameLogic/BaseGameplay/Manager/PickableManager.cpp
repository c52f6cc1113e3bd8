// PickableManager: registrations, the pick-up test and the halos.
#include "GameAssets/GameLogic/BaseGameplay/Manager/PickableManager.h"

#include <cmath>
#include <cstring>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLPostedMessage.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "GameAssets/GameLogic/Common/FX/FXLogicUtil.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Main/Camera/CameraTypes.h"
#include "GameAssets/GameLogic/Main/Manager/GameStateManager.h"
#include "GameAssets/GameLogic/VK3380/GLLogicClassRegistry.h"
#include "Platform/Os/Log.h"

// Tracks objects that can be picked up and hands them over when the controlled hero's carry bone
// comes near enough. Registration fills a slot in maEntries and wakes the manager; UpdateActive
// measures each used slot, checks the line to the bone, frees the slot and tells the object. Slots
// may have holes, so muiCount must match the number of slots with a valid handle: each path that
// clears a used slot lowers it and puts the manager to sleep at zero.
GL_LOGIC_FACTORY(PickableManager)

GameObjHandle PickableManager::smhMyID = kInvalidGameObjHandle;
// Squared distances, compared with d2 without a root. The first is filled from the parameters by
// UpdateActive; the second is the short reach, 1.5 * 1.5 = 2.25.
float PickableManager::skfSquaredPickUpDist[2] = {0.0f, 2.25f};
bool PickableManager::smbSquaredDistSet = false;

namespace {


// The payload size of the message being handled, or `want` when the engine does not know it.
bool PickableLongEnough(uint32_t want) {
    const uint32_t size = gpAPILogic != nullptr ? gpAPILogic->GetMessageSize() : GLPostedMessage::kUnknownSize;
    // An unknown size counts as long enough.
    return size == GLPostedMessage::kUnknownSize || size >= want;
}

}  // namespace

PickableManager::PickableManager(void* paramData) : BaseLogic(1, paramData), muiCount(0) {
    if (gpAPIGameObj != nullptr) smhMyID = gpAPIGameObj->GetGameObj(kGameObjHandle_Self, nullptr);
}

PickableManager::~PickableManager() { smhMyID = kInvalidGameObjHandle; }

// Clears the slots, so anything registered before this is forgotten, and starts asleep until a
// registration calls Wake.
void PickableManager::Init() {
    BaseLogic::Init();
    SetStateFn(kState_Active, UpdateFn(&PickableManager::UpdateActive), nullptr, nullptr);
    for (PickableObjectData& e : maEntries) Clear(e);
    muiCount = 0;
    Sleep();
}

void PickableManager::Clear(PickableObjectData& e) {
    e.hObject = kInvalidGameObjHandle;
    e.vPos = BXVector3();
    e.uiKind = 0;
}

// Drops the state and deactivates the object as well; Wake undoes both, so the two must stay
// paired.
void PickableManager::Sleep() {
    SetNextState(kNoState);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 0);
}

void PickableManager::Wake() {
    SetNextState(kState_Active);
    if (gpAPIGameObj != nullptr) gpAPIGameObj->Activate(kGameObjHandle_Self, nullptr, 1);
}

void PickableManager::RegisterPickableObject(GameObjHandle object, uint32_t kind) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    RegisterPickableMsg r;
    // Resolved here, in the caller's context: a self handle sent on unchanged would no longer
    // stand for the caller once the manager handles it.
    r.hObject = gpAPIGameObj->GetGameObj(object, nullptr);
    r.uiKind = kind;
    // Off the main thread the registration is posted instead of sent, so RegisterObject does not
    // run inside the caller's thread.
    if (gpAPILogic->IsRunningOnMainThread()) {
        gpAPILogic->SendMessage(smhMyID, nullptr, kMsg_RegisterObject, &r);
    } else {
        gpAPILogic->PostMessage(smhMyID, nullptr, kMsg_RegisterObject, &r, sizeof r, kPostQueue_Auto);
    }
}

void PickableManager::RemovePickableObject(GameObjHandle object) {
    if (gpAPIGameObj == nullptr || gpAPILogic == nullptr) return;
    GameObjHandle h = gpAPIGameObj->GetGameObj(object, nullptr);
    // Looks the manager up by its CRC, so this does not depend on smhMyID being set.
    const GameObjHandle manager = gpAPIGameObj->FindGameObjFromCRC(257, kManagerCRC);
    gpAPILogic->SendMessage(manager, nullptr, kMsg_UnregisterObject, &h);
}

void PickableManager::RegisterObject(const RegisterPickableMsg& r) {
    if (muiCount >= kCapacity || gpAPIGameObj == nullptr) return;
    for (PickableObjectData& e : maEntries) {
        if (e.hObject != kInvalidGameObjHandle) continue;
        BUVector3 pos(0.0f, 0.0f, 0.0f);
        gpAPIGameObj->GetPos(r.hObject, nullptr, nullptr, nullptr, nullptr, &pos);
        // For an object without kKind_Moves this is the position used in every later distance
        // test; it is not read again.
        e.vPos = pos;
        e.hObject = r.hObject;
        e.uiKind = r.uiKind;
        ++muiCount;
        VK_LOG("pickable", "F%u register %s kind %u count %u", fxlogic::Frame(), fxlogic::NameOf(r.hObject).sz, r.uiKind, muiCount);
        break;
    }
    // The count has just gone from 0 to 1, so the manager was asleep; with more entries it is
    // already awake.
    if (muiCount == 1) Wake();
}

void PickableManager::UnregisterObject(GameObjHandle object) {
    for (PickableObjectData& e : maEntries) {
        // The second test matters: free slots hold the invalid handle, so passing that handle
        // would match one and lower muiCount with nothing removed.
        if (e.hObject != object || object == kInvalidGameObjHandle) continue;
        Clear(e);
        --muiCount;
        VK_LOG("pickable", "F%u unregister %s count %u", fxlogic::Frame(), fxlogic::NameOf(object).sz, muiCount);
        if (muiCount == 0) Sleep();
        return;
    }
}

void PickableManager::RemoveInWorld(uint32_t package) {
    for (PickableObjectData& e : maEntries) {
        if (e.hObject == kInvalidGameObjHandle || gpAPIGameObj == nullptr) continue;
        const uint32_t p = gpAPIGameObj->GetPackage(e.hObject, nullptr);
        // Entries of package 0 go whichever package is named. Removing package 7 clears entries of
        // 7 and 0 and keeps one of 3.
        if (p != package && p != 0) continue;
        Clear(e);
        --muiCount;
    }
    if (muiCount == 0) Sleep();
}

void PickableManager::SetHalos(bool on) {
    if (gpAPI3dObj == nullptr) return;
    const camparams::Reader block(GetParamData());
    const bool show = block.U32(kOffHalos, 0) != 0;
    uint32_t n = 0;
    for (const PickableObjectData& e : maEntries) {
        if (e.hObject == kInvalidGameObjHandle) continue;
        HaloParams halo;
        // Switching on writes a fresh record with the gold colour, about (0.85, 0.70, 0.08), and
        // its first flag is still 0 if the kOffHalos parameter is 0. Switching off reads the
        // object's current record and clears that flag alone, so the colour survives.
        if (on) {
            halo.aucFlags[0] = show ? 1 : 0;
            halo.aucFlags[1] = 0;
            halo.aucFlags[2] = 0;
            halo.afColour[0] = 218.0f / 255.0f;
            halo.afColour[1] = 178.0f / 255.0f;
            halo.afColour[2] = 20.0f / 255.0f;
            halo.fValue = 1.0f;
        } else {
            gpAPI3dObj->HaloParamsGet(e.hObject, nullptr, halo);
            halo.aucFlags[0] = 0;
        }
        gpAPI3dObj->HaloParamsSet(e.hObject, nullptr, halo);
        ++n;
    }
    VK_LOG("pickable", "F%u halos %s %u", fxlogic::Frame(), on ? "on" : "off", n);
}

// The start is raised by kRayRaise but the delta is not adjusted, so the whole ray runs parallel
// to the line between the points, with its end raised as well. Without the physics API nothing
// blocks.
bool PickableManager::IsBlocked(const BXVector3& from, const BXVector3& to) const {
    if (gpAPIPhysic == nullptr) return false;
    PSRayIntersectionIn in;
    in.vOrigin = BUVector3(from.x, from.y + kRayRaise, from.z);
    in.vDelta = BUVector3(to.x - from.x, to.y - from.y, to.z - from.z);
    in.fRadius = 0.0f;
    in.uiFlags = kRayCollision;
    in.hIgnored = smhMyID;
    PSRayIntersectionOut out;
    return gpAPIPhysic->RayIntersect(in, out) != 0;
}

void PickableManager::UpdateActive(float) {
    // Stops while anything other than saving is busy: a total of 2 with 1 save flag returns, a
    // total of 1 with 1 save flag goes on.
    if (GameStateManager::GetTotalBusyFlagCount() > GameStateManager::GetBusyFlagCount(kBusyFlag_SaveGame)) return;
    const GameObjHandle hero = PlayerData::GetObjControlled();
    if (hero == kInvalidGameObjHandle || gpAPI3dObj == nullptr || gpAPILogic == nullptr || gpAPIGameObj == nullptr) return;
    const uint32_t bone = PlayerData::GetHeroCarryBone(PlayerData::kControlledHero);
    if (bone == PlayerData::kNoBone) return;
    BUVector3 point(0.0f, 0.0f, 0.0f);
    gpAPI3dObj->BoneGetWorldPos(hero, nullptr, bone, nullptr, nullptr, nullptr, &point);
    // Read once, on the first update that gets this far. If the value falls back to 0 the limit is
    // 0, and d2 < 0 is never true, so only short-reach picks can happen.
    if (!smbSquaredDistSet) {
        const camparams::Reader block(GetParamData());
        const float d = fxlogic::Finite(block, kOffPickUpDist, 0.0f, "pickable", "distance");
        skfSquaredPickUpDist[0] = d * d;
        smbSquaredDistSet = true;
    }
    uint32_t flags = 0;
    // The hero writes its answer into flags during the call; with no answer the flags stay 0 and
    // the normal reach applies.
    gpAPILogic->SendMessage(hero, nullptr, kMsg_GetPlayerStateFlags, &flags);
    const camparams::Reader block(GetParamData());
    float param = fxlogic::Finite(block, kOffPickUpParam, 0.0f, "pickable", "param");
    uint32_t seen = 0;
    // A snapshot, because picks lower muiCount inside the loop. With three entries and the first
    // one picked, comparing with the live count of 2 would stop before the third.
    const uint32_t occupied = muiCount;
    for (PickableObjectData& e : maEntries) {
        if (seen >= occupied) break;
        if (e.hObject == kInvalidGameObjHandle) continue;
        ++seen;
        if ((e.uiKind & kKind_Moves) != 0) {
            BUVector3 pos(0.0f, 0.0f, 0.0f);
            gpAPIGameObj->GetPos(e.hObject, nullptr, nullptr, nullptr, nullptr, &pos);
            e.vPos = pos;
        }
        const float dx = e.vPos.x - point.x, dy = e.vPos.y - point.y, dz = e.vPos.z - point.z;
        float d2 = dx * dx + dy * dy + dz * dz;
        // Either side can shorten the reach: the object by its kind or the hero by its state.
        // Offsets of (1, 1, 0.4) give d2 = 2.16, which is just within 2.25.
        const float limit = ((e.uiKind & kKind_ShortReach) != 0 || (flags & kHeroFlag_ShortReach) != 0) ? skfSquaredPickUpDist[1] : skfSquaredPickUpDist[0];
        if (d2 < limit) {
            if (IsBlocked(e.vPos, BXVector3(point))) {
                VK_LOG("pickable", "F%u blocked %s", fxlogic::Frame(), fxlogic::NameOf(e.hObject).sz);
            } else {
                // The handle is saved because Clear wipes it. The slot is freed before the object
                // is told, so if the object unregisters itself in reply, UnregisterObject finds no
                // match and muiCount is not lowered twice.
                GameObjHandle object = e.hObject;
                Clear(e);
                --muiCount;
                VK_LOG("pickable", "F%u picked %s d2 %.3f count %u", fxlogic::Frame(), fxlogic::NameOf(object).sz, d2, muiCount);
                gpAPILogic->SendMessage(object, nullptr, kMsg_PickablePickedUp, &param);
                // Comes back through HandleMessage, which clears the halo flag of this one object.
                gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, kMsg_PickableHaloOff, &object, sizeof object, kPostQueue_Auto);
            }
        }
        // Sends the squared distance, also for an object that is out of reach or blocked. One
        // picked just now is skipped, since Clear set its uiKind to 0.
        if ((e.uiKind & kKind_Distance) != 0) gpAPILogic->SendMessage(e.hObject, nullptr, kMsg_PickableDistance, &d2);
    }
    // Picks free slots without going through UnregisterObject, so the sleep test is needed here
    // too.
    if (muiCount == 0) Sleep();
}

int32_t PickableManager::HandleMessage(uint32_t message, void* data) {
    switch (message) {
    case kMsg_RegisterObject: {
        if (data == nullptr || !PickableLongEnough(sizeof(RegisterPickableMsg))) return 0;
        RegisterPickableMsg r;
        std::memcpy(&r, data, sizeof r);
        RegisterObject(r);
        return 1;
    }
    case kMsg_UnregisterObject: {
        if (data == nullptr || !PickableLongEnough(sizeof(GameObjHandle))) return 0;
        GameObjHandle h;
        std::memcpy(&h, data, sizeof h);
        UnregisterObject(h);
        return 1;
    }
    case kMsg_PickableRemovePackage: {
        if (data == nullptr || !PickableLongEnough(sizeof(uint32_t))) return 0;
        uint32_t package;
        std::memcpy(&package, data, sizeof package);
        RemoveInWorld(package);
        return 1;
    }
    case kMsg_PickableHalosOn:
        ActivateHalos();
        return 1;
    case kMsg_PickableHalosOff:
        DeactivateHalos();
        return 1;
    case kMsg_PickableHaloOff: {
        if (data == nullptr || !PickableLongEnough(sizeof(GameObjHandle)) || gpAPI3dObj == nullptr) return 0;
        GameObjHandle h;
        std::memcpy(&h, data, sizeof h);
        HaloParams halo;
        // Reads the record first so that only the first flag changes.
        gpAPI3dObj->HaloParamsGet(h, nullptr, halo);
        halo.aucFlags[0] = 0;
        gpAPI3dObj->HaloParamsSet(h, nullptr, halo);
        return 1;
    }
    case kMsg_Activate:
        // Wakes even with no entries; the next update that reaches its end then puts the manager
        // back to sleep.
        Wake();
        return 1;
    default:
        return BaseLogic::HandleMessage(message, data);
    }
}
