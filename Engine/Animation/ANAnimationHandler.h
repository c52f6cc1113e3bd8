// ANAnimationHandler: what the key-frame slots and pose buffers need of an object's animation
// state: its skeleton, its geometry (morph targets), where events and camera channels go, and
// the root-motion accumulators. The blend-tree owner builds on it.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUVector3.h"

class RZHierarchy;
class RZGeometry;
class MMWorkBuffer;
class BUMatrix;
class ANAnimBuffer;

// Payload of message 6 (animation event).
struct AnimEvent_MsgData {
    uint32_t hAnim;      // ResourceHandle of the animation
    uint32_t uiEventId;
    uint32_t uiZero;
    uint32_t uiData;     // first word of the event's data
    float fTime;         // the update's current time
};

// Payload of message 136 (camera channels of a camera animation).
struct CameraAnimUpdate_MsgData {
    uint32_t uiFlags;
    float fFov;
    float afChannels[6];
};

enum : uint32_t { kAnimMsg_Event = 6, kAnimMsg_CameraUpdate = 136 };

class ANAnimationHandler {
public:
    // Receives the messages a handler's slots send to the owner's logic (null: no logic).
    using MessageFn = void (*)(void* user, uint32_t message, const void* data, uint32_t size);

    RZHierarchy* pSkeleton = nullptr;
    RZGeometry* pGeometry = nullptr;
    MessageFn pfnMessage = nullptr;
    void* pMessageUser = nullptr;
    bool bCutsceneSkipped = false;
    // Root motion accumulated this update.
    BUVector3 vMoveDisplacement{0, 0, 0};
    BUQuaternion qMoveRotation{0, 0, 0, 1};
    // Scratch stack for temporary buffers; null: the calling thread's.
    MMWorkBuffer* pWork = nullptr;
    // The bone frames' current local matrices, one per skeleton bone; null: the bind pose.
    const BUMatrix* pBoneLocal = nullptr;
    // The owner's local matrix (relative to its parent when it hangs from another object);
    // null: identity.
    const BUMatrix* pOwnerLocal = nullptr;
    // World matrix of the frame (another object's bone or the parent object) the owner hangs
    // from; null when it hangs from nothing.
    const BUMatrix* pParentWorld = nullptr;
    // The active tree's pose buffer (what a matrix request without buffer reads).
    const ANAnimBuffer* pActiveBuffer = nullptr;

    uint32_t GetBoneCount() const;
    uint32_t GetMorphCount() const;
    bool HasLogic() const { return pfnMessage != nullptr; }
    void SendMessage(uint32_t message, const void* data, uint32_t size) const {
        if (pfnMessage) pfnMessage(pMessageUser, message, data, size);
    }
    // Adds a root-motion step: displacement summed, rotation composed.
    void MoveByAnimAddDisplacement(const BUVector3& d, const BUQuaternion& r);
    void MoveByAnimReset() {
        vMoveDisplacement = BUVector3(0, 0, 0);
        qMoveRotation = BUQuaternion(0, 0, 0, 1);
    }
    MMWorkBuffer* GetWorkBuffer() const;
};
