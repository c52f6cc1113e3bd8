// A portal effect with several looks (types). Opening with a type attaches that type's portal
// model, light, extra object and effects to the portal bone and plays opening material
// animations that then loop; while the hero is within the near radius (tested every 0.5 s) a
// near object shows and a sound plays. Closing plays the closing effects and animations; a
// level respawn closes at once and reopens a portal that started open. Log channel `paradox`.
// Main thread.
#pragma once

#include <cstdint>

#include "BaseUtils/Math/BUVector3.h"
#include "GameAssets/GameLogic/Main/Util/FXUtil.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class FXPortal : public BaseLogic {
public:
    static constexpr uint32_t kOffTypes = 0x0C;
    static constexpr uint32_t kOffPortalBone = 0x10;
    static constexpr uint32_t kOffSpline = 0x14;
    static constexpr uint32_t kOffNearRadius = 0x18;
    static constexpr uint32_t kOffSoundObject = 0x1C;
    static constexpr uint32_t kBlockSize = 0x20;
    // A type element, from the element's start.
    static constexpr uint32_t kElModel = 0x0C;
    static constexpr uint32_t kElModelMaterial = 0x10;
    static constexpr uint32_t kElModelOpen = 0x14;
    static constexpr uint32_t kElModelLoop = 0x18;
    static constexpr uint32_t kElModelClose = 0x1C;
    static constexpr uint32_t kElOwnMaterial = 0x20;
    static constexpr uint32_t kElOwnOpen = 0x24;
    static constexpr uint32_t kElOwnLoop = 0x28;
    static constexpr uint32_t kElOwnClose = 0x2C;
    static constexpr uint32_t kElEffect1 = 0x30;
    static constexpr uint32_t kElEffect3 = 0x34;
    static constexpr uint32_t kElEffect2 = 0x38;
    static constexpr uint32_t kElExtra = 0x3C;
    static constexpr uint32_t kElSecondOpen = 0x40;
    static constexpr uint32_t kElSecondClose = 0x44;
    static constexpr uint32_t kElSecondMaterial = 0x48;
    static constexpr uint32_t kElCloseEmitter = 0x4C;
    static constexpr uint32_t kElOpenEmitter = 0x50;
    static constexpr uint32_t kElNearObject = 0x54;
    static constexpr uint32_t kElNearSound = 0x58;
    static constexpr uint32_t kElLight = 0x5C;
    static constexpr uint32_t kElLightBone = 0x60;
    static constexpr uint32_t kElementSize = 0x64;

    enum Flag_e : uint32_t {
        kFlag_Open = 1u << 1,
        kFlag_StartedOpen = 1u << 2,
        kFlag_CloseAtOnce = 1u << 3,
        kFlag_HeroNear = 1u << 4,
        kFlag_LightSuppressed = 1u << 5,
    };
    static constexpr uint32_t kState_Active = 0;
    static constexpr uint32_t kNoState = 0xFFFF;
    static constexpr float kNearTestPeriod = 0.5f;
    static constexpr uint32_t kGroupMask = 0x2000;
    static constexpr uint32_t kIntroPauseBit = 4;

    explicit FXPortal(void* paramData);
    ~FXPortal() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void Reset();
    void Activate();
    void Deactivate();
    void HacktivateLight(bool on);
    static void DisableFrontscreenIntroPause(GameObjHandle object);

    uint32_t Flags() const { return muiFlags; }
    uint32_t OpenType() const { return muiOpenType; }
    GameObjHandle Model() const { return mhModel; }
    GameObjHandle Light() const { return mhLight; }
    GameObjHandle NearObject() const { return mhNear; }

private:
    void UpdateActive(float dt);
    void NearTest();
    // The byte offset of type `type`'s element in the block, 0 when there is none.
    uint32_t Element(uint32_t type) const;
    uint32_t Field(uint32_t element, uint32_t offset) const;
    // A copy of the object named `crc` attached at `bone` of the portal, activated and sent
    // kMsg_Activate; -1 when there is no such object.
    GameObjHandle AttachCopy(uint32_t crc, uint32_t bone) const;
    void CreateLight(uint32_t element);
    GameObjHandle StartEffect(uint32_t crc) const;
    // Plays material `materialCRC`'s animation `animCRC` on `object` (-1: none played); the
    // animation handle, -1 when there is none.
    uint32_t PlayMaterialAnim(GameObjHandle object, uint32_t materialCRC, uint32_t animCRC, uint32_t flags) const;
    void StopSound(uint32_t mode);
    GameObjHandle SelfHandle() const;
    void PostSelf(uint32_t message);

    AudioHandle mhSound;
    GameObjHandle mhModel;
    GameObjHandle mhExtra;
    GameObjHandle mhLight;
    GameObjHandle mhNear;
    GameObjHandle mahEffects[3];
    GameObjHandle mhSoundObject;
    uint32_t mhModelAnim;
    uint32_t mhOwnAnim;
    uint32_t muiPortalBone;
    BUVector3 mvPosition;
    float mfNearRadius2;
    float mfTimer;
    uint32_t muiOpenType;
    uint32_t muiClosingType;
    uint32_t muiFlags;
};
