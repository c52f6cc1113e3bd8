// ANCutScene: one playing instance of a cutscene resource (clock, chunk window, objects, sound
// tracks, messages to its owner) and ANCutSceneObject, the driver of one object through its part.
#pragma once

#include <cstdint>

#include "BaseUtils/Containers/BUPool.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/Jobs/ANJobsKF.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Resources/RZCutScene.h"

class GOGameObj;
class ANCutScene;

using CutsceneHandle = uint32_t;
constexpr CutsceneHandle kInvalidCutsceneHandle = 0xFFFFFFFFu;

enum CutsceneStatus_e : int8_t {
    kCutsceneStatus_Stopping = 0,
    kCutsceneStatus_Done = 1,
    kCutsceneStatus_Preparing = 2,
    kCutsceneStatus_Prepared = 3,
    kCutsceneStatus_Playing = 4,
    kCutsceneStatus_Paused = 5,
    kCutsceneStatus_Skipped = 6
};

// Message identifiers sent to the owner's logic.
enum : uint32_t {
    kMsg_CutsceneEnd = 22,
    kMsg_CutsceneLoading = 57,
    kMsg_CutsceneLoaded = 58,
    kMsg_CutsceneAllLoaded = 80,
    kMsg_CutsceneObjStart = 116,
    kMsg_CutsceneObjStop = 117,
    kMsg_CutscenePrepared = 130,
    kMsg_CutsceneReleased = 143
};

// Parameter records (tag, size, fields) as the facade passes them.
struct CutsceneParams {
    uint32_t uiTag = 0;
    uint32_t uiSize = 0;
};
struct CutscenePlayParams : CutsceneParams {
    CutscenePlayParams() {
        uiTag = 0xE6F60000u;
        uiSize = 96;
    }
    ResourceHandle hResource = kInvalidResourceHandle;
    uint32_t uiPlayFlags = 0;  // bit 0: real-time clock synchronised with the sound tracks
    uint32_t uiUnused = 0;
    GameObjHandle hOwner = 0xFFFFFFFFu;
    CutsceneSoundtrackParams aTracks[4];
    uint32_t uiTrackCount = 0;
    uint32_t auiWords[5] = {0, 0, 0, 0, 0};
};
struct CutscenePlayPreparedParams : CutsceneParams {
    CutscenePlayPreparedParams() {
        uiTag = 0xE6F60001u;
        uiSize = 16;
    }
    CutsceneHandle hCutscene = kInvalidCutsceneHandle;
    uint32_t uiWord = 0;
};
struct CutsceneSkipParams : CutsceneParams {
    CutsceneSkipParams() {
        uiTag = 0xE6F60002u;
        uiSize = 16;
    }
    CutsceneHandle hCutscene = kInvalidCutsceneHandle;
    float fDelay = 0.0f;
};
struct CutsceneStopParams : CutsceneParams {
    CutsceneStopParams() {
        uiTag = 0xE6F60008u;
        uiSize = 16;
    }
    CutsceneHandle hCutscene = kInvalidCutsceneHandle;
    uint8_t ucCutSound = 0;
    uint8_t aucPad[3] = {0, 0, 0};
};
static_assert(sizeof(CutscenePlayParams) == 96, "play parameters are 96 bytes");
static_assert(sizeof(CutsceneSkipParams) == 16 && sizeof(CutsceneStopParams) == 16, "16-byte records");

// Payload of the data messages (57, 58, 80), the prepared message (130) and the end messages.
struct Cutscene_MsgData {
    uint32_t uiTag = 0xE6F60005u;
    uint32_t uiSize = 16;
    ResourceHandle hResource = kInvalidResourceHandle;
    CutsceneHandle hCutscene = kInvalidCutsceneHandle;
    uint32_t auiWords[2] = {0, 0};  // prepared: play-now; end: play flags, -1
};

