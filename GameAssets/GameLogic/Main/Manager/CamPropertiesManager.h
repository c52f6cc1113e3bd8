// The single level object through which game code overrides a camera lens's field of view and
// near and far clipping: up to five lens-property tables (one per lens), made on first use with
// the level's defaults, fed by posted requests and clears, faded every frame after the physics
// step in real frame time, dropped when their camera dies. Main thread. Log channel postfx.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Common/Camera/CamProperties.h"

class CamPropertiesManager : public BaseLogic {
public:
    static constexpr uint32_t kLensCount = 5;
    // The level's main camera, whose table is made at Init.
    static constexpr uint32_t kMainCameraCRC = 0xDB9894FBu;
    static constexpr uint32_t kCameraType = 261;
    enum State_e : uint32_t { kState_Idle = 0, kState_Active = 1 };

    // Message payloads (the property requests as they travel).
    struct SetMsg {
        uint8_t ucProperty;  // CamProperties_e
        uint8_t aucPad[3];
        uint32_t uiPriority;
        GameObjHandle hLens;
    };
    struct SetDataMsg {
        float fFadeIn;
        float fFadeOut;
        float fValue;
        float fFadeSpeed;   // sent as 0: the table computes it
        float fTimeToLive;  // FLT_MAX: unlimited
        SetMsg set;
    };
    struct GetMsg {
        SetMsg set;
        float fValue;  // out
    };
    struct RestoreMsg {
        GameObjHandle hLens;
        float fTime;
    };

    explicit CamPropertiesManager(void* paramData);
    ~CamPropertiesManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // Posts kMsg_SetCamProperty to the manager (nothing while there is none).
    static void SetPropertyValue(GameObjHandle lens, CamProperties_e property, float value, uint32_t priority,
                                 float fadeIn, float fadeOut, float timeToLive);
    // Posts kMsg_ClearCamProperty: the lens's request of that property at that priority goes.
    static void ClearPropertyValue(GameObjHandle lens, CamProperties_e property, uint32_t priority);
    // The table of a lens, made when missing; null for lens -1, a killed lens (whose table is
    // dropped) or when all five slots are taken.
    CamProperties* GetLenseProperties(GameObjHandle lens);
    // Drops the table of a lens; later tables move down one slot per call.
    void ClearLensManagement(GameObjHandle lens);
    void PostPhysicUpdateActive();
    // The slot of a lens's table, or -1.
    int32_t GetLensSlot(GameObjHandle lens) const;
    const CamProperties* GetSlot(uint32_t slot) const { return slot < kLensCount ? mapLenses[slot] : nullptr; }

    static GameObjHandle smhMyHandle;

private:
    void UpdateActive(float dt);

    CamProperties* mapLenses[kLensCount];
    float mfDefaultFov;  // radians
    float mfDefaultNear;
    float mfDefaultFar;
};
