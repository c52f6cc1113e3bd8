// BaseHeroVK's class body: jumping, falling and landing. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
public:
    // ============================================================================================
    // Jumping, falling and landing (BaseHeroVKAir.cpp, BaseHeroVKAirStates.cpp): the ground
    // probe, the fall, jump and landing tests, the scripted jump curve, air steering and the
    // air-control force, gravity and its blending, the floor helpers and the states Jump (8),
    // JumpOut (9), DoubleJump (11), FailJump (12), Fall (13) and Land (16).
    // Log ("hero"): "F<frame> <name> jump from <y>", "F<frame> <name> jump t <t> vy <v>" (each
    // step of the scripted curve), "F<frame> <name> land kind <k> anim <entry>", and one line
    // when the jump animations give no length for the animation-matched gravity.
    // --------------------------------------------------------------------------------------------
    static constexpr uint32_t kParam_AirForceLow = 0x60;
    static constexpr uint32_t kParam_AirForceHigh = 0x64;
    static constexpr uint32_t kParam_LandLookAheadTime = 0x6C;
    static constexpr uint32_t kParam_LandLookAheadMax = 0x70;
    static constexpr uint32_t kParam_DoubleJumpBlend = 0x78;
    static constexpr uint32_t kParam_LongFallBlend = 0x7C;
    static constexpr uint32_t kParam_ProbeLength = 0xA0;
    static constexpr uint32_t kParam_JumpSpeedFactor = 0xCC;
    static constexpr uint32_t kParam_AirTurnSpeed = 0xD0;
    static constexpr uint32_t kParam_ShortFallBlend = 0x120;
    static constexpr uint32_t kParam_DoubleJumpActionHeight = 0x140;
    static constexpr uint32_t kParam_AirRampStart = 0x170;
    static constexpr uint32_t kParam_AirRampLength = 0x174;
    static constexpr uint32_t kParam_AirRampLow = 0x178;
    static constexpr uint32_t kParam_AirRampHigh = 0x17C;
    static constexpr uint32_t kParam_FallActionDelay = 0x194;
    // The jump input.
    static constexpr uint32_t kInput_Jump = 56;
    // The state gravity of the airborne states.
    static constexpr float kStateGravity = -20.0f;
    // Landing effect and sound tables, by ground material.
    static constexpr uint32_t kLandMaterialCount = 16;

    // Distance to the ground below (never negative; the probe length when nothing is found),
    // probed at most once per frame. While a demo or test holds the distance, that value.
    // (float UpdateGroundDetection() is declared above.)
    bool CheckFall(bool allowRising);
    bool CheckJump();
    bool CheckLand(float minDistance);
    // The scripted jump: horizontal from the stick, vertical from the jump time; set on the body
    // and returned.
    BXVector3 UpdateJumpVelocityFromInput(float dt, float minSpeed, float maxSpeed);
    BXVector3 GetApproximatedMoveByAnimGravity();
    // Steers the horizontal velocity in the air; into *velocity when given, else on the body.
    void AdjustInAirVelocity(float dt, BXVector3* velocity = nullptr);
    // The physics pre-update's landing guard: an airborne or landing body moving down is slowed
    // so that this step ends with its feet on the floor it would otherwise pass into.
    void StopDropAtFloor(float dt);
    void UpdateAirControlFromInput(float dt);
    // The physics pre-update's jump steering (Jump, JumpOut and a scripted DoubleJump): the
    // turning, the jump curve and the jump time, for a step of dt scaled by the time scale.
    void PreUpdateJumpSteering(float dt);
    void ApplyStateSpecificGravity();
    // Blends the body's gravity toward `target` at `rate` (UpdateGravityInterpolation steps it).
    void StartGravityBlend(const BXVector3& target, float rate);
    void UpdateGravityInterpolation(float dt);
    BXVector3 GetEvaluatedFloorNormal(float distance);
    void ScaleMoveByAnimToReachFloor(uint32_t animation);
    // True when a ray hit; *hit the point, else from - up.
    bool CheckCollisionByDoubleRay(const BXVector3& from, const BXVector3& to, const BXVector3& up, BXVector3* hit);
    void FixeLookUpToWorldUp();
    bool CheckDoubleJump();
    bool CheckWebJump();
    bool CheckLandToMove(bool switchState);
    bool UpdateUpByVel(float dt, const BXVector3& wantedUp);
    void SnapOnGround();
    void StartLandFXOnEnv();
    // Tests of later parts of the hero (neutral: false).
    bool CheckWebSwing(float dt, bool fromGround);
    bool CheckAirToCrawl(float dt);
    bool CheckWebGrabAndCombo(float dt);
    bool TryCombo(uint32_t kind);
    // The per-hero perch-help set (starts as herostates::kPerchHelpStates).
    const HeroStateSet& GetPerchHelpStates() const { return mPerchHelpStates; }
    uint8_t GetLandingKind() const { return mucLandingKind; }
    bool IsOnFloor() const { return mbOnFloor; }
    const BXVector3& GetFloorNormal() const { return mvGroundNormal; }