struct CutSceneObjectStart_MsgData {
    uint32_t uiTag = 0xE6F60006u;
    uint32_t uiSize = 108;
    ResourceHandle hResource = kInvalidResourceHandle;
    CutsceneHandle hCutscene = kInvalidCutsceneHandle;
    GameObjHandle hObject = 0xFFFFFFFFu;
    uint32_t uiUnused = 0;
    uint32_t uiFlags = 0x20;
    float afPosition[3] = {0, 0, 0};
    float afRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    GameObjHandle hParent = 0xFFFFFFFFu;
    uint32_t uiParentBone = 255;
    float afDistances[2] = {3.4028235e38f, 3.4028235e38f};
    uint32_t uiPhysicsState = 4;
    float fClipDistance = 0.0f;
    float fPositionBlendTime = 0.0f;
    float fAnimBlendInTime = 0.0f;
};
static_assert(sizeof(CutSceneObjectStart_MsgData) == 108, "start message is 108 bytes");

struct CutSceneObjectStop_MsgData {
    uint32_t uiTag = 0xE6F60007u;
    uint32_t uiSize = 156;
    ResourceHandle hResource = kInvalidResourceHandle;
    CutsceneHandle hCutscene = kInvalidCutsceneHandle;
    GameObjHandle hObject = 0xFFFFFFFFu;
    uint32_t uiUnused = 0;
    uint32_t uiFlags = 0;
    float afEndPosition[3] = {0, 0, 0};
    float afEndRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float afSavedPosition[3] = {0, 0, 0};
    float afSavedRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    GameObjHandle hSavedParent = 0xFFFFFFFFu;
    uint32_t uiSavedParentBone = 255;
    float afDistances[2] = {3.4028235e38f, 3.4028235e38f};
    uint32_t uiPhysicsState = 4;
    float fClipDistance = 0.0f;
    float fPositionBlendTime = 0.0f;
    float fPoseBlendOutTime = 0.0f;
};
static_assert(sizeof(CutSceneObjectStop_MsgData) == 156, "stop message is 156 bytes");

// Drives one object through its part of the cutscene.
class ANAnimBuffer;

class ANCutSceneObject {
    BU_POOLED_CLASS(ANCutSceneObject, 16)

public:
    enum : uint8_t { kState_Waiting = 0, kState_Playing = 1, kState_Paused = 2, kState_BlendingOut = 3, kState_Finished = 4 };
    ANCutSceneObject() = default;
    ~ANCutSceneObject();
    static void StaticInit();

    // 0 when the record names no animation (no object is made).
    int Init(ANCutScene* cutscene, RZCutSceneObj* record, uint32_t index);
    void Update(float time);
    void PostUpdate(float time);
    void Play(float time);
    void Stop(float time);
    int Pause(bool pause);
    int Skip(RZCutScene* resource);
    // Finishes an object whose part never started (a skip): no message, state finished.
    void FinishUnstarted();
    void Terminate();
    int SetObject(GameObjHandle handle);
    void UpdatePosition();
    // The object's key-frame block in an animated chunk; its end pose while the cutscene is skipped.
    const uint8_t* AnimGetData(uint32_t& size, uint32_t animatedChunk) const;
    uint32_t AnimGetBufferCount() const;
    bool IsSkipped() const;
    float GetDeltaT() const;
    // The object's own time: the cutscene clock less the start of its part (0 before it).
    float GetLocalTime() const;
    // The length of the object's part: its end (within the cutscene) less its start.
    float GetPartDuration() const;
    ResourceHandle GetPlayingID() const;

