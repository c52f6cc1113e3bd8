// The three sensors of an AI character, each writing into the character's knowledge bank:
// AIDefaultSensor (ground under the character, distance and direction to the target, a
// visibility ray now and then), AIThreatSensor (an aggressor seen or reported becomes an order;
// while fighting, nearby enemies are alerted at random intervals) and AIFXSensor (footstep
// effects and sounds by the ground's surface kind). Main thread, inside the owner's update.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class AIKnowledgeBank;

class AIDefaultSensor {
public:
    static constexpr float kUnset = 3.0e37f;
    static constexpr float kGroundRayUp = 1.0f;
    static constexpr float kGroundRayLength = 2.5f;
    static constexpr float kOnGroundDistance = 0.25f;
    static constexpr float kFloorNormalY = 0.6f;
    static constexpr float kStillTimeGrounded = 0.5f;
    static constexpr float kVisibilityMaxDistance = 50.0f;

    explicit AIDefaultSensor(AIKnowledgeBank* bank);

    // Ground, then (with a target) distance and visibility.
    void Update(float dt);
    void DoSpecialGroundDetection() { UpdateGroundDetection(false, 0.0f); }
    void UpdateGroundDetection(bool regular, float dt);
    void UpdateDistanceToTarget();
    void UpdateTargetVisible(float dt);
    // The frames until the next visibility ray for a distance: 10 below 10, 20 below 30, else 30.
    static uint32_t VisibilityFrames(float distance);

    BXVector3 mvLastGroundCheckPos{kUnset, kUnset, kUnset};
    AIKnowledgeBank* mpBank;
    uint32_t muiVisibilityCountdown;
    float mfStillTime = 0.0f;

    // Advances by one modulo 10 per sensor built, so that characters built together cast their
    // rays on different frames.
    static inline uint32_t smuiUpdateTargetDesyncCount = 0;
};

class AIThreatSensor {
public:
    static constexpr uint8_t kThreat_AlertedByOthers = 1;
    static constexpr uint8_t kThreat_CannotDetect = 2;
    static constexpr uint8_t kOrder_Aggressor = 2;
    static constexpr uint32_t kAlertSelection = 0x27F;
    static constexpr float kAlertRadius = 10.0f;

    explicit AIThreatSensor(AIKnowledgeBank* bank) : mpBank(bank) {}

    void Update(float dt) {
        DetectPossibleAggressor(dt);
        WarnPassiveEnemies(dt);
    }
    // An aggressor seen (or reported) outside combat: an order of type 2 unless the ring is
    // full; the aggressor's position and the alert timer are updated either way. True when an
    // order was pushed.
    bool DetectPossibleAggressor(float dt);
    void WarnPassiveEnemies(float dt);
    void AlertCloseEnemies(float radius);
    bool CheckLineOfSightAggressor(float a, float b);
    // The hero the player controls in the controlled universe (-1 for none).
    static GameObjHandle DefaultTarget();
    // That hero becomes the target of the bank's record (the combat manager is told on entering
    // combat).
    void SetDefaultTarget();
    void SetAlertedByOthers() { mucThreatFlags |= kThreat_AlertedByOthers; }
    void SetCannotDetectAggressor(bool on) {
        mucThreatFlags = uint8_t(on ? (mucThreatFlags | kThreat_CannotDetect) : (mucThreatFlags & ~kThreat_CannotDetect));
    }

    AIKnowledgeBank* mpBank;
    uint32_t muiWord = 0;
    float mfAlertTimer = 0.0f;
    BXVector3 mvLastAggressorPos{0.0f, 0.0f, 0.0f};
    uint8_t mucThreatFlags = 0;
};

class AIFXSensor {
public:
    static constexpr uint32_t kMaxFeet = 6;
    static constexpr uint32_t kSurfaceKinds = 16;
    static constexpr float kFootDownHeight = 0.16f;
    static constexpr uint32_t kRootBoneCRC = 0x0FEA0ACFu;

    explicit AIFXSensor(AIKnowledgeBank* bank);

    // More than six feet are ignored.
    void SetFootBones(const uint32_t* bones, uint32_t count);
    void SetVFXFootStep(uint32_t surface, GameObjHandle effect) {
        if (surface < kSurfaceKinds) mhStepFX[surface] = effect;
    }
    void SetAudioFootStep(uint32_t surface, uint32_t sound) {
        if (surface < kSurfaceKinds) mhStepSound[surface] = sound;
    }
    void Update(float dt) { UpdateFootSound(dt); }
    void UpdateFootSound(float dt);
    void StartFootFX(const BXVector3& position, uint32_t foot);
    // The entry of a surface kind: kinds of 16 and above count as 0; an entry of -1 falls back
    // to entry 0.
    static uint32_t SurfaceEntry(const uint32_t* table, uint32_t kind);

    AIKnowledgeBank* mpBank;
    uint32_t mhLastSound = 0xFFFFFFFFu;
    uint32_t muiFootCount = kMaxFeet;
    uint32_t muiSoundVariable = 0;
    GameObjHandle mhStepFX[kSurfaceKinds];
    uint32_t mhStepSound[kSurfaceKinds];
    uint32_t muiFootBone[kMaxFeet];
    uint8_t mbFootDown[kMaxFeet] = {};
    float mfFootSpeed[kMaxFeet] = {};
    BXVector3 mvFootPrevRel[kMaxFeet];
};
