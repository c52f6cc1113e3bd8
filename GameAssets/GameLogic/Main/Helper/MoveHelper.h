// Turns a game object toward a wanted orientation once per frame at a limited speed that grows
// with the remaining angle: toward a direction, a point, a quaternion or about a fixed axis.
// A plain member of its owner (no heap, no messages); main thread, inside the owner's update.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Main/Math/BXMatrix3.h"
#include "GameAssets/GameLogic/Main/Math/BXQuaternion.h"
#include "GameAssets/GameLogic/Main/Math/BXVector3.h"

class MoveHelper {
public:
    enum TargetKind : uint32_t { kTarget_Position = 0, kTarget_Direction = 1 };
    enum UpdateMode : uint32_t { kUpdate_None = 0, kUpdate_Rotate = 1, kUpdate_Quaternion = 2, kUpdate_Axis = 3 };

    static constexpr float kDefaultZoneMin = 0.3490658f;    // 20 degrees
    static constexpr float kDefaultZoneMax = 0.8726646f;    // 50 degrees
    static constexpr float kDefaultSpeedMin = 0.0872665f;   // 5 degrees per second
    static constexpr float kDefaultSpeedMax = 3.1415927f;   // 180 degrees per second

    MoveHelper();

    // Look along `at` with the wanted `up`; an up other than (0, 1, 0) switches mode 0 to 1.
    void SetLookAt(const BXVector3& at, const BXVector3& up);
    // Look at a point with the wanted `up`; the same mode rule.
    void SetLookPos(const BXVector3& position, const BXVector3& up);
    // Look along the matrix's at row with its up row (the mode stays).
    void SetLookOri(const BXMatrix3& orientation);
    // The wanted orientation (look direction and up).
    void GetLookOri(BXMatrix3& out) const;
    // Mode 0 only holds while the wanted up is straight up; otherwise 1 is stored.
    void SetLookUpdate(uint32_t mode);
    // Store the smaller value as minimum, the larger as maximum.
    void SetLookZone(float a, float b);
    void SetLookMaxSpeed(float a, float b);

    // This frame's signed step toward `angle` (never past it).
    float GetRotateSpeed(float dt, float angle) const;
    // Reads the object's orientation, turns it by the mode and writes it back (SafeSetPos when
    // `safe`); the remaining angle the mode reports, 0 in mode 0.
    float UpdateLook(float dt, GameObjHandle object, bool local, bool safe);
    // Turns the object at once to the wanted orientation; the helper's state stays.
    void TeleportLook(GameObjHandle object, bool local) const;

    void FixQuaternion();
    float UpdateRotateLookAt(float dt);
    float UpdateQuaternionLookAt(float dt);
    float UpdateAxisLookAt(float dt);

    // Fields in their documented order.
    BXVector3 mvReservedDirection;
    float mafReserved[4];
    uint32_t muiTargetKind;
    uint32_t muiUpdateMode;
    BXVector3 mvLookPos;
    BXVector3 mvLookDir;
    BXVector3 mvLookUp;
    BXMatrix3 mCurrent;  // side, up, at rows
    BXQuaternion mTargetQuat;
    float mfLookZoneMin;
    float mfLookZoneMax;
    float mfTurnSpeedMin;
    float mfTurnSpeedMax;
    uint8_t mbChanged;
    BXVector3 mvLastPos;
    BXVector3 mvLastUp;
    BXVector3 mvTurnAxis;     // mode 3 (unit, set by the owner)
    uint8_t mbForceDirection;  // mode 3: turn in a fixed sense
    uint8_t muiForcedSense;    // 0 or 1
};
