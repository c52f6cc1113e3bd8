// The camera holder: the animated 3D object that carries the render camera of one universe on
// its camera bone. The camera manager places it at the view every frame; animations on its tree
// move the picture (the idle animation, camera animation cues, screen shakes). It also keeps the
// audio listener just in front of the lens and tells the camera-properties manager when the
// camera comes and goes. CameraHolderVK3380 binds it to a universe (listener index, player data,
// listener volume). Main thread.
#pragma once

#include <cstdint>

#include "Engine/Animation/Utils/ANAnimParams.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Helper/PositionHelper.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

struct AnimCueEnd_MsgData;

class CameraHolder : public BaseObject {
public:
    static constexpr uint32_t kShakeTypeCount = 14;
    static constexpr uint32_t kIdleNode = 0xB4EC2BAEu;
    static constexpr uint32_t kShakeNode = 0x34D2FBC2u;
    static constexpr uint32_t kShakeBlender = 0xECCFF491u;
    static constexpr uint32_t kCameraBone = 0xC2B2E5BFu;
    static constexpr uint32_t kStateActive = 0;
    static constexpr float kDefaultListenerDistance = 0.01f;

    // kMsg_CameraShake's payload (16 bytes).
    struct ShakeData {
        uint32_t uiType;
        uint32_t uiMode;
        float fDuration;
        int32_t iPriority;
    };
    struct ShakeScale {
        PositionHelper Source;
        PositionHelper Target;
        uint32_t uiFarType;
        uint32_t uiNearType;
        float fFarDistance;
        float fNearDistance;
        float fRefreshInterval;
        float fRefreshTimer;
    };
    // kMsg_CameraShakeByDistance's payload.
    struct ShakeScaleData {
        ShakeData Shake;
        ShakeScale Scale;
        void Reset();
    };
    struct ShakeAnims {
        uint32_t hAnimation;
        uint32_t hAlternative;
    };

    explicit CameraHolder(void* paramData);
    ~CameraHolder() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Virtual operations in slot order.
    virtual int32_t HandleAction(DoActionData* data);
    virtual void EnterActive();
    virtual void UpdateActive(float dt);
    virtual void ExitActive();
    virtual void Reset();
    virtual void SetListener(GameObjHandle listener);

    void HandleCameraShake(ShakeData* shake);
    static uint32_t ComputeShakeByDistance(const ShakeScale& scale);
    void UpdateShake(float dt);
    void UpdateListener();
    void ListenerParentToObj(GameObjHandle object, uint32_t bone);

    // Read access for tests and tools.
    const ShakeScaleData& GetCurrentShake() const { return mCurrentShake; }
    const BXVector3& GetPointOfInterest() const { return mvPointOfInterest; }
    GameObjHandle GetRenderCamera() const { return mhRenderCamera; }
    GameObjHandle GetListenerObject() const { return mhListener; }
    float GetListenerDistance() const { return mfListenerDistance; }
    const ShakeAnims& GetShakeAnims(uint32_t type) const { return maShakeAnims[type < kShakeTypeCount ? type : 0]; }

protected:
    void PlayOnNode(uint32_t node, uint32_t animation, uint32_t flags, uint8_t transKind, float transTime);
    void HandleCueEnd(AnimCueEnd_MsgData* end);
    void EnterActiveState(uint32_t);
    void UpdateActiveState(float dt);
    void ExitActiveState(uint32_t);

    GameObjHandle mhSelf;
    uint32_t muiCueNode;
    GameObjHandle mhListener;
    GameObjHandle mhRenderCamera;
    BXVector3 mvPointOfInterest;
    float mfListenerDistance;
    ShakeAnims maShakeAnims[kShakeTypeCount];
    uint32_t muiIdleAnimation;
    uint32_t muiCueId;
    GameObjHandle mhCueListener;
    uint32_t muiCueHandle;
    ShakeScaleData mCurrentShake;
    uint8_t mucListenerAttached;
};

class CameraHolderVK3380 : public CameraHolder {
public:
    explicit CameraHolderVK3380(void* paramData);
    ~CameraHolderVK3380() override;
    void Init() override;
    void EnterActive() override;
    void ExitActive() override;
    void Reset() override;
    void SetListener(GameObjHandle listener) override;
    uint32_t GetUniverseIndex() const { return muiUniverseIndex; }

private:
    uint32_t muiUniverseIndex;
};
