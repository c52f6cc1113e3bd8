// The special attack's display: a HUD element on a 3D object whose material shows the attack
// available or not. Its layer (0xF0000006) is faded out from Init on; a cooldown's start fades it
// in and holds it 5 s, counted once the attack is available again, after which the layer fades
// out. Init arguments: 12 the HUD element id, 16 the material index, 20 and 24 the name CRCs of
// the available and unavailable material animations. Main thread.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"

class HUDSpecialAttack : public BaseHUDElement {
public:
    static constexpr uint32_t kWindowCRC = 0x6EF56C32u;
    static constexpr uint32_t kLayer = 0xF0000006u;
    static constexpr uint32_t kGroupBit = 0x2000;
    static constexpr float kHoldTime = 5.0f;
    static constexpr uint32_t kFadeOutPriority = 10;
    static constexpr uint32_t kFadeInPriority = 20;
    static constexpr uint32_t kNoHandle = 0xFFFFFFFFu;

    explicit HUDSpecialAttack(void* params);
    ~HUDSpecialAttack() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void Appear() override;
    void EndDisappear() override;
    void Update(float dt) override;

    void SetAvailable(bool available);
    bool IsAvailable() const { return mbAvailable != 0; }
    float GetHold() const { return mfHold; }
    // The forced actions held on the layer (kNoHandle when none).
    uint32_t GetFadeOutHandle() const { return muiFadeOutHandle; }
    uint32_t GetFadeInHandle() const { return muiFadeInHandle; }

private:
    GameObjHandle Object3D() const;
    void PlayMaterialAnim(uint32_t crc);

    uint32_t muiElementId;
    uint32_t muiMaterial;
    uint32_t muiAvailableCRC;
    uint32_t muiUnavailableCRC;
    uint32_t muiFadeOutHandle;
    uint32_t muiFadeInHandle;
    float mfHold;
    uint8_t mbAvailable;
};
