// Effects and sounds started by game classes: copies of effect templates placed in the world,
// at an object or bone, or parented at a bone; spawned objects; killing what is attached to a
// target; sound cues; motion trails; the ground below a point.
//
// Logic that may run on a worker thread requests effects with the ...ThreadSafe variants: they
// post a request record to the calling object, and the copy is made on the main thread when the
// message is delivered (CommonFXUtil::CheckAnimEventForFxAndSound). A caller that wants the new
// copy's handle passes an FXResultSlot: the reply goes into the slot's entry of a table keyed by
// request id, never into the caller's memory, so a caller destroyed meanwhile is never written.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"

struct GetObjParams;
using ResourceHandle = uint32_t;
using AudioHandle = uint32_t;

namespace ParamDescBlocks {
// Effect argument blocks of level data: fields after a 12-byte header. Read() takes the block's
// bytes (little-endian) and fails on a block shorter than kSize.
struct FXSpawnObjArgs {
    static constexpr uint32_t kSize = 56;
    uint32_t uiTargetCRC;    // -1: the given spawn target
    uint32_t uiTemplateCRC;
    uint32_t uiBoneCRC;      // -1: none
    uint32_t bAttach;
    uint32_t bRandomRotation;
    float afMaxYawPitchRoll[3];  // degrees
    BUVector3 vOffset;
    static bool Read(const void* data, uint32_t size, FXSpawnObjArgs& out);
};
struct FXKillParentedObjArgs {
    static constexpr uint32_t kSize = 28;
    uint32_t uiBoneCRC;
    uint32_t uiTargetCRC;    // -1: the given target
    uint32_t uiGeometryCRC;  // -1: any object
    uint32_t bKillEmitters;
    static bool Read(const void* data, uint32_t size, FXKillParentedObjArgs& out);
};
struct FXMotionTrailArgs {
    static constexpr uint32_t kSize = 36;
    uint32_t auiTrails[3];  // trail numbers 1..98; others ignored
    uint32_t bEnable;
    uint32_t bAllTrails;
    uint32_t bPause;
    static bool Read(const void* data, uint32_t size, FXMotionTrailArgs& out);
};
struct FXActivateFXEmitterOnObjectArgs {
    static constexpr uint32_t kSize = 52;
    uint32_t bParentAtBone;
    uint32_t uiTargetCRC;    // -1: the calling object
    uint32_t uiBoneCRC;
    uint32_t uiTemplateCRC;  // -1: nothing
    uint32_t bSnapToGround;
    BUVector3 vOffset;
    static bool Read(const void* data, uint32_t size, FXActivateFXEmitterOnObjectArgs& out);
};
struct FXPlayArgs {
    static constexpr uint32_t kSize = 20;
    uint32_t uiTemplateCRC;
    uint32_t uiBoneCRC;  // -1: none
    static bool Read(const void* data, uint32_t size, FXPlayArgs& out);
};
// A sound cue played by an animation event or a trigger action.
struct FXPlaySoundCueArgs {
    static constexpr uint32_t kSize = 40;
    uint32_t bDisable;
    uint32_t bAttach;     // attached to the bone below
    uint32_t uiBoneCRC;   // read only when attached
    uint32_t uiCueCRC;    // -1: nothing to play
    uint32_t uiCurveCRC;  // distance curve; -1: the default one
    uint32_t uiSpare;
    uint32_t uiObjectCRC;  // -1: the calling object
    static bool Read(const void* data, uint32_t size, FXPlaySoundCueArgs& out);
};
}  // namespace ParamDescBlocks

// The payload of the three effect request messages (60 bytes). Pointers never travel in posted
// payloads: the source query is not carried (the object is named by handle) and the reply goes
// to a result slot named by id (0: no reply wanted).
struct FXRequestData {
    static constexpr uint8_t kFlag_First = 0x1;
    static constexpr uint8_t kFlag_Second = 0x2;
    static constexpr uint8_t kFlag_Third = 0x4;
    static constexpr uint8_t kFlag_LookAt = 0x8;
    static constexpr uint8_t kFlag_Ground = 0x10;
    static constexpr uint8_t kFlag_CopyFlag = 0x20;

    GameObjHandle hSource;
    uint32_t uiQueryWord;  // always 0
    GameObjHandle hTemplate;
    uint32_t uiResultSlot;
    uint32_t uiBone;
    BUVector3 vFirst;
    BUVector3 vSecond;
    BUVector3 vThird;
    uint8_t ucFlags;
    uint8_t aucPad[3];
};
static_assert(sizeof(FXRequestData) == 60);

// The payload of kMsg_FXParentInfo (36 bytes), which the effect functions send to a copy they
// start: the object the effect belongs to (-1 none), the query words (not carried: the object is
// named by handle; the last one -1.0), a use-query flag and a clip distance (-1: none given).
struct FXSetRefObject {
    GameObjHandle hObject;
    uint8_t aucQuery[24];
    uint8_t bUseQuery;
    uint8_t aucPad[3];
    float fClipDistance;
};
static_assert(sizeof(FXSetRefObject) == 36);

// Where the handle of a copy made for a posted request arrives. Owned by the requester; its
// entry in the reply table goes with it. Any thread.
class FXResultSlot {
public:
    static constexpr uint32_t kTableSize = 128;
    FXResultSlot() = default;
    ~FXResultSlot();
    FXResultSlot(const FXResultSlot&) = delete;
    FXResultSlot& operator=(const FXResultSlot&) = delete;

    // The handle of the last reply; -1 while none has come (or when the table was full).
    GameObjHandle Get() const;
    bool Pending() const;
    uint32_t Id() const { return muiId; }

