// Modules that drive characters and animated objects: root motion into velocities
// (PSMoveByAnimation), chasing a target (PSFollowPosition), every stage handed to the object's
// logic as messages (PSRedirector), and per-manifold damping decided by the logic
// (PSCollisionDamper).
#pragma once

#include "BaseUtils/Math/BUQuaternion.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOGameObjHandle.h"
#include "Engine/Physic/Modules/PSModule.h"

class GOGameObj;

struct PSMoveByAnimationParams {
    static constexpr uint32_t kTag = 0x4E3F0012;
    static constexpr uint32_t kSize = 84;
    static constexpr uint32_t kShortSize = 60;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    uint32_t uiFlags = 1;
    BUVector3 vLinearOffset{0.0f, 0.0f, 0.0f};
    BUVector3 vLinearScale{1.0f, 1.0f, 1.0f};
    BUVector3 vResidualLinear{0.0f, 0.0f, 0.0f};
    BUVector3 vResidualAngular{0.0f, 0.0f, 0.0f};
    BUVector3 vAngularOffset{0.0f, 0.0f, 0.0f};  // offset 60: the long form only
    BUVector3 vAngularScale{1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(PSMoveByAnimationParams) == 84, "record layout");

struct PSFollowPositionParams {
    static constexpr uint32_t kTag = 0x4E3F000E;
    static constexpr uint32_t kSize = 32;
    static constexpr uint32_t kShortSize = 20;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    BUVector3 vTarget{0.0f, 0.0f, 0.0f};
    BUVector3 vDirection{0.0f, 0.0f, 0.0f};  // offset 20: the long form only
};
static_assert(sizeof(PSFollowPositionParams) == 32, "record layout");

struct PSRedirectorParams {
    static constexpr uint32_t kTag = 0x4E3F0017;
    static constexpr uint32_t kSize = 12;
    uint32_t uiTag = kTag;
    uint32_t uiSize = kSize;
    uint32_t uiActiveFlags = 15;
};

// Messages to the owner object's logic.
enum : uint32_t {
    kMsg_PSRedirectorPreUpdate = 100,
    kMsg_PSRedirectorUpdate = 101,
    kMsg_PSRedirectorPostUpdate = 102,
    kMsg_PSDamperUpdate = 105,
    kMsg_PSRedirectorFinalUpdate = 109,
};

struct PSRedirector_Base_MsgData {
    uint32_t uiSize = 12;
    float fStep = 0.0f;
    GameObjHandle hOwner = kInvalidGameObjHandle;
};

struct PSRedirector_Update_MsgData {
    uint32_t uiSize = 60;
    float fStep = 0.0f;
    GameObjHandle hObjA = kInvalidGameObjHandle;
    GameObjHandle hObjB = kInvalidGameObjHandle;
    uint32_t uiSide = 1;
    PSManifold* pManifold = nullptr;
    int8_t cResult = 0;
    float afFriction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float afRestitution[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct PSDamper_Update_MsgData {
    uint32_t uiSize = 24;
    GameObjHandle hObjA = kInvalidGameObjHandle;
    GameObjHandle hObjB = kInvalidGameObjHandle;
    uint8_t ucAct = 0;
    float fDampingFactor = 0.0f;
    uint8_t ucOwnerImmovable = 0;
};

// Where the redirector and the damper send their messages: by default the owner object's logic
// instance; a sink set here receives them instead (logic stubs of tools and tests).
using PSModuleMessageSink = int32_t (*)(void* user, PSModule* module, uint32_t message, void* data);

class PSMessagingModule : public PSModule {
public:
    using PSModule::PSModule;
    void SetMessageSink(PSModuleMessageSink sink, void* user) {
        mpfnSink = sink;
        mpSinkUser = user;
    }

protected:
    // True when the message was delivered to someone.
    bool Send(uint32_t message, void* data);
    GOGameObj* OwnerObject() const;

private:
    PSModuleMessageSink mpfnSink = nullptr;
    void* mpSinkUser = nullptr;
};

class PSMoveByAnimation : public PSModule {
public:
    static constexpr uint32_t kResidualApplied = 0x80000000u;

    PSMoveByAnimation();
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Pre; }
    uint32_t GetMoveByAnimParams() const override { return muiFlags; }
    void PreUpdate(float dt) override;

    // A root-motion record to read instead of the owner object's animation handler (scripted
    // motion of tools and tests): flag word (0x40 new motion, 0x20 set when taken),
    // translation and rotation deltas. Null: the handler's.
    void SetRootMotionSource(uint32_t* flags, BUVector3* translation, BUQuaternion* rotation) {
        mpFlags = flags;
        mpTranslation = translation;
        mpRotation = rotation;
    }
    // Object-axis velocity of a translation spread over substeps x dt.
    static BUVector3 RootMotionVelocity(const BUVector3& translation, uint32_t substeps, float dt);
    uint32_t GetFlags() const { return muiFlags; }

private:
    BUVector3 mvResidualLinear{0.0f, 0.0f, 0.0f};
    BUVector3 mvResidualAngular{0.0f, 0.0f, 0.0f};
    BUVector3 mvLinearOffset{0.0f, 0.0f, 0.0f};
    BUVector3 mvLinearScale{1.0f, 1.0f, 1.0f};
    BUVector3 mvAngularOffset{0.0f, 0.0f, 0.0f};
    BUVector3 mvAngularScale{1.0f, 1.0f, 1.0f};
    uint32_t muiFlags = 1;
    uint32_t* mpFlags = nullptr;
    BUVector3* mpTranslation = nullptr;
    BUQuaternion* mpRotation = nullptr;
};

class PSFollowPosition : public PSModule {
public:
    PSFollowPosition() : PSModule(kPSModule_FollowPosition) {}
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return kActive_Pre; }
    void PreUpdate(float dt) override;
    const BUVector3& GetTarget() const { return mvTarget; }
    const BUVector3& GetDirection() const { return mvDirection; }
    bool IsFacing() const { return muiFacing != 0; }

private:
    BUVector3 mvTarget{0.0f, 0.0f, 0.0f};
    BUVector3 mvDirection{0.0f, 0.0f, 0.0f};
    uint32_t muiFacing = 0;
};

class PSRedirector : public PSMessagingModule {
public:
    PSRedirector() : PSMessagingModule(kPSModule_Redirector) {}
    bool SetParams(const void* record) override;
    void GetParams(void* record) const override;
    uint32_t GetActiveFlags() const override { return muiActive; }
    void PreUpdate(float dt) override { SendBase(kMsg_PSRedirectorPreUpdate, dt); }
    void PostUpdate(float dt) override { SendBase(kMsg_PSRedirectorPostUpdate, dt); }
    void FinalUpdate(float dt) override { SendBase(kMsg_PSRedirectorFinalUpdate, dt); }
    uint32_t Update(PSManifold* manifold, float dt, uint32_t& word) override;

private:
    void SendBase(uint32_t message, float dt);
    uint32_t muiActive = 15;
};

class PSCollisionDamper : public PSMessagingModule {
public:
    PSCollisionDamper() : PSMessagingModule(kPSModule_CollisionDamper) {}
    bool SetParams(const void* record) override {
        (void)record;
        return true;
    }
    uint32_t GetActiveFlags() const override { return kActive_Update; }
    uint32_t Update(PSManifold* manifold, float dt, uint32_t& word) override;
};
