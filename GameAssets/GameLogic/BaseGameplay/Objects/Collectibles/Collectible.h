// A generic pick-up: when the controlled hero comes within its bounding-sphere radius it
// disappears and sends the actions of its parameter block (what is gained is up to them).
// Trigger actions show, enable, hide it or move it to their sender. Writes "collect" picked
// lines. Its logic may run on a worker thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class Collectible : public BaseLogic {
public:
    static constexpr uint32_t kOffInitialState = 12;
    static constexpr uint32_t kOffSenseObjective = 16;
    static constexpr uint32_t kOffActions = 20;
    static constexpr uint32_t kState_Inactive = 0, kState_OnlyVisible = 1, kState_Active = 2, kState_PickedUp = 3,
                              kStateCount = 4;
    static constexpr uint32_t kGroupMask = 0x2000;
    static constexpr float kPickUpDelay = 0.1f;
    static constexpr uint32_t kNoBone = 255;

    explicit Collectible(void* paramData);
    ~Collectible() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    // The state an initial-state word asks for: 0 Inactive, 1 OnlyVisible, else Active.
    static uint32_t InitialState(uint32_t word);
    float GetRadius() const { return mfRadius; }
    float GetDelay() const { return mfDelay; }
    uint32_t GetWantedState() const { return muiWanted; }

private:
    void EnterInactive(uint32_t);
    void EnterActive(uint32_t);
    void UpdateActive(float dt);
    void EnterPickedUp(uint32_t);
    void MoveToSender(GameObjHandle sender);
    // Requests a state and remembers it as the one the object is in or about to enter.
    void Go(uint32_t state);

    float mfRadius = 0.0f;
    float mfDelay = 0.0f;
    uint32_t muiWanted = 0xFFFFu;
    bool mbObjective = false;
};