    // Opens a fresh entry for a new request (the previous one is closed); 0 when the table is full.
    uint32_t Open();
    void Close();
    // Closes the entry and forgets the last handle (Get answers -1 again).
    void Forget();
    // Stops the effect of the last request and forgets it. A request still pending is stopped
    // when its reply comes: an owner that leaves its state before the effect has started would
    // otherwise leave it running for good.
    void StopAndForget();
    // Writes the reply of request `id` when its slot is still open; false when it is not (a
    // request given up by StopAndForget has its effect stopped here).
    static bool Reply(uint32_t id, GameObjHandle handle);

private:
    uint32_t muiId = 0;
    GameObjHandle mhLast = kInvalidGameObjHandle;
};

class FXUtil {
public:
    static constexpr float kGroundRayLength = 20.0f;
    static constexpr float kGroundRayLift = 0.5f;
    static constexpr uint32_t kGroundEnvMask = 0x2000001u;

    static GameObjHandle StartFxEventPosInWorld(GameObjHandle hFx, const BUVector3* pPos, const BUVector3* pUp,
                                                const BUVector3* pAt, bool bLookAt, bool bCopyFlag);
    static GameObjHandle StartFxEventPosAtObject(GameObjHandle hSrc, GetObjParams* query, GameObjHandle hFx,
                                                 uint32_t uiBone, bool bGround, const BUVector3* pUp,
                                                 const BUVector3* pAt, const BUVector3* pOffset, bool bLookAt,
                                                 bool bCopyFlag);
    static GameObjHandle StartFxEventParentAtBone(GameObjHandle hParent, GetObjParams* query, GameObjHandle hFx,
                                                  uint32_t uiBone, const BUVector3* pUp, const BUVector3* pAt,
                                                  const BUVector3* pLocalPos, bool bLookAt, bool bCopyFlag);

    // Post a request to the calling object; a template of -1 or 0 posts nothing and leaves the
    // slot as it was. Any thread.
    static void StartFxEventPosInWorldThreadSafe(GameObjHandle hFx, const BUVector3* pPos, const BUVector3* pUp,
                                                 const BUVector3* pAt, bool bLookAt, bool bCopyFlag,
                                                 FXResultSlot* result);
    static void StartFxEventPosAtObjectThreadSafe(GameObjHandle hSrc, GetObjParams* query, GameObjHandle hFx,
                                                  uint32_t uiBone, bool bGround, const BUVector3* pUp,
                                                  const BUVector3* pAt, const BUVector3* pOffset, bool bLookAt,
                                                  bool bCopyFlag, FXResultSlot* result);
    static void StartFxEventParentAtBoneThreadSafe(GameObjHandle hParent, GetObjParams* query, GameObjHandle hFx,
                                                   uint32_t uiBone, const BUVector3* pUp, const BUVector3* pAt,
                                                   const BUVector3* pLocalPos, bool bLookAt, bool bCopyFlag,
                                                   FXResultSlot* result);
    // The FXPlayArgs forms: template and bone resolved from their CRCs first.
    static void StartFxEventPosAtObjectThreadSafe(GameObjHandle hSrc, GetObjParams* query,
                                                  const ParamDescBlocks::FXPlayArgs* args, bool bGround,
                                                  FXResultSlot* result);
    static void StartFxEventParentAtBoneThreadSafe(GameObjHandle hParent, GetObjParams* query,
                                                   const ParamDescBlocks::FXPlayArgs* args, FXResultSlot* result);

    // Runs a posted request on the main thread; false for any other message.
    static bool RunRequest(uint32_t message, const void* data);

    static GameObjHandle SpawnGameObject(const ParamDescBlocks::FXSpawnObjArgs* args, uint32_t uiPackage,
                                         GameObjHandle hTarget);
    static void SetSpawnedObjectOnTarget(GameObjHandle hSpawned, GameObjHandle hTarget,
                                         const ParamDescBlocks::FXSpawnObjArgs* args, GameObjHandle hSpawnPoint);
    static void KillParentedObj(const ParamDescBlocks::FXKillParentedObjArgs* args, GameObjHandle hTarget);
    static void KillParentedObjOnTarget(GameObjHandle hTarget, const ParamDescBlocks::FXKillParentedObjArgs* args);

    static AudioHandle StartSoundEvent(GameObjHandle hObj, GetObjParams* query, ResourceHandle hCue, uint32_t eMode,
                                       ResourceHandle hDistanceCurve, bool bUniverse, uint32_t uiBone, bool bOnce,
                                       BUVector3 vPos);
    static void StopSoundEvent(AudioHandle* pHandle, uint32_t eMode);
    static void StopEmitterEvent(GameObjHandle* pHandle);

    static void StartFXEnableMotionTrail(const ParamDescBlocks::FXMotionTrailArgs* args);
    static void ActivateFXEmitterOnObject(const ParamDescBlocks::FXActivateFXEmitterOnObjectArgs* args);

    static bool GetGroundBeneath(GameObjHandle hObj, GetObjParams* query, BUVector3* pOut, float fDist);
    static bool GetGroundBeneath(const BUVector3* pFrom, BUVector3* pOut, float fDist);

    static bool UseVector(BUVector3& dst, const BUVector3* src);

    // The bone a request uses on an object: 0 for 0, 255 or an index not below the bone count.
    static uint32_t ClampBone(GameObjHandle obj, GetObjParams* query, uint32_t bone);

    static GameObjHandle mshAudioManager;
    static ResourceHandle mshDefaultRPC;
};
