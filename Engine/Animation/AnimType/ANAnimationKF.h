// ANAnimationKF: the slot that plays a key-frame animation: a cursor into its key stream, the
// per-bone key stores, morph keys, bounding-sphere keys, root motion and camera channels.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Animation/AnimType/ANAnimSlot.h"
#include "Engine/Animation/Jobs/ANJobsKF.h"

class RZHAnim;
class RZAnimMap;
class ANCutSceneObject;

// The read position in the key stream. A cutscene play reads the cutscene's streamed blocks of
// its object (one per animated chunk, the end pose once skipped) instead of the animation's own
// key buffers; a held block (first-frame queries) stands for buffer 0 alone.
struct ANAnimKFData {
    uint32_t uiOffset = 0;
    uint32_t uiSize = 0;
    uint32_t uiIndex = 0;
    uint32_t uiCount = 0;
    const ANCutSceneObject* pCutscene = nullptr;
    const uint8_t* pHeldBlock = nullptr;
    uint32_t uiHeldSize = 0;
    // Restarts at the first buffer; false when there is no key data (a cutscene's stream counts
    // as key data even before its first block arrives).
    bool Init(const RZHAnim* anim);
    // The same for a handler: from a cutscene, the handler's cutscene object supplies the blocks.
    bool Init(ANAnimationHandler& handler, const RZHAnim* anim, bool fromCutscene);
    void Skip(uint32_t size, uint32_t count) {
        uiSize = size;
        uiIndex = count;
        uiOffset = 0;
    }
    // Buffer `index`'s bytes (null when absent or not loaded yet) and the number of buffers.
    const uint8_t* Block(const RZHAnim* anim, uint32_t index, uint32_t& size) const;
    uint32_t BlockCount(const RZHAnim* anim) const;
};

// Camera channels of a camera animation (0 field of view, 1-6 further values).
class ANCamera {
public:
    void Initialize(uint16_t animFlags) { uiFlags = (animFlags >> 3) & 7; }
    void Terminate() { uiFlags = 0; }
    static float UpdateChannel(float t, const ANCameraKFParams& p);
    // Takes the channels the job read; sends message 136 when the owner has logic.
    void JobReadKFTerminate(ANAnimationHandler& handler, const ANJobReadKF_OUT& out);
    uint32_t uiFlags = 0;
    ANCameraKFParams aChannels[7];
};

class ANAnimationKF : public ANAnimSlot {
public:
    ANAnimationKF() : ANAnimSlot(kAnimType_KF) {}
    ~ANAnimationKF() override;

    // Plays info.pAnim (a key-frame animation; the slot takes over its reference).
    void Play(ANAnimationHandler& handler, AnimPlayInfo& info) override;
    void Stop(ANAnimationHandler& handler) override;
    float GetDuration() const override;
    int UpdateBSphere(ANAnimationHandler& handler, BUSphere& sphere) override;
    float SetTimeApply(ANAnimationHandler& handler, ANAnimBuffer* buffer) override;

    // Advances by dt (speed applied) and samples into buffer. Answers the new time.
    float Update(ANAnimationHandler& handler, float dt, ANAnimBuffer& buffer);
    // Plays anim from time 0 at speed 1 without a play request: its key data is the caller's
    // to hold (tools, benchmarks); the slot takes a reference on the resource only.
    void PlayHeldData(ANAnimationHandler& handler, RZHAnim* anim);
    // Samples from time t0 to t1 into buffer: reads the blocks whose time has come, evaluates
    // the stores at t1, sends the events of (t0, t1], root motion and camera channels.
    int CreateJobs(ANAnimationHandler& handler, float t0, float t1, ANAnimBuffer& buffer);
    void InitializeKFData(ANAnimationHandler& handler);
    void SetKFTime(ANAnimationHandler& handler, float newTime, float oldTime);
    // One animation at one time into buffer, outside any tree; 0 when the handle names no
    // key-frame animation.
    static int FillBuffer(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim, float time);
    void MoveByAnimInit(ANAnimationHandler& handler);
    // After a key-frame read: the camera channels it found.
    void JobReadKFTerminate(ANAnimationHandler& handler, const ANJobReadKF_OUT& out) { mCamera.JobReadKFTerminate(handler, out); }
    // Root motion from t0 to t1 of the move bone in buffer, added to the handler's.
    void JobMoveByAnim(ANAnimationHandler& handler, float t0, float t1, ANAnimBuffer* buffer);
    // Axis times angular speed of a rotation q over dt.
    static BUVector3 MoveByAnimGetAngularVelocity(const BUQuaternion& q, float dt);
    void ResetBonesValues();
    // A cutscene play skipped: the cursor moves past the streamed blocks to the end pose.
    void CutsceneSkip();
    // One animation's pose at time 0 from a held key block (a cutscene's first chunk), outside
    // any tree; 0 when nothing was read.
    static int FillBufferFromBlock(ANAnimationHandler& handler, ANAnimBuffer& buffer, RZHAnim* anim,
                                   const uint8_t* block, uint32_t size);

    RZHAnim* GetAnim() const;
    bool IsDamaged() const { return mbDamaged; }
    const ANCamera& GetCamera() const { return mCamera; }
    const ANMoveByAnimState* GetMoveState() const { return mbHasMove ? &mMove : nullptr; }
    const ANAnimKFData& GetCursor() const { return mCursor; }
    const std::vector<ANBoneKF>& GetBoneKeys() const { return mBones; }

    const RZAnimMap* pBoneMap = nullptr;
    const RZAnimMap* pMorphMap = nullptr;

private:
    ANAnimKFData mCursor;
    std::vector<ANBoneKF> mBones;
    std::vector<ANMorphKF> mMorphs;
    ANSphereKF mSphere;
    ANCamera mCamera;
    ANMoveByAnimState mMove;
    bool mbHasMove = false;
    bool mbDamaged = false;
    bool mbAcquired = false;  // the slot acquired the key data (released with it)
};
