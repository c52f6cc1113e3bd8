// The cutscene manager: owns every cutscene instance, hands out their handles, runs them each
// frame and defers requests made during the animation pass to its end.
#pragma once

#include <cstdint>

#include "Platform/Os/Mutex.h"
#include "BaseUtils/Containers/BUHandle.h"
#include "Engine/Animation/ANAPIStack.h"
#include "Engine/Animation/ANCutScene.h"

struct ANOperationNode;

// Operation codes of the deferred requests.
enum : uint8_t {
    kANOp_CutscenePrepare = 18,
    kANOp_CutscenePlayPrepared = 19,
    kANOp_CutscenePlay = 20,
    kANOp_CutscenePause = 21,
    kANOp_CutsceneStop = 22,
    kANOp_CutsceneSkip = 23,
    kANOp_CutsceneSetSpeed = 24,
    kANOp_CutscenePauseAll = 25,
    kANOp_CutsceneStopAll = 26
};

// Constructed and destroyed by the engine manager on the main thread. Requests from any thread.
class ANCutsceneMgr {
public:
    static constexpr unsigned kStackOps = 32;
    static constexpr unsigned kStackBytes = 3072;

    ANCutsceneMgr();
    ~ANCutsceneMgr();
    ANCutsceneMgr(const ANCutsceneMgr&) = delete;
    ANCutsceneMgr& operator=(const ANCutsceneMgr&) = delete;

    CutsceneHandle Prepare(CutscenePlayParams* params);
    CutsceneHandle Play(CutscenePlayParams* params);
    int PlayPrepared(CutscenePlayPreparedParams* params);
    void Pause(CutsceneHandle handle, bool pause, uint32_t bits);
    void PauseAll(bool pause, uint32_t bits);
    void Stop(const CutsceneStopParams& params);
    void StopAll();
    void Skip(CutsceneSkipParams* params);
    void SetSpeed(CutsceneHandle handle, float speed);
    bool IsPrepared(CutsceneHandle handle);
    float GetTime(CutsceneHandle handle);
    float GetSpeed(CutsceneHandle handle);
    // Steps the cutscenes' sound tracks first, then the cutscenes. The sound tracks are stepped
    // here, at the start of the animation pass, not in the audio pass's cue step: the audio
    // module does not reach the animation module (animation builds on audio), and the tracks
    // feed their voices ahead of the same frame's mix either way.
    void Update(float dt);
    void PostUpdate();
    void UpdateSoundtracks(float dt);
    void RemoveCutscene(ANCutScene* cutscene);

    // The cutscene of a handle (null when stale); the caller holds the lock or runs on the
    // main thread outside the pass.
    ANCutScene* Find(CutsceneHandle handle) const { return mHandles.Get(handle); }
    // Locked access for the facade.
    bool TryEnterCS();
    void LeaveCS() { mLock.Unlock(); }
    uint32_t GetActiveCount() const { return muiActive; }
    uint32_t GetFinishingCount() const { return muiFinishing; }
    ANCutScene* GetFirstActive() const { return mpActive; }
    const ANAPIStack& GetStack() const { return mStack; }
    BUHandle<ANCutScene, 32>& Handles() { return mHandles; }

    // Replays a recorded request.
    static void APICallbackCutscene(ANOperationNode* node);

private:
    ANCutScene* TryCreate(CutscenePlayParams* params);
    // Whether a caller's record carries its type's tag and size; a wrong one is refused with a
    // line in the cutscene channel (records are read and copied by their type's size only).
    static bool RecordOk(const CutsceneParams& record, uint32_t tag, uint32_t size, const char* what);
    void OperationAdd(uint8_t op, CutsceneHandle handle, uint32_t value, float number, const void* record,
                      uint32_t recordSize, ANCutScene* cutscene);
    void Append(ANCutScene*& head, ANCutScene*& tail, uint32_t& count, ANCutScene* c);
    void Unlink(ANCutScene*& head, ANCutScene*& tail, uint32_t& count, ANCutScene* c);
    void Delete(ANCutScene* c);

    ANCutScene* mpActive = nullptr;
    ANCutScene* mpActiveTail = nullptr;
    uint32_t muiActive = 0;
    ANCutScene* mpFinishing = nullptr;
    ANCutScene* mpFinishingTail = nullptr;
    uint32_t muiFinishing = 0;
    platform::RecursiveMutex mLock;
    ANAPIStack mStack;
    BUHandle<ANCutScene, 32> mHandles;
};

// Static storage of the cutscene manager and its published pointer.
extern unsigned char guiCutsceneMgrBuf[];
extern ANCutsceneMgr* gpCutsceneMgrPtr;
