// Records shared by the camera manager, the camera holder and the camera controllers, the
// bounded reader of their parameter blocks and the `camera` log's helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

namespace Enums {
// 0 to 23; 24 means any (unregistration) or none (results).
enum CameraPriority_e : uint32_t { kCameraPriority_Count = 24, kCameraPriority_None = 24 };
// 0 to 2; 3 means any or none.
enum CameraPriorityLayer_e : uint32_t { kCameraLayer_Count = 3, kCameraLayer_None = 3 };
enum CameraTransitionType_e : uint32_t {
    kCameraTransition_Negotiated = 0,
    kCameraTransition_Cut = 1,
    kCameraTransition_Linear = 2,
    kCameraTransition_Angular = 3,
};
enum CameraBlendType_e : uint32_t { kCameraBlend_Live = 0, kCameraBlend_Frozen = 1 };
// The camera a request to turn the hero's camera is for: 3, the camera of the hero's current
// state (the one its landings, zips and web throws turn).
enum CamContext_e : uint32_t { kCamContext_HeroState = 3 };
}  // namespace Enums

// A registration or unregistration request (36 bytes, copied by value when posted).
struct RegisterCamData {
    static constexpr uint32_t kSize = 36;
    uint32_t uiPriority;
    uint32_t uiLayer;
    GameObjHandle hCamera;
    uint32_t uiTypeIn;
    float fTimeIn;
    uint32_t uiTypeOut;
    float fTimeOut;
    uint32_t uiBlendIn;
    uint32_t uiBlendOut;

    RegisterCamData()
        : uiPriority(Enums::kCameraPriority_None), uiLayer(Enums::kCameraLayer_None), hCamera(kInvalidGameObjHandle),
          uiTypeIn(0), fTimeIn(0.0f), uiTypeOut(0), fTimeOut(0.0f), uiBlendIn(0), uiBlendOut(0) {}
    void Set(GameObjHandle camera, uint32_t priority, uint32_t layer, uint32_t typeIn, float timeIn, uint32_t typeOut,
             float timeOut, uint32_t blendIn, uint32_t blendOut) {
        hCamera = camera, uiPriority = priority, uiLayer = layer, uiTypeIn = typeIn, fTimeIn = timeIn;
        uiTypeOut = typeOut, fTimeOut = timeOut, uiBlendIn = blendIn, uiBlendOut = blendOut;
    }
};
static_assert(sizeof(RegisterCamData) == RegisterCamData::kSize, "RegisterCamData is a 36-byte record");

// kMsg_RegisterDifferedCamera's payload: a request, then its delay, reset delay and kind.
struct RegisterDifferedCamData {
    RegisterCamData data;
    float fDelay;
    float fResetDelay;
    uint8_t ucKind;
};

struct CameraPriorityData {
    uint32_t uiPriority;
    uint32_t uiLayer;
};

// What the manager shares by pointer with its active controller.
struct CameraActivityData {
    GameObjHandle hManager;
    GameObjHandle hHolder;
    GameObjHandle hRenderCamera;
    GameObjHandle hFocusObject;
    float fHalfFov;
    float fNearClipping;
    float fAspectRatio;
    float fNearPlaneRadius;
    uint32_t uiPriority;
    uint32_t uiLayer;
    BXMatrix3* pViewOri;
    BXVector3* pViewPos;
};

// The running transition, owned by the manager, passed by pointer to the incoming controller.
struct CamTransition {
    GameObjHandle hSource;
    BXVector3 vSourcePos;
    BXMatrix3 SourceOri;
    BXVector3 vResultPos;
    BXMatrix3 ResultOri;
    float fCollisionRatio;
    uint32_t uiType;
    uint32_t uiBlend;
    float fTime;
};

// The payload of kMsg_CameraRelayAction: the action, then the result the receiver writes.
struct CameraRelayActionData {
    void* pAction;  // DoActionData*
    int32_t iResult;
};

// Runs `handler` (int32_t (DoActionData*)) on the action a kMsg_CameraRelayAction payload
// carries and writes its result after it.
template <class Handler>
void RunRelayedAction(void* data, Handler handler) {
    if (data == nullptr) return;
    CameraRelayActionData* relay = static_cast<CameraRelayActionData*>(data);
    relay->iResult = handler(relay->pAction);
}

namespace camparams {

// A logic object's parameter block read with bounds: the blob begins with its size word; fields
// lie at byte offsets from the blob's start. A read past the end answers the default; so does a
// float that is not a finite number (a vector with one such value answers the whole default) or
// a field outside the range its reader gives, told once per block and field in the "logic"
// channel with the class whose block it is (ParamCheck).
class Reader {
public:
    // className: the class whose block this is (null: the running object's).
    explicit Reader(const void* block, const char* className = nullptr);
    bool Valid() const { return mpData != nullptr; }
    uint32_t Size() const { return muiSize; }
    uint32_t U32(uint32_t offset, uint32_t fallback) const;
    float F32(uint32_t offset, float fallback) const;
    BXVector3 Vec(uint32_t offset, const BXVector3& fallback) const;
    // The same, with the field's allowed range (ends included).
    uint32_t U32In(uint32_t offset, uint32_t fallback, uint32_t low, uint32_t high) const;
    float F32In(uint32_t offset, float fallback, float low, float high) const;
    // The stored float as it is, for a reader that refuses a value that is not a number itself
    // (with its own line).
    float F32Raw(uint32_t offset, float fallback) const;
    // The element table of the GLArgBlockArray at `offset` (16-bit self-relative offset, 16-bit
    // count): the byte offset of element i inside the block, or 0 when the array or the element
    // (with `bytes` bytes from its start) does not fit.
    uint32_t ArrayElement(uint32_t offset, uint32_t index, uint32_t bytes, uint32_t* count) const;

private:
    const uint8_t* mpData;
    uint32_t muiSize;
    const char* mszClass;
};

}  // namespace camparams

namespace camview {

// out = the slerp from a to b by u; between two level orientations (side axes horizontal) the
// result is levelled again, as the turn about the slerp's tilted axis would roll the picture.
void SlerpLevel(BXMatrix3& out, const BXMatrix3& a, const BXMatrix3& b, float u);

}  // namespace camview

namespace camlog {

// The name of an object for the camera log: the name the process was told for its CRC, else
// "crc:XXXXXXXX"; "-" for no object.
struct Name {
    char szText[48];
    explicit Name(GameObjHandle h);
};
// Names the log uses for objects whose name CRC is `crc` (at most 96; tools and tests add their
// objects' names, the game its own).
void AddKnownName(const char* name);
// The frame number for the log lines.
uint32_t Frame();

}  // namespace camlog
