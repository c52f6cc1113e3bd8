// The module that plays the web impale on an enemy on its module layer 1: the enemy is thrown
// backwards by a strong impulse, sticks to the wall it hits for a moment and falls to the ground
// (or dies there). While impaled it ignores every hit but those of kinds 2 to 6 and 16, and its
// web-stunned module dresses it in the web. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseModule.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AIKnowledgeBank;
class BaseEnemy;

class WebImpaleModule : public BaseModule {
public:
    enum State_e : uint32_t {
        kState_WebImpaleIntro = 0,
        kState_WebImpaleInTrajectory = 1,
        kState_WebImpaleStabilizing = 2,
        kState_WebImplateToGround = 3,
        kStateCount = 4,
        kState_Ended = 0xFFFF
    };
    static constexpr uint32_t kAnimImpale = 24, kAnimFlight = 25, kAnimLanding = 26, kAnimToGround = 45;
    static constexpr float kEndRequest = 0.2f, kStuckSeconds = 1.5f, kGroundTimeout = 5.0f;
    static constexpr float kImpulseFlat = 1500.0f, kImpulseUp = 650.0f;
    // Every kind bit but those of kinds 2, 3, 4, 5, 6 and 16.
    static constexpr uint32_t kIgnoredKinds = ~((1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 16));
    static constexpr uint32_t kMsgCollisionWithEnv = 32;

    WebImpaleModule();
    ~WebImpaleModule() override = default;

    // The direction the enemy is thrown in: v flattened and normalised; the unit X axis when the
    // flattened v is (nearly) zero.
    void SetHitDirection(const BXVector3& v);
    // The throw's impulse: (1500 dx, 650, 1500 dz) x force, a force that is not finite taken as 1.
    static BXVector3 Impulse(const BXVector3& direction, float force);
    void PreActivate();
    void Activate() override;
    void Deactivate() override;
    int32_t HandleMessageWhenActive(uint32_t message, void* data) override;

    uint32_t muiOwnerNextState = 0xFFFF;
    BXVector3 mvHitDirection{0.0f, 0.0f, 0.0f};
    float mfTimer = 0.0f;
    AIKnowledgeBank* mpOwnerBank = nullptr;
    uint8_t mbAwaitLanding = 0;

private:
    bool mbFlying = false, mbLanding = false;  // the flight loop and the landing have started
    BaseEnemy* Enemy() const;
    bool Ended(uint32_t entry) const;
    void Play(uint32_t entry, uint32_t flags);
    void StandUpright();
    void EnterIntro(uint32_t from);
    void UpdateIntro(float dt);
    void ExitIntro(uint32_t to);
    void EnterStabilizing(uint32_t from);
    void UpdateStabilizing(float dt);
    void EnterToGround(uint32_t from);
    void UpdateToGround(float dt);
    void ExitToGround(uint32_t to);
};
