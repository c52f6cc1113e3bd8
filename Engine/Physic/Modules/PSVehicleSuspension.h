// PSVehicleSuspension: a rigid body on ray-cast wheels. Each wheel hangs from a bone of the owner
// object's skeleton; every final stage one ray per wheel runs along its suspension, a spring and
// damper force pushes the body up at each contact, a friction impulse removes sideways sliding
// (scaled by the step time, so it depends on the frame rate as tuned) and each wheel's bone is
// placed at the suspension's current length.
#pragma once

#include "BaseUtils/Math/BUVector3.h"
#include "Engine/Physic/Modules/PSModule.h"

struct PSWheelData {
    static constexpr uint32_t kTag = 0x4E3F0011;
    static constexpr uint32_t kSize = 48;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    int32_t iBone = -1;
    float fRadius = 0.5f;
    float fRestLength = 0.6f;
    float fStiffness = 20.0f;
    float fCompressionDamping = 4.4f;
    float fExtensionDamping = 2.3f;
    uint32_t uiObjMask = 0xFFFFFFFFu;
    uint32_t uiEnvMask = 0xFFFFFFFFu;
    uint32_t uiIgnoreMask = 0;
    float fSideFriction = 1.0f;
};
static_assert(sizeof(PSWheelData) == 48, "record layout");

struct PSVehicleSuspensionParams {
    static constexpr uint32_t kTag = 0x4E3F0010;
    static constexpr uint32_t kSize = 16;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    uint32_t uiWheelCount = 0;
    const PSWheelData* pWheels = nullptr;
};

struct PSWheel {
    PSWheelData data;
    BUVector3 vLocalAttachment{0.0f, 0.0f, 0.0f};
    BUVector3 vLocalDirection{0.0f, -1.0f, 0.0f};
    BUVector3 vWorldAttachment{0.0f, 0.0f, 0.0f};
    BUVector3 vWorldDirection{0.0f, -1.0f, 0.0f};
    BUVector3 vContactNormal{0.0f, 1.0f, 0.0f};
    BUVector3 vContactPoint{0.0f, 0.0f, 0.0f};
    float fLength = 0.6f;
    float fSpeed = 0.0f;
    float fContactFactor = 1.0f;
    float fForce = 0.0f;
    PSRigidBody* pGround = nullptr;
};

class PSVehicleSuspension : public PSModule {
public:
    static constexpr float fMaxSuspensionForce = 12000.0f;

    PSVehicleSuspension();
    ~PSVehicleSuspension() override;
    bool SetParams(const void* record) override;
    uint32_t GetActiveFlags() const override { return kActive_Final; }
    void FinalUpdate(float dt) override;

    // Wheels from count records on the owner object's bones. A record with a wrong tag or a
    // short size, or a bone the skeleton does not have, refuses the whole set (false, a
    // physics line, no wheels). With attachments (bodies without an object: tools and tests)
    // the wheels hang at those points of the body instead of bones.
    bool CreateWheels(uint32_t count, const PSWheelData* data, const BUVector3* attachments = nullptr);
    uint32_t GetWheelCount() const { return muiWheelCount; }
    PSWheel* GetWheel(uint32_t i) { return i < muiWheelCount ? &mpWheels[i] : nullptr; }

    void UpdateWheelPosition();
    void UpdateRayCast();
    void UpdateFriction(float dt);
    void ApplyTransform();

    // The suspension force of one wheel for a body of mass m (before the clamp).
    static float SuspensionForce(const PSWheel& w, float mass);
    // Length, speed and factor from a ray hit (fraction, normal, body velocity at the contact).
    static void ContactFromHit(PSWheel& w, float fraction, const BUVector3& normal, const BUVector3& velocity);

private:
    uint32_t muiWheelCount = 0;
    PSWheel* mpWheels = nullptr;
    bool mbOnBones = false;
};