    uint8_t GetState() const { return mucState; }
    GameObjHandle GetObjectHandle() const { return mhObject; }
    uint32_t GetIndex() const { return muiIndex; }
    const RZCutSceneObj* GetRecord() const { return mpRecord; }
    float GetOwnStep() const { return mfOwnStep; }
    // Placed by its key blocks (no animation handler), and the placement they gave last.
    bool IsPlacedByKeys() const { return mbPlacedByKeys; }
    const BUMatrix& GetKeyPlacement() const { return mKeyPlacement; }
    // Whether the object's placement follows its root bone while it plays (its handler hands
    // each pose's root bone to UpdateCutSceneObjectPos).
    bool PlacesOwner() const { return mucState == kState_Playing && mhObject != 0xFFFFFFFFu; }
    // The root bone's local matrix of this frame's pose becomes the object's placement (relative
    // to where the part placed it); root is then cleared to the identity, so the bones below keep
    // their place in the world. A degenerate matrix (axes of no length) is left alone.
    void UpdateCutSceneObjectPos(BUMatrix& root);
    // The saved pose while the pose blends out (state 3); null otherwise.
    const ANAnimBuffer* GetSavedPose() const { return mpSavedPose; }
    // The weight of the saved pose t of the way through the blend-out: 1 - (3 - 2t)t^2.
    static float PoseBlendOutWeight(float t);
    ANCutSceneObject* pNext = nullptr;

private:
    void SetStartPosition(const CutSceneObjectStart_MsgData& msg);
    void SetEndPosition(const CutSceneObjectStop_MsgData& msg);
    void StopAnimation(const CutSceneObjectStop_MsgData* msg, float time);
    // An object without an animation handler (a camera) is placed by the first bone track of
    // its key blocks, read here up to its own time.
    void PlaceFromKeys();
    GOGameObj* Obj() const;

    uint8_t mucState = kState_Waiting;
    uint32_t muiMarks = 0;
    ANCutScene* mpCutscene = nullptr;
    GameObjHandle mhObject = 0xFFFFFFFFu;
    RZCutSceneObj* mpRecord = nullptr;
    uint32_t muiIndex = 0;
    BUMatrix mBlendStart{};
    BUMatrix mBlendTarget{};
    float mfPosBlendTime = 0.0f;
    float mfPosBlendElapsed = 0.0f;
    float mfPoseOutTime = 0.0f;
    float mfPoseOutElapsed = 0.0f;
    BUMatrix mSaved{};
    GameObjHandle mhSavedParent = 0xFFFFFFFFu;
    uint32_t muiSavedParentBone = 255;
    float mafSavedDistances[2] = {3.4028235e38f, 3.4028235e38f};
    uint8_t mucSavedPhysics = 4;
    float mfSavedClip = 0.0f;
    float mfOwnStep = 0.0f;
    bool mbPlacedByKeys = false;
    uint32_t muiKeyBlock = 0;
    uint32_t muiKeyOffset = 0;
    ANBoneKF mRootKeys{};
    BUMatrix mKeyPlacement{};
    BUMatrix mPlacement{};           // where the part placed the object (its root bone's origin)
    ANAnimBuffer* mpSavedPose = nullptr;
    int32_t miLoggedSecond = -1;
    void ReleaseSavedPose();
    void LogFollow(float time);
};

class ANCutScene {
    BU_POOLED_CLASS(ANCutScene, 16)

public:
    enum : uint32_t {
        kFlag_AllLoadedSent = 0x002,
        kFlag_DataMissing = 0x004,
        kFlag_MissingReported = 0x008,
        kFlag_TrackDry = 0x020,
        kFlag_CutSound = 0x040,
        kFlag_DataReleased = 0x080,
        kFlag_StopComplete = 0x100
    };
    static constexpr float kWindow = 2.5f;

    ANCutScene() = default;
    ~ANCutScene();
    static void StaticInit();

