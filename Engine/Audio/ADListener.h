// The two listeners of the audio manager and the per-cue list of propagation nodes a sound
// sees, used to place cues in space.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"

class ADOcclusionMap;

// Speaker channels in order: front left, front right, centre, rear left, rear right, side
// left, side right.
constexpr uint32_t kADSpeakerCount = 7;

struct ADListener {
    ADListener() {
        mMatrix.SetIdentity();
        mInverse.SetIdentity();
    }
    uint32_t hObject = 0xFFFFFFFFu;  // listening object, -1 none
    BUMatrix mMatrix;                // world matrix; its translation row is the position
    BUMatrix mInverse;
    float fMoved = 0.0f;  // distance moved at the last matrix change, 0 when unchanged
    BUVector3 vPreviousPos{0.0f, 0.0f, 0.0f};
    BUVector3 vVelocity{0.0f, 0.0f, 0.0f};
    BUVector3 avSpeakers[kADSpeakerCount] = {};  // speaker directions in world space
    float fVolume = 1.0f;
    // A placement given directly (tools, tests) instead of the object's.
    BUMatrix mPending;
    BUVector3 vPendingVelocity{0.0f, 0.0f, 0.0f};
    bool bPending = false;
    BUVector3 GetPosition() const { return mMatrix.GetPosition(); }
};

// A propagation node a cue sees: the map's index in the manager's list and the node.
struct ADVisiblePropagationNodes {
    uint32_t uiMap = 0;
    uint32_t uiNode = 0;
};

struct ADVisibleNodes {
    std::vector<ADVisiblePropagationNodes> aNodes;
    uint32_t uiListener = 0;
};