protected:
    // The stick as a world direction (unit or zero) and its magnitude.
    float GetAirStick(BXVector3* direction);
    // The body's linear velocity, non-finite components read as 0.
    BXVector3 GetSafeLinearVelocity();
    // Sets the body's linear velocity; non-finite components go as 0.
    void SetSafeLinearVelocity(const BXVector3& velocity);
    void PlayMainAnim(uint32_t slot, uint32_t flags, uint8_t transition, float blend);
    // The airborne states' jump-hold time and perch-help delay.
    void UpdateJumpHoldTime(float dt);
    void UpdatePerchHelpDelay(float dt, uint32_t state);
    // Holds the ground distance (demo and test control) until released.
    void HoldGroundDistance(float distance) { mfGroundDistance = distance, mbGroundHeld = true; }
    void ReleaseGroundDistance() { mbGroundHeld = false, muiGroundProbeFrame = 0xFFFFFFFFu; }

    // Ground probe.
    uint32_t muiGroundProbeFrame = 0xFFFFFFFFu;
    float mfProbeRadius = 0.3f;
    float mfProbeExtraRadius = 0.0f;
    bool mbOnFloor = false;
    bool mbSpecialProbe = false;
    bool mbGroundHeld = false;
    // Jump.
    float mfJumpTime = 0.0f;
    float mfJumpStartHeight = 0.0f;
    BXVector3 mvJumpSupportVelocity;
    BXVector3 mvRememberedVelocity;
    // Air.
    float mfAirTime = 0.0f;
    BXVector3 mvTargetGravity{0.0f, kStateGravity, 0.0f};
    float mfGravityBlendRate = 1.0f;
    bool mbGravityBlending = false;
    float mfJumpHoldTime = 0.0f;
    float mfStateTime = 0.0f;
    float mfFallActionDelay = 0.0f;
    uint32_t muiFallPreviousState = 0xFFFFu;
    uint8_t mucLandingKind = 0;
    // Perch and zip targets of the traversal parts (-1 none).
    int32_t miPerchTarget = -1;
    int32_t miPreviousPerchTarget = -1;
    int32_t miLastZipTarget = -1;
    // Move-by-animation scale kept by ScaleMoveByAnimToReachFloor.
    BXVector3 mvMoveByAnimScale{1.0f, 1.0f, 1.0f};
    // Landing effects and sounds by ground material (-1 none; entry 0 the fallback).
    uint32_t mauiLandFX[kLandMaterialCount] = {};
    uint32_t mauiLandSounds[kLandMaterialCount] = {};
    uint32_t muiFallSound = 0xFFFFFFFFu;
    // Flags.
    bool mbFallingAllowed = true;
    bool mbLandingAllowed = true;
    bool mbJumpDisabled = false;
    bool mbForcedJump = false;
    bool mbShortFall = false;
    bool mbLandFromHurt = false;
    bool mbLandingHold = false;
    bool mbJumpSteered = false;  // the take-off flag
    bool mbAirSteeringAllowed = false;
    bool mbCombatAir = false;
    bool mbDoubleJumpAvailable = false;
    bool mbScriptedDoubleJump = false;
    bool mbBufferedJump = false;
    bool mbMayRecover = true;
    bool mbCancelWindow = true;
    bool mbZipJump = false;
    bool mbPerchLock = false;
    bool mbFromZip = false;
    bool mbZipRequest = false;
    bool mbPerchLeap = false;
    bool mbWebClimbAllowed = true;
    bool mbLastHitNot13 = true;
    bool mbLongFallEndPlayed = false;
    bool mbAutopilotJump = false;
    // ============================================================================================