    // Takes the resource, builds its tracks, requests the first window. False when the
    // resource is not a cutscene with objects.
    bool Prepare(CutscenePlayParams* params, CutsceneHandle handle);
    int Play(CutscenePlayParams* params, CutsceneHandle handle);
    int PlayPrepared(CutscenePlayPreparedParams* params);
    void Update(float dt);
    void PostUpdate();
    void UpdateSoundtracks(float dt);
    void Stop(const CutsceneStopParams& params);
    void Pause(bool pause, uint32_t bits);
    void SetSkip(CutsceneSkipParams* params);
    int SendMessage(void* payload, uint32_t size, uint32_t id);
    static int GetBoneFirstFramePosition(GOGameObj* object, RZCutScene* resource, uint32_t bone, BUVector3* x,
                                         BUVector3* y, BUVector3* z, BUVector3* position);

    CutsceneStatus_e GetStatus() const { return mStatus; }
    float GetTime() const { return mfTime; }
    float GetTimeStep() const { return mfStep; }
    float GetCarry() const { return mfCarry; }
    float GetSpeed() const { return mfSpeed; }
    void SetSpeed(float s) { mfSpeed = s; }
    float GetSoundClock() const { return mfSoundClock; }
    uint32_t GetStatusFlags() const { return muiFlags; }
    uint32_t GetPauseMask() const { return muiPauseMask; }
    CutsceneHandle GetHandle() const { return mhHandle; }
    RZCutScene* GetResource() const { return mpResource; }
    ResourceHandle GetResourceHandle() const { return mhResource; }
    GameObjHandle GetOwner() const { return mhOwner; }
    int32_t GetCurrentChunk() const { return miCurrent; }
    int32_t GetFirstRequested() const { return miFirst; }
    int32_t GetRequestedCount() const { return miCount; }
    bool IsRequested(uint32_t chunk) const { return mpRequested && mpResource && chunk < mpResource->GetChunkCount() && mpRequested[chunk]; }
    ANCutSceneObject* GetFirstObject() const { return mpObjects; }
    uint32_t GetObjectCount() const;

    // Delivery of messages to the owner (replaceable by tests): post true for posted messages.
    static int (*spfnDeliver)(GameObjHandle owner, uint32_t id, void* payload, uint32_t size, bool post);
    // Owner and object resolution (replaceable by tests): the handle when usable, else -1.
    static GameObjHandle (*spfnResolveOwner)(GameObjHandle handle);
    static GameObjHandle (*spfnResolveObject)(GameObjHandle handle);
    // Whether the resource's discardable data counts as loaded (replaceable by tests).
    static bool (*spfnDataLoaded)(RZCutScene* resource);
    // Acquires (true) or releases the resource's streamed data (replaceable by tests).
    static void (*spfnDataRequest)(RZCutScene* resource, bool acquire);

    ANCutScene* pNext = nullptr;
    ANCutScene* pPrev = nullptr;

private:
    void UpdatePrepare();
    void UpdateStreaming();
    int32_t UpdateChunkLoad(float time, int32_t from);
    void Request(uint32_t chunk);
    void Release(uint32_t chunk);
    void UpdateStopping();
    void DoSkip();
    bool DataLoaded() const;
    bool ChunkLoaded(int32_t chunk) const;

    float mfCarry = 0.0f;
    float mfTime = 0.0f;
    float mfStep = 0.0f;
    float mfSpeed = 1.0f;
    float mfSkipTimer = 0.0f;
    float mfSkipDelay = 0.0f;
    CutsceneStatus_e mStatus = kCutsceneStatus_Done;
    uint32_t muiPlayFlags = 0;
    uint32_t muiFlags = 0;
    CutsceneHandle mhHandle = kInvalidCutsceneHandle;
    ANCutSceneObject* mpObjects = nullptr;
    GameObjHandle mhOwner = 0xFFFFFFFFu;
    RZCutScene* mpResource = nullptr;
    ResourceHandle mhResource = kInvalidResourceHandle;
    uint8_t* mpRequested = nullptr;
    int32_t miCurrent = -1;
    int32_t miFirst = -1;
    int32_t miCount = 0;
    float mfSoundClock = 0.0f;
    uint32_t muiPauseMask = 0;
    bool mbWindowStarted = false;
};
