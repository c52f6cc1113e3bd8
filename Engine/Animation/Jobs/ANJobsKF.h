// Key-frame sampling: reading key blocks of a key stream into per-bone key stores, evaluating
// them into a pose buffer, root motion and animation events.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Resources/RZHierarchy.h"  // CMTransforms

class ANAnimBuffer;
class ANAnimationHandler;
class ANAnimationKF;
class RZHAnim;

// The key store of one animated bone: current and next key of each channel with their times.
struct ANBoneKF {
    enum : uint32_t { kKeyed = 1, kPosNext = 2, kScaleNext = 4, kRotNext = 8 };
    BUVector3 vPos, vPosNext;
    float fPosStart, fPosEnd;
    BUQuaternion qRot, qRotNext;
    float fRotStart, fRotEnd;
    BUVector3 vScale, vScaleNext;
    float fScaleStart, fScaleEnd;
    uint32_t uiFlags;
    void Reset();
};

// One morph key slot: start and end weight and times; flags 3 for keys read from the stream.
struct ANMorphKF {
    float fStart = 0, fEnd = 0, fStartTime = 0, fEndTime = 1;
    uint32_t uiFlags = 0;
};

// A camera channel: values at the start and the end and their times.
struct ANCameraKFParams {
    float fStart = 0, fEnd = 0, fStartTime = 0, fEndTime = 0;
};

// Bounding-sphere keys of a key-frame slot.
struct ANSphereKF {
    float afNow[4] = {0, 0, 0, 1};
    float afNext[4] = {0, 0, 0, 1};
    float fTime = 0, fNextTime = 1;
    uint32_t uiFlags = 0;  // 1 present, 2 interpolate
    void Reset() { *this = ANSphereKF{}; }
};

struct ANJobReadKF_IN {
    float fTargetTime = 0;
    float fPeriod = 1.0f / 30.0f;
    uint32_t uiSize = 0;             // bytes of the buffer from uiOffset on
    const uint8_t* pBase = nullptr;  // the key buffer
    uint32_t uiOffset = 0;           // read position within it
};

// Results of a read.
enum ANReadKFResult_e : uint32_t {
    kReadKF_Waiting = 0,   // stopped at a block whose time has not come
    kReadKF_End = 3,       // reached the end marker or the end of the buffer
    kReadKF_Damaged = 4    // a block does not fit its buffer or names impossible counts
};

struct ANJobReadKF_OUT {
    enum : uint32_t { kOut_Requested = 0x100, kOut_Done = 0x400 };
    float fTime = 0;
    uint32_t uiFlags = 0;             // camera channel bits (0x40, 0x1, 0x4, 0x8, 0x20), 0x100, 0x400
    uint32_t uiBoneCount = 0;         // animated bones with a key store
    uint32_t uiMorphCount = 0;        // morph key slots
    ANCameraKFParams aCamera[7];
    ANSphereKF* pSphere = nullptr;
    ANBoneKF* pBones = nullptr;
    ANMorphKF* pMorphs = nullptr;
    const uint8_t* pBoneMap = nullptr;   // per animated bone: skeleton bone (255 none)
    const uint8_t* pMorphMap = nullptr;  // per morph key slot: destination morph (255 none)
    ANAnimBuffer* pDest = nullptr;
    ANAnimationKF* pSlot = nullptr;      // the slot the camera channels go back to
    ANAnimationHandler* pHandler = nullptr;
    uint32_t uiOffset = 0;               // read position reached
    uint32_t uiResult = kReadKF_Waiting;
    uint32_t uiBlocksRead = 0;
};

class ANJobsKF {
public:
    // Reads blocks (when in is given) then evaluates the stores into the destination.
    static void JobReadKF(const ANJobReadKF_IN* in, ANJobReadKF_OUT& out);
    // Reads blocks whose time is not after the target; answers the result and sets out.uiOffset.
    static uint32_t ReadBlocks(const ANJobReadKF_IN& in, ANJobReadKF_OUT& out);
    static void JobUpdateBuf(ANJobReadKF_OUT& out);
    static int JobUpdateBufBone(float t, const ANBoneKF& bone, CMTransforms& out);
    static float Interpolate(float t, float t0, float t1, float a, float b) {
        return (t1 - t0 <= 0.0f || t >= t1) ? b : a + (b - a) * (t - t0) / (t1 - t0);
    }
    static float LinearInterpolation(float a, float b, float c) { return (a - b) / c; }
    // The events of (t0, t1] of anim sent to the handler's owner (ANJobSendMsg).
    static uint32_t JobSendMsg(ANAnimationHandler& handler, const RZHAnim& anim, float t0, float t1);
};

// Root motion of a key-frame slot.
struct ANMoveByAnimState {
    uint32_t uiMoveBone = 255;
    BUVector3 vPos{0, 0, 0}, vPrevPos{0, 0, 0};
    BUQuaternion qRot{0, 0, 0, 1}, qPrevRot{0, 0, 0, 1};
};

struct ANJobMoveByAnim {
    float fTime = 0, fPrevTime = 0, fWeight = 1;
    bool bExtractRotation = false;
    ANMoveByAnimState* pState = nullptr;
    // Results.
    BUVector3 vDisplacement{0, 0, 0};
    BUQuaternion qRotation{0, 0, 0, 1};
};

class ANJobsMoveByAnim {
public:
    static void JobMoveByAnim(ANJobMoveByAnim& job, const ANAnimBuffer* buffer);
};

// Sends message 6 for each event with t0 < time <= t1 (or time <= t1 when t0 <= 0); events
// flagged 1 are held back while the cutscene is skipped. Answers the number sent.
uint32_t ANJobSendMsg(ANAnimationHandler& handler, const RZHAnim& anim, float t0, float t1);
