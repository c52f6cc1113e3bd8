// A mine on the ground: closed, it opens (animation and open FX) while the hero's target bone is
// within 32 units and closes when he leaves; any contact but a projectile's, or the hero's while
// his main ability is active, sets it off. A mine without a physics body takes the hero's feet
// within reach as his touch.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/BaseGameplay/Objects/Mine/BaseMine.h"

struct AnimCueEnd_MsgData;

class StaticMine : public BaseMine {
public:
    enum State_e : uint32_t { kState_Close, kState_Open, kStateCount };
    static constexpr float kOpenDistance2 = 1024.0f;
    static constexpr uint32_t kTreeCRC = 0xE5C7D296u, kIdleNode = 0xD537F802u, kOpenNode = 0x242D0544u;
    static constexpr uint32_t kAnimClosedIdle = 0x4D0A48A8u, kAnimOpen = 0xAADFC438u, kAnimOpenIdle = 0xFAADE6BCu;
    static constexpr uint32_t kAnimClose = 0x83885167u, kAttachBoneCRC = 0xE1B66EA4u;
    static constexpr uint32_t kOffMineDesign = 12;
    // Without a physics body: how near (across, and in height) the hero's feet count as a touch.
    static constexpr float kReach = 0.6f, kReachHeight = 1.5f;

    explicit StaticMine(void* paramBlock);

    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    void InitPhysic() override;
    void Reset() override;
    void Activate(bool on) override;
    void HandlePhysicPrimCol(PhysicPrimCollision_MsgData* contact) override;

    void InitAnims();
    void CheckOpenClose();
    void UpdateClose(float dt);
    void UpdateOpen(float dt);
    void EnterOpen(uint32_t previous);
    void ExitOpen(uint32_t next);

    GameObjHandle OpenFX() const { return mhOpenFX; }

protected:
    const char* StateName(uint32_t state) const override;

private:
    bool HasBody() const;

    GameObjHandle mhOpenFX = kInvalidGameObjHandle;
    AnimTreeHelper mTree;
    ResourceHandle mhClosedIdle = 0xFFFFFFFFu, mhOpen = 0xFFFFFFFFu, mhOpenIdle = 0xFFFFFFFFu, mhClose = 0xFFFFFFFFu;
};
