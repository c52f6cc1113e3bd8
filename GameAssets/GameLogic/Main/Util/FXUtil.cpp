// Effects and sounds.
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "Engine/GameLogic/GLAPI3dObj.h"
#include "Engine/GameLogic/GLAPIAudio.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLAPIPhysic.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Engine/Physic/PSQueryRecords.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/Main/GameMessages.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Util/GOUtil.h"

// Starts effects by copying a template object, placing the copy, sending it a start message and
// activating it, and also spawns objects, plays sounds and finds the ground. The direct start
// functions do this at once and return the copy. Their thread-safe twins pack the arguments into a
// request posted to the running object; RunRequest later unpacks it, calls the direct function and
// hands the copy's handle to a result slot. Slots live in one table shared under a lock and are
// matched by id, so a reply whose owner has moved on finds no entry or stops its effect.
GameObjHandle FXUtil::mshAudioManager = kInvalidGameObjHandle;
// The distance curve StartSoundEvent falls back to for a mode 1 cue that names none.
ResourceHandle FXUtil::mshDefaultRPC = 0xFFFFFFFFu;

namespace {

// Stands for "not given" in CRCs from argument blocks, and for "none" in resource and audio
// handles.
constexpr uint32_t kFxNone = 0xFFFFFFFFu;
// FxResolveBone answers this when no bone was named; ClampBone turns it into bone 0.
constexpr uint32_t kFxNoBone = 255;
constexpr uint32_t kFxAnyType = 264;
constexpr uint32_t kFxGeometryType = 3;
const EngineStates_e kFxDefaultQueue = static_cast<EngineStates_e>(0xFFFFFFFFu);

// The thread-safe starters test this before they open a slot, so a call without a template leaves
// the caller's earlier result as it was.
bool FxNoTemplate(GameObjHandle h) { return h == kInvalidGameObjHandle || h == 0; }

// ---- reply table ----
struct FxSlotEntry {
    uint32_t uiId;  // 0: free
    GameObjHandle hResult;
    bool bReplied;
    bool bAbandoned;  // given up by its owner: the reply's effect is stopped, the entry freed
};
// Guards gFxSlots and guiFxNextSlotId. It is not recursive, so code holding it must not call Open,
// Close, Get, Pending or Reply.
std::mutex gFxSlotLock;
FxSlotEntry gFxSlots[FXResultSlot::kTableSize] = {};
uint32_t guiFxNextSlotId = 1;

// The caller holds gFxSlotLock. An id has one possible entry, id modulo the table size; comparing
// the whole id rejects a late reply whose entry now belongs to a newer request, as ids kTableSize
// apart share an entry.
FxSlotEntry* FxFindSlot(uint32_t id) {
    if (id == 0) return nullptr;
    FxSlotEntry& e = gFxSlots[id % FXResultSlot::kTableSize];
    return e.uiId == id ? &e : nullptr;
}

// ---- placement ----
void FxPlace(GameObjHandle copy, const BUVector3* up, const BUVector3* at, const BUVector3& pos, bool lookAt) {
    const BUVector3 defUp(0.0f, 1.0f, 0.0f);
    const BUVector3 defAt(0.0f, 0.0f, 1.0f);
    // An axis given alone is not used: unless both are there, the copy gets the default pair, up
    // +Y and at +Z.
    const bool both = up != nullptr && at != nullptr;
    const BUVector3* u = both ? up : &defUp;
    const BUVector3* a = both ? at : &defAt;
    if (lookAt) {
        GOUtil::SafeSetPosAt(copy, nullptr, u, a, &pos);
    } else {
        GOUtil::SafeSetPos(copy, nullptr, u, a, &pos);
    }
}

// A valid result also proves gpAPIGameObj is set, which is why callers and FxStartCopy use it
// without a test once they hold a copy.
GameObjHandle FxCopyTemplate(GameObjHandle hFx, bool copyFlag) {
    if (FxNoTemplate(hFx) || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    return gpAPIGameObj->Copy(hFx, nullptr, nullptr, copyFlag ? 4u : 0u);
}

// Comes last in each starter: the copy must already be placed, and attached if it has a parent,
// when it gets the start message and becomes active.
void FxStartCopy(GameObjHandle copy) {
    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(copy, nullptr, kMsg_FXStart, nullptr);
    gpAPIGameObj->Activate(copy, nullptr, 1);
}

void FxSendParentInfo(GameObjHandle copy, GameObjHandle source) {
    if (gpAPILogic == nullptr) return;
    FXSetRefObject info{};
    info.hObject = source;
    const float minusOne = -1.0f;
    // aucQuery is a plain byte array, so the float at byte 20 is written through memcpy rather
    // than a cast pointer.
    std::memcpy(info.aucQuery + 20, &minusOne, sizeof minusOne);
    info.fClipDistance = -1.0f;
    gpAPILogic->SendMessage(copy, nullptr, kMsg_FXParentInfo, &info);
}

// A ray straight down against the static collision only; the facade's result (0: no hit,
// 1: environment).
uint32_t FxCastDown(const BUVector3& from, float length, GameObjHandle ignored, PSRayIntersectionOut& out) {
    if (gpAPIPhysic == nullptr) return 0;
    PSRayIntersectionIn in;
    in.vOrigin = from;
    // The delta carries the ray's length as well as its direction, so a length of 5 reaches 5
    // units below the start.
    in.vDelta = BUVector3(0.0f, -length, 0.0f);
    in.uiEnvMask = FXUtil::kGroundEnvMask;
    in.uiObjMask = 0;
    in.hIgnored = ignored;
    return gpAPIPhysic->RayIntersect(in, out);
}

// Answers 255 when no bone is named or there is no 3D interface, so callers must be ready for an
// index that is no real bone.
uint32_t FxResolveBone(GameObjHandle obj, uint32_t crc) {
    if (crc == kFxNone || gpAPI3dObj == nullptr) return kFxNoBone;
    return gpAPI3dObj->FindBoneIndexFromCRC(obj, nullptr, crc);
}

GameObjHandle FxFindAny(uint32_t crc) {
    return gpAPIGameObj != nullptr ? gpAPIGameObj->FindGameObjFromCRC(kFxAnyType, crc) : kInvalidGameObjHandle;
}

// The request goes to the running object itself; the effect starts only when that object's message
// handling passes it to RunRequest.
void FxPost(uint32_t message, const FXRequestData& r) {
    if (gpAPILogic == nullptr) return;
    gpAPILogic->PostMessage(kGameObjHandle_Self, nullptr, message, &r, sizeof r, kFxDefaultQueue);
}

FXRequestData FxNewRequest(GameObjHandle source, GameObjHandle hFx, uint32_t bone, FXResultSlot* result) {
    FXRequestData r{};
    r.hSource = source;
    r.hTemplate = hFx;
    r.uiBone = bone;
    // Slot 0 means nobody waits for the handle, either because no result was asked for or because
    // the table is full. The effect still plays, since Reply simply finds no entry for 0.
    r.uiResultSlot = result != nullptr ? result->Open() : 0;
    return r;
}

// The three places are up, at and position in that order for all three request kinds, and
// RunRequest relies on it. A null or zero vector leaves its flag clear, so a zero axis is later
// treated as not given instead of being used as a direction.
void FxSetVectors(FXRequestData& r, const BUVector3* a, const BUVector3* b, const BUVector3* c, bool lookAt,
                bool copyFlag, bool ground) {
    if (FXUtil::UseVector(r.vFirst, a)) r.ucFlags |= FXRequestData::kFlag_First;
    if (FXUtil::UseVector(r.vSecond, b)) r.ucFlags |= FXRequestData::kFlag_Second;
    if (FXUtil::UseVector(r.vThird, c)) r.ucFlags |= FXRequestData::kFlag_Third;
    if (lookAt) r.ucFlags |= FXRequestData::kFlag_LookAt;
    if (copyFlag) r.ucFlags |= FXRequestData::kFlag_CopyFlag;
    if (ground) r.ucFlags |= FXRequestData::kFlag_Ground;
}

// The fill functions count their offsets from byte 12 of the block, past the bytes skipped here.
// Data that is missing or shorter than T::kSize gives false and leaves the output untouched; the
// unnamed parameter is there only so that T can be deduced.
template <class T, class Fn>
bool FxReadBlock(const void* data, uint32_t size, T&, Fn fill) {
    if (data == nullptr || size < T::kSize) return false;
    fill(static_cast<const uint8_t*>(data) + 12);
    return true;
}

}  // namespace

// ---- argument blocks ----
namespace ParamDescBlocks {
bool FXSpawnObjArgs::Read(const void* data, uint32_t size, FXSpawnObjArgs& out) {
    return FxReadBlock(data, size, out, [&out](const uint8_t* p) {
        out.uiTargetCRC = CMReadLe32(p);
        out.uiTemplateCRC = CMReadLe32(p + 4);
        out.uiBoneCRC = CMReadLe32(p + 8);
        out.bAttach = CMReadLe32(p + 12);
        out.bRandomRotation = CMReadLe32(p + 16);
        // Stored in degrees as yaw, pitch, roll at 20, 24 and 28, just before the offset at 32.
        for (uint32_t i = 0; i < 3; ++i) out.afMaxYawPitchRoll[i] = CMReadLeF32(p + 20 + 4 * i);
        out.vOffset = CMReadLeVec3(p + 32);
    });
}
bool FXKillParentedObjArgs::Read(const void* data, uint32_t size, FXKillParentedObjArgs& out) {
    return FxReadBlock(data, size, out, [&out](const uint8_t* p) {
        out.uiBoneCRC = CMReadLe32(p);
        out.uiTargetCRC = CMReadLe32(p + 4);
        out.uiGeometryCRC = CMReadLe32(p + 8);
        out.bKillEmitters = CMReadLe32(p + 12);
    });
}
bool FXMotionTrailArgs::Read(const void* data, uint32_t size, FXMotionTrailArgs& out) {
    return FxReadBlock(data, size, out, [&out](const uint8_t* p) {
        out.auiTrails[0] = CMReadLe32(p);
        out.auiTrails[1] = CMReadLe32(p + 4);
        out.bEnable = CMReadLe32(p + 8);
        // The third trail number sits after the enable flag, not beside the first two, so the
        // reads cannot be folded into a loop over the array.
        out.auiTrails[2] = CMReadLe32(p + 12);
        out.bAllTrails = CMReadLe32(p + 16);
        out.bPause = CMReadLe32(p + 20);
    });
}
bool FXActivateFXEmitterOnObjectArgs::Read(const void* data, uint32_t size, FXActivateFXEmitterOnObjectArgs& out) {
    return FxReadBlock(data, size, out, [&out](const uint8_t* p) {
        out.bParentAtBone = CMReadLe32(p);
        out.uiTargetCRC = CMReadLe32(p + 4);
        out.uiBoneCRC = CMReadLe32(p + 8);
        // The words at 12 and 20 are passed over, so the offsets here are not consecutive.
        out.uiTemplateCRC = CMReadLe32(p + 16);
        out.bSnapToGround = CMReadLe32(p + 24);
        out.vOffset = CMReadLeVec3(p + 28);
    });
}
bool FXPlayArgs::Read(const void* data, uint32_t size, FXPlayArgs& out) {
    return FxReadBlock(data, size, out, [&out](const uint8_t* p) {
        out.uiTemplateCRC = CMReadLe32(p);
        out.uiBoneCRC = CMReadLe32(p + 4);
    });
}
bool FXPlaySoundCueArgs::Read(const void* data, uint32_t size, FXPlaySoundCueArgs& out) {
    return FxReadBlock(data, size, out, [&out](const uint8_t* p) {
        out.bDisable = CMReadLe32(p);
        out.bAttach = CMReadLe32(p + 4);
        out.uiBoneCRC = CMReadLe32(p + 8);
        out.uiCueCRC = CMReadLe32(p + 12);
        out.uiCurveCRC = CMReadLe32(p + 16);
        out.uiSpare = CMReadLe32(p + 20);
        out.uiObjectCRC = CMReadLe32(p + 24);
    });
}
}  // namespace ParamDescBlocks

// ---- result slots ----
FXResultSlot::~FXResultSlot() { Close(); }

uint32_t FXResultSlot::Open() {
    // Must run before the lock is taken, because Close locks the same mutex. It also keeps an
    // answered earlier handle in mhLast, which Get goes on giving until the new request is
    // answered.
    Close();
    std::lock_guard<std::mutex> lock(gFxSlotLock);
    // Free entries first; a full table then takes back one given up whose reply never came (its
    // request was dropped with its object): a late reply no longer matches the new id.
    for (int pass = 0; pass < 2; ++pass) {
        // Consecutive ids fall on consecutive entries, so kTableSize tries go once round the
        // table.
        for (uint32_t tries = 0; tries < kTableSize; ++tries) {
            uint32_t id = guiFxNextSlotId++;
            // When the counter wraps, 0 is skipped because it marks a free entry and a request
            // without a slot.
            if (id == 0) id = guiFxNextSlotId++;
            FxSlotEntry& e = gFxSlots[id % kTableSize];
            if (e.uiId != 0 && !(pass == 1 && e.bAbandoned)) continue;
            e = FxSlotEntry{id, kInvalidGameObjHandle, false, false};
            muiId = id;
            return id;
        }
    }
    // muiId is still 0 from Close, so this request is not tracked: Pending says false and Get
    // keeps giving the earlier handle.
    return 0;
}

// Ends the tracking without stopping the effect. If the reply is still due, its entry is freed
// here, so Reply finds nothing and the effect plays on unowned.
void FXResultSlot::Close() {
    if (muiId == 0) return;
    std::lock_guard<std::mutex> lock(gFxSlotLock);
    if (FxSlotEntry* e = FxFindSlot(muiId)) {
        // The entry is about to be cleared, so an answered handle moves to mhLast, where Get still
        // finds it.
        if (e->bReplied) mhLast = e->hResult;
        *e = FxSlotEntry{};
    }
    muiId = 0;
}

// Close may have just stored a handle in mhLast, so the reset has to come after it.
void FXResultSlot::Forget() {
    Close();
    mhLast = kInvalidGameObjHandle;
}

void FXResultSlot::StopAndForget() {
    if (muiId != 0) {
        // The lock ends with this block because Get and Forget below take it again.
        std::lock_guard<std::mutex> lock(gFxSlotLock);
        if (FxSlotEntry* e = FxFindSlot(muiId); e != nullptr && !e->bReplied) {
            // The last request is still on its way: its reply stops it. The handle kept from an
            // earlier request is not this request's effect.
            e->bAbandoned = true;
            // Clearing the id without Close leaves the abandoned entry in the table for Reply to
            // find; closing it would free the entry and let the effect run on.
            muiId = 0;
            mhLast = kInvalidGameObjHandle;
            return;
        }
    }
    // Here the request was answered or there is none on its way, so Get gives the newest known
    // handle. An invalid one is ignored by StopEmitterEvent.
    GameObjHandle fx = Get();
    FXUtil::StopEmitterEvent(&fx);
    Forget();
}

// While a request is unanswered this gives the handle of an earlier one, or an invalid handle if
// there was none. Use Pending to tell whether the newest effect is the one returned.
GameObjHandle FXResultSlot::Get() const {
    std::lock_guard<std::mutex> lock(gFxSlotLock);
    if (const FxSlotEntry* e = FxFindSlot(muiId)) {
        if (e->bReplied) return e->hResult;
    }
    return mhLast;
}

bool FXResultSlot::Pending() const {
    std::lock_guard<std::mutex> lock(gFxSlotLock);
    const FxSlotEntry* e = FxFindSlot(muiId);
    return e != nullptr && !e->bReplied;
}

// True only when the owner still holds the slot and has taken the handle. An unknown id changes
// nothing, while an abandoned one frees its entry and stops the effect that has just started.
bool FXResultSlot::Reply(uint32_t id, GameObjHandle handle) {
    {
        std::lock_guard<std::mutex> lock(gFxSlotLock);
        FxSlotEntry* e = FxFindSlot(id);
        if (e == nullptr) return false;
        if (!e->bAbandoned) {
            e->hResult = handle;
            e->bReplied = true;
            return true;
        }
        *e = FxSlotEntry{};
    }
    // Done after the inner block has released the lock, so no engine call is made while other
    // threads wait for the table.
    FXUtil::StopEmitterEvent(&handle);
    return false;
}

// ---- effects ----
uint32_t FXUtil::ClampBone(GameObjHandle obj, GetObjParams* query, uint32_t bone) {
    if (bone == 0 || bone == kFxNoBone || gpAPI3dObj == nullptr) return 0;
    // With 30 bones, index 29 stays and index 30 becomes 0.
    return bone < gpAPI3dObj->BoneGetNb(obj, query) ? bone : 0;
}

GameObjHandle FXUtil::StartFxEventPosInWorld(GameObjHandle hFx, const BUVector3* pPos, const BUVector3* pUp,
                                             const BUVector3* pAt, bool bLookAt, bool bCopyFlag) {
    const GameObjHandle copy = FxCopyTemplate(hFx, bCopyFlag);
    if (copy == kInvalidGameObjHandle) return copy;
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    // The answer is not needed here: a null position has already become the origin.
    UseVector(pos, pPos);
    FxPlace(copy, pUp, pAt, pos, bLookAt);
    FxStartCopy(copy);
    return copy;
}

// Takes the pose of the source's bone or of the source itself, adjusts it and places the copy
// there once; the copy is not attached and does not follow the source.
GameObjHandle FXUtil::StartFxEventPosAtObject(GameObjHandle hSrc, GetObjParams* query, GameObjHandle hFx,
                                              uint32_t uiBone, bool bGround, const BUVector3* pUp,
                                              const BUVector3* pAt, const BUVector3* pOffset, bool bLookAt,
                                              bool bCopyFlag) {
    const GameObjHandle copy = FxCopyTemplate(hFx, bCopyFlag);
    if (copy == kInvalidGameObjHandle) return copy;
    BUVector3 side, up(0.0f, 1.0f, 0.0f), at(0.0f, 0.0f, 1.0f), pos(0.0f, 0.0f, 0.0f);
    // A given query is taken to mean a 3D object, so the type is asked for only without one.
    const bool is3d = query != nullptr || gpAPIGameObj->GetType(hSrc, nullptr) == kGOType_3dObj;
    if (is3d && gpAPI3dObj != nullptr) {
        gpAPI3dObj->BoneGetWorldPos(hSrc, query, ClampBone(hSrc, query, uiBone), &side, &up, &at, &pos);
    } else {
        gpAPIGameObj->GetPos(hSrc, query, &side, &up, &at, &pos);
    }
    PSRayIntersectionOut hit;
    // Snapping to the ground leaves pUp, pAt and pOffset unused: the pose comes from the source
    // and, on a hit, from the ground.
    if (bGround) {
        // The ray starts kGroundRayLift above the spot, so a source standing exactly on the floor
        // or slightly sunk into it still finds that floor.
        const BUVector3 from = pos + BUVector3(0.0f, kGroundRayLift, 0.0f);
        if (FxCastDown(from, kGroundRayLength, kGameObjHandle_Self, hit) != 0) {
            // The effect's up follows the slope while its at axis remains the source's.
            FxPlace(copy, &hit.vNormal, &at, hit.vPoint, bLookAt);
        } else {
            // Without ground in reach the effect still plays, at the source's own position.
            FxPlace(copy, &up, &at, pos, bLookAt);
        }
    } else {
        // Each axis replaces the source's separately, so giving only pUp keeps the source's at.
        // FxPlace gets both and does not fall back to its defaults.
        if (pUp != nullptr) up = *pUp;
        if (pAt != nullptr) at = *pAt;
        // The offset is added in world axes and does not turn with the source: (0, 1, 0) is always
        // one unit up the world's Y axis.
        if (pOffset != nullptr) pos += *pOffset;
        FxPlace(copy, &up, &at, pos, bLookAt);
    }
    if (!bCopyFlag) FxSendParentInfo(copy, hSrc);
    FxStartCopy(copy);
    return copy;
}

GameObjHandle FXUtil::StartFxEventParentAtBone(GameObjHandle hParent, GetObjParams* query, GameObjHandle hFx,
                                               uint32_t uiBone, const BUVector3* pUp, const BUVector3* pAt,
                                               const BUVector3* pLocalPos, bool bLookAt, bool bCopyFlag) {
    const GameObjHandle copy = FxCopyTemplate(hFx, bCopyFlag);
    if (copy == kInvalidGameObjHandle) return copy;
    // Bone 0 and 255 attach to the object as a whole. Another index goes to the bone version,
    // where one past the last bone is clamped to bone 0.
    if (uiBone != 0 && uiBone != kFxNoBone && gpAPI3dObj != nullptr) {
        gpAPI3dObj->AddChild(hParent, query, copy, nullptr, ClampBone(hParent, query, uiBone));
    } else {
        gpAPIGameObj->AddChild(hParent, query, copy, nullptr);
    }
    // A child's placement is local to its parent (and bone).
    BUVector3 pos(0.0f, 0.0f, 0.0f);
    UseVector(pos, pLocalPos);
    FxPlace(copy, pUp, pAt, pos, bLookAt);
    // Sent whatever bCopyFlag says, unlike in StartFxEventPosAtObject, which leaves it out when
    // the flag is set.
    FxSendParentInfo(copy, hParent);
    FxStartCopy(copy);
    return copy;
}

void FXUtil::StartFxEventPosInWorldThreadSafe(GameObjHandle hFx, const BUVector3* pPos, const BUVector3* pUp,
                                              const BUVector3* pAt, bool bLookAt, bool bCopyFlag,
                                              FXResultSlot* result) {
    if (FxNoTemplate(hFx)) return;
    // A world effect has no source or bone; RunRequest does not read either for this message.
    FXRequestData r = FxNewRequest(kInvalidGameObjHandle, hFx, kFxNoBone, result);
    FxSetVectors(r, pUp, pAt, pPos, bLookAt, bCopyFlag, false);
    FxPost(kMsg_FXRequestInWorld, r);
}

// The query is unnamed because the request does not carry it: RunRequest works from the handle
// alone with a null query.
void FXUtil::StartFxEventPosAtObjectThreadSafe(GameObjHandle hSrc, GetObjParams*, GameObjHandle hFx,
                                               uint32_t uiBone, bool bGround, const BUVector3* pUp,
                                               const BUVector3* pAt, const BUVector3* pOffset, bool bLookAt,
                                               bool bCopyFlag, FXResultSlot* result) {
    if (FxNoTemplate(hFx)) return;
    FXRequestData r = FxNewRequest(hSrc, hFx, uiBone, result);
    FxSetVectors(r, pUp, pAt, pOffset, bLookAt, bCopyFlag, bGround);
    FxPost(kMsg_FXRequestAtObject, r);
}

// Here too the query is dropped, and the parent is looked up by handle when the request runs.
// pLocalPos is relative to the parent, not to the world.
void FXUtil::StartFxEventParentAtBoneThreadSafe(GameObjHandle hParent, GetObjParams*, GameObjHandle hFx,
                                                uint32_t uiBone, const BUVector3* pUp, const BUVector3* pAt,
                                                const BUVector3* pLocalPos, bool bLookAt, bool bCopyFlag,
                                                FXResultSlot* result) {
    if (FxNoTemplate(hFx)) return;
    FXRequestData r = FxNewRequest(hParent, hFx, uiBone, result);
    FxSetVectors(r, pUp, pAt, pLocalPos, bLookAt, bCopyFlag, false);
    FxPost(kMsg_FXRequestParentAtBone, r);
}

// Turns the CRCs of the argument block into handles now, on the calling side, then queues as
// above. A lookup that gives no template ends in the called overload before anything is posted.
void FXUtil::StartFxEventPosAtObjectThreadSafe(GameObjHandle hSrc, GetObjParams* query,
                                               const ParamDescBlocks::FXPlayArgs* args, bool bGround,
                                               FXResultSlot* result) {
    if (args == nullptr) return;
    StartFxEventPosAtObjectThreadSafe(hSrc, query, FxFindAny(args->uiTemplateCRC), FxResolveBone(hSrc, args->uiBoneCRC),
                                      bGround, nullptr, nullptr, nullptr, false, false, result);
}

void FXUtil::StartFxEventParentAtBoneThreadSafe(GameObjHandle hParent, GetObjParams* query,
                                                const ParamDescBlocks::FXPlayArgs* args, FXResultSlot* result) {
    if (args == nullptr) return;
    StartFxEventParentAtBoneThreadSafe(hParent, query, FxFindAny(args->uiTemplateCRC),
                                       FxResolveBone(hParent, args->uiBoneCRC), nullptr, nullptr, nullptr, false, false,
                                       result);
}

// The answer says whether the message was one of the three requests, not whether an effect
// started: a request with null data or a failed copy still gives true. The data must hold a whole
// FXRequestData, as no size is passed to check it.
bool FXUtil::RunRequest(uint32_t message, const void* data) {
    if (message != kMsg_FXRequestInWorld && message != kMsg_FXRequestAtObject && message != kMsg_FXRequestParentAtBone) {
        return false;
    }
    if (data == nullptr) return true;
    FXRequestData r;
    // Copied out of the untyped message data, so its alignment does not matter.
    std::memcpy(&r, data, sizeof r);
    const BUVector3* first = (r.ucFlags & FXRequestData::kFlag_First) != 0 ? &r.vFirst : nullptr;
    const BUVector3* second = (r.ucFlags & FXRequestData::kFlag_Second) != 0 ? &r.vSecond : nullptr;
    const BUVector3 zero(0.0f, 0.0f, 0.0f);
    // A position without its flag becomes zero, while the two axes become null so that the
    // defaults or the source's axes apply.
    const BUVector3* third = (r.ucFlags & FXRequestData::kFlag_Third) != 0 ? &r.vThird : &zero;
    const bool lookAt = (r.ucFlags & FXRequestData::kFlag_LookAt) != 0;
    const bool copyFlag = (r.ucFlags & FXRequestData::kFlag_CopyFlag) != 0;
    GameObjHandle copy;
    if (message == kMsg_FXRequestInWorld) {
        copy = StartFxEventPosInWorld(r.hTemplate, third, first, second, lookAt, copyFlag);
    } else if (message == kMsg_FXRequestAtObject) {
        copy = StartFxEventPosAtObject(r.hSource, nullptr, r.hTemplate, r.uiBone,
                                       (r.ucFlags & FXRequestData::kFlag_Ground) != 0, first, second, third, lookAt,
                                       copyFlag);
    } else {
        copy = StartFxEventParentAtBone(r.hSource, nullptr, r.hTemplate, r.uiBone, first, second, third, lookAt,
                                        copyFlag);
    }
    // Replies even when the copy failed: the slot then holds an invalid handle and no longer
    // counts as pending.
    FXResultSlot::Reply(r.uiResultSlot, copy);
    return true;
}

// ---- spawning and killing ----
GameObjHandle FXUtil::SpawnGameObject(const ParamDescBlocks::FXSpawnObjArgs* args, uint32_t uiPackage,
                                      GameObjHandle hTarget) {
    if (args == nullptr || gpAPIGameObj == nullptr) return kInvalidGameObjHandle;
    // A target named in the block goes before the caller's; hTarget is still passed on below as
    // the spawn point.
    const GameObjHandle target = args->uiTargetCRC == kFxNone ? hTarget : FxFindAny(args->uiTargetCRC);
    if (target == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(target, nullptr)) return kInvalidGameObjHandle;
    const GameObjHandle tmpl = FxFindAny(args->uiTemplateCRC);
    if (tmpl == kInvalidGameObjHandle || gpAPIGameObj->IsKilled(tmpl, nullptr)) return kInvalidGameObjHandle;
    const GameObjHandle copy = gpAPIGameObj->Copy(tmpl, nullptr, nullptr, 0);
    if (copy == kInvalidGameObjHandle) return copy;
    BUVector3 side, up, at, pos;
    gpAPIGameObj->GetPos(tmpl, nullptr, &side, &up, &at, &pos);
    // For an attached object the offset is set here as its position, because
    // SetSpawnedObjectOnTarget only adds the child in that case. Otherwise it starts at the
    // template's position and is moved to the target below.
    gpAPIGameObj->SetPos(copy, nullptr, nullptr, nullptr, args->bAttach != 0 ? &args->vOffset : &pos);
    if (uiPackage != 0) gpAPIGameObj->SetPackage(copy, nullptr, uiPackage);
    SetSpawnedObjectOnTarget(copy, target, args, hTarget);
    return copy;
}

// Attaches or places the object, then turns it if asked, and activates it last so that it does not
// become active before it is in place.
void FXUtil::SetSpawnedObjectOnTarget(GameObjHandle hSpawned, GameObjHandle hTarget,
                                      const ParamDescBlocks::FXSpawnObjArgs* args, GameObjHandle hSpawnPoint) {
    if (args == nullptr || gpAPIGameObj == nullptr) return;
    const bool bone = args->uiBoneCRC != kFxNone;
    if (args->bAttach != 0) {
        if (bone && gpAPI3dObj != nullptr) {
            gpAPI3dObj->AddChild(hTarget, nullptr, hSpawned, nullptr, FxResolveBone(hTarget, args->uiBoneCRC));
        } else {
            gpAPIGameObj->AddChild(hTarget, nullptr, hSpawned, nullptr);
        }
    } else {
        BUVector3 side, up, at, pos;
        if (bone && gpAPI3dObj != nullptr) {
            gpAPI3dObj->BoneGetWorldPos(hTarget, nullptr, FxResolveBone(hTarget, args->uiBoneCRC), &side, &up, &at, &pos);
        } else {
            // Without a bone the position comes from the target named in the block, else from the
            // spawn point, else from the spawned object itself, which then moves only by the
            // offset.
            const GameObjHandle from = args->uiTargetCRC != kFxNone       ? hTarget
                                       : hSpawnPoint != kInvalidGameObjHandle ? hSpawnPoint
                                                                               : hSpawned;
            gpAPIGameObj->GetPos(from, nullptr, &side, &up, &at, &pos);
        }
        // Added in world axes, whichever way the bone or object faces.
        pos += args->vOffset;
        GOUtil::SafeSetPos(hSpawned, nullptr, &up, &at, &pos);
    }
    if (args->bRandomRotation != 0 && gpAPIUtil != nullptr) {
        constexpr float kDegToRad = 3.14159265358979f / 180.0f;
        auto angle = [](float maxDegrees) {
            const float draw = float(gpAPIUtil->Rand());
            // Scales a 15-bit draw to 0..1, since 32767 * 32769 is 2^30 - 1. With a maximum of 90
            // degrees, a draw of 16384 gives about 45 degrees, or 0.785 radians; a positive
            // maximum never gives a negative angle.
            return draw * float(0x8001) * (1.0f / 1073741824.0f) * maxDegrees * kDegToRad;
        };
        // Drawn in separate statements as roll, pitch, yaw. Changing the order would give other
        // angles for the same random seed.
        const float roll = angle(args->afMaxYawPitchRoll[2]);
        const float pitch = angle(args->afMaxYawPitchRoll[1]);
        const float yaw = angle(args->afMaxYawPitchRoll[0]);
        BXMatrix3 m;
        m.FromYawPitchRoll(yaw, pitch, roll);
        // The random axes are not combined with the up and at taken from the target above; they
        // are set in their place.
        gpAPIGameObj->SetPos(hSpawned, nullptr, &m.row[1], &m.row[2], nullptr);
    }
    gpAPIGameObj->Activate(hSpawned, nullptr, 1);
    // Posted rather than sent, so the object handles it from its queue after this call.
    if (gpAPILogic != nullptr) gpAPILogic->PostMessage(hSpawned, nullptr, kMsg_Activate, nullptr, 0, kFxDefaultQueue);
}

void FXUtil::KillParentedObj(const ParamDescBlocks::FXKillParentedObjArgs* args, GameObjHandle hTarget) {
    if (args == nullptr) return;
    KillParentedObjOnTarget(args->uiTargetCRC == kFxNone ? hTarget : FxFindAny(args->uiTargetCRC), args);
}

void FXUtil::KillParentedObjOnTarget(GameObjHandle hTarget, const ParamDescBlocks::FXKillParentedObjArgs* args) {
    if (args == nullptr || gpAPIGameObj == nullptr || hTarget == kInvalidGameObjHandle) return;
    // Without a bone CRC this is 255, so the children looked at are those whose parent bone is
    // reported as 255.
    const uint32_t bone = FxResolveBone(hTarget, args->uiBoneCRC);
    const ResourceHandle geometry = args->uiGeometryCRC == kFxNone || gpAPIResource == nullptr
                                        ? kFxNone
                                        : gpAPIResource->FindResourceFromCRC(kFxGeometryType, args->uiGeometryCRC);
    GameObjHandle child = gpAPIGameObj->GetChild(hTarget, nullptr);
    while (child != kInvalidGameObjHandle && !gpAPIGameObj->IsKilled(child, nullptr)) {
        // Read before the child may be killed, so the walk does not depend on the links of a
        // killed object.
        const GameObjHandle next = gpAPIGameObj->GetSibling(child, nullptr);
        if (gpAPIGameObj->GetParentBone(child, nullptr) == bone) {
            const uint32_t type = gpAPIGameObj->GetType(child, nullptr);
            if (type == kGOType_3dObj) {
                // When no geometry is named, geometry is kFxNone, so a 3D child is killed only if
                // it reports no geometry either.
                if (gpAPI3dObj != nullptr && gpAPI3dObj->GeometryGet(child, nullptr) == geometry) {
                    gpAPIGameObj->Kill(child, nullptr);
                }
            } else if (args->uiGeometryCRC == kFxNone) {
                // Children that are not 3D objects are touched only when no geometry was named. An
                // emitter is then asked to deactivate instead of being killed, unless
                // bKillEmitters is set.
                if (type == kGOType_Emitter && args->bKillEmitters == 0) {
                    if (gpAPILogic != nullptr) gpAPILogic->SendMessage(child, nullptr, kMsg_Deactivate, nullptr);
                } else {
                    gpAPIGameObj->Kill(child, nullptr);
                }
            }
        }
        child = next;
    }
}

// ---- sound ----
AudioHandle FXUtil::StartSoundEvent(GameObjHandle hObj, GetObjParams* query, ResourceHandle hCue, uint32_t eMode,
                                    ResourceHandle hDistanceCurve, bool bUniverse, uint32_t uiBone, bool bOnce,
                                    BUVector3 vPos) {
    if (hCue == kFxNone || hCue == 0 || gpAPIAudio == nullptr) return kFxNone;
    // The object told about the cue: the shared audio manager when one is set, else the object
    // playing the sound.
    const GameObjHandle manager = mshAudioManager != kInvalidGameObjHandle ? mshAudioManager : hObj;
    // A one-shot plays at the fixed point vPos; bone, universe and distance curve are not used on
    // this path.
    if (bOnce) return gpAPIAudio->PlayCueOnceAtPosition(hCue, eMode, vPos, manager, nullptr);
    PlayCueExParams p;
    p.uiSize = 0x40;
    p.hObject = hObj;
    p.pObject = query;
    p.hCue = hCue;
    p.uiBone = uiBone;
    p.uiVoiceParameter = kFxNone;
    p.fFurther = 1.0f;
    // Mode 1 on bone 7 gives 2 | 4 = 6, and mode 0 with bone 255 gives 1. Bone 0 counts as a bone
    // here and sets the 4.
    p.uiFlags = (eMode == 0 ? 1u : eMode == 1 ? 2u : 0u) | (uiBone != kFxNoBone ? 4u : 0u);
    p.fVolume = 1.0f;
    p.fPitch = 0.0f;
    p.hNotify = manager;
    p.pNotify = nullptr;
    p.hCurve = kFxNone;
    p.hMovie = kFxNone;
    p.hMovieCategory = kFxNone;
    int32_t universe = -1;
    // Sent, not posted, because the answer written into universe is needed on the next line. If
    // nobody answers, it remains -1.
    if (bUniverse && gpAPILogic != nullptr) gpAPILogic->SendMessage(hObj, query, kMsg_GetUniverse, &universe);
    p.uiListener = uint32_t(universe);
    const AudioHandle h = gpAPIAudio->PlayCueEx(p);
    if (eMode == 1 && h != kFxNone) {
        // Both 0 and kFxNone mean that no curve was given.
        const ResourceHandle curve = hDistanceCurve == kFxNone || hDistanceCurve == 0 ? mshDefaultRPC : hDistanceCurve;
        gpAPIAudio->SetDistanceCurveAtHandle(h, curve);
    }
    return h;
}

// The caller's handle is reset even without an audio interface, so a second call with it does
// nothing.
void FXUtil::StopSoundEvent(AudioHandle* pHandle, uint32_t eMode) {
    if (pHandle == nullptr || *pHandle == kFxNone) return;
    if (gpAPIAudio != nullptr) gpAPIAudio->StopHandle(*pHandle, eMode);
    *pHandle = kFxNone;
}

// Asks the emitter to deactivate through its queue and does not kill it. A valid handle is reset
// even if its object is already dead, so the caller cannot stop it twice.
void FXUtil::StopEmitterEvent(GameObjHandle* pHandle) {
    if (pHandle == nullptr || *pHandle == kInvalidGameObjHandle) return;
    if (gpAPIGameObj != nullptr && gpAPILogic != nullptr && !gpAPIGameObj->IsKilled(*pHandle, nullptr)) {
        gpAPILogic->PostMessage(*pHandle, nullptr, kMsg_Deactivate, nullptr, 0, kFxDefaultQueue);
    }
    *pHandle = kInvalidGameObjHandle;
}

// ---- trails and emitters ----
void FXUtil::StartFXEnableMotionTrail(const ParamDescBlocks::FXMotionTrailArgs* args) {
    if (args == nullptr || gpAPI3dObj == nullptr) return;
    auto apply = [args](uint32_t index) {
        gpAPI3dObj->MotionTrailSetEnable(kGameObjHandle_Self, nullptr, args->bEnable != 0, index);
        gpAPI3dObj->MotionTrailSetPause(kGameObjHandle_Self, nullptr, args->bPause != 0, index);
    };
    // The all-trails flag goes before the list, whose three numbers are then not read.
    if (args->bAllTrails != 0) {
        const uint32_t count = gpAPI3dObj->MotionTrailGetCount(kGameObjHandle_Self, nullptr);
        for (uint32_t i = 0; i < count; ++i) apply(i);
        return;
    }
    for (uint32_t n : args->auiTrails) {
        // Trail numbers count from 1 while the engine's indices count from 0: 1 becomes index 0
        // and 98 becomes 97. A 0 or a number above 98 is skipped, so unused places in the list do
        // no harm.
        if (n >= 1 && n <= 98) apply(n - 1);
    }
}

void FXUtil::ActivateFXEmitterOnObject(const ParamDescBlocks::FXActivateFXEmitterOnObjectArgs* args) {
    if (args == nullptr || args->uiTemplateCRC == kFxNone) return;
    // A block that names no target means the running object.
    const GameObjHandle target = args->uiTargetCRC == kFxNone ? kGameObjHandle_Self : FxFindAny(args->uiTargetCRC);
    uint32_t bone = FxResolveBone(target, args->uiBoneCRC);
    if (bone == kFxNoBone) bone = 0;
    const GameObjHandle tmpl = FxFindAny(args->uiTemplateCRC);
    // Both ways go through the request queue without a result slot, so the caller gets no handle
    // to stop the effect with. The offset is local to the parent when attached; otherwise it is in
    // world axes and unused when snapping to the ground.
    if (args->bParentAtBone != 0) {
        StartFxEventParentAtBoneThreadSafe(target, nullptr, tmpl, bone, nullptr, nullptr, &args->vOffset, false, false,
                                           nullptr);
    } else {
        StartFxEventPosAtObjectThreadSafe(target, nullptr, tmpl, bone, args->bSnapToGround != 0, nullptr, nullptr,
                                          &args->vOffset, false, false, nullptr);
    }
}

// ---- ground ----
bool FXUtil::GetGroundBeneath(GameObjHandle hObj, GetObjParams* query, BUVector3* pOut, float fDist) {
    if (gpAPIGameObj == nullptr) return false;
    BUVector3 side, up, at, pos;
    gpAPIGameObj->GetPos(hObj, query, &side, &up, &at, &pos);
    PSRayIntersectionOut hit;
    // Only an environment hit, result 1, counts. The ray starts at the object's position without a
    // lift and ignores the object itself; on failure pOut is not written.
    if (FxCastDown(pos, fDist, hObj, hit) != 1) return false;
    if (pOut != nullptr) *pOut = hit.vPoint;
    return true;
}

// The same search from a free point, where no object is left out of the ray.
bool FXUtil::GetGroundBeneath(const BUVector3* pFrom, BUVector3* pOut, float fDist) {
    if (pFrom == nullptr) return false;
    PSRayIntersectionOut hit;
    if (FxCastDown(*pFrom, fDist, kInvalidGameObjHandle, hit) != 1) return false;
    if (pOut != nullptr) *pOut = hit.vPoint;
    return true;
}

// dst is written in either case, zero for a null source. The answer is false for a zero vector
// too, so (0, 0, 0) counts as not given while (0, 0.5, 0) is used.
bool FXUtil::UseVector(BUVector3& dst, const BUVector3* src) {
    dst = src != nullptr ? *src : BUVector3(0.0f, 0.0f, 0.0f);
    return src != nullptr && !(dst == BUVector3(0.0f, 0.0f, 0.0f));
}
