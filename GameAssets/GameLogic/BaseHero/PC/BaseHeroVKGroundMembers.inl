// BaseHeroVK's class body: ground locomotion's members. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
protected:
    // ===== Ground locomotion members (see the block of operations above) =====
    // The external-control module holding layer 0 (none: null).
    VKExternalControlModule* mpExternalControlModule = nullptr;
    // A started module waiting for the hero to stand on the ground (the forced walk's idle).
    VKExternalControlModule* mpPendingExternalControlModule = nullptr;
    uint32_t mauiAnims[kAnimSlotCount] = {};
    uint32_t mauiRunAnimIndices[6] = {16, 17, 12, 13, 18, 19};
    // Velocity snapshot: the logic-frame displacement over the stored frame time, less the
    // support velocity; with the position and time it came from. Facing snapshot: the forward
    // axis at the end of the last logic update.
    BXVector3 mvLastPos;
    float mfLastFrameTime = 0.0f;
    BXVector3 mvVelSnapshot;
    BXVector3 mvFacingSnapshot{0.0f, 0.0f, 1.0f};
    bool mbRunVelocityHold = false;
    // The stick's camera frame, latched or not, and the stick values it was latched with.
    BXMatrix3 mInputFrame{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float mafLatchedStick[2] = {0.0f, 0.0f};
    bool mbInputFrameLatched = false;
    bool mbFlattenInputFrame = false;
    float mfPendingLedgeYaw = 0.0f;
    BXVector3 mvGroundNormal{0.0f, 1.0f, 0.0f};
    float mfMaxStickMagnitude = 1.0f;
    float mfSpeedFactor = 1.0f;
    // Walk/run blend (0 walk, 1 run), lean factor and the lean cues' animations.
    float mfWalkRunBlendRaw = 0.0f;
    float mfWalkRunBlend = 0.0f;
    float mfLeanFactor = 0.0f;
    float mafCueRates[2] = {1.0f, 1.0f};  // walk and run cue speeds last set
    uint32_t mauiLeanPlaying[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    float mfMoveTypeDelay = 0.0f;
    float mfComboIdleTimeout = 3.4028235e38f;
    bool mbStrafing = false;
    // Stunned-mode terms read by the ground velocity (the stun's part drives them).
    float mfStunnedSpeedSetting = 1.0f;
    float mfStunnedFactor = 0.0f;
    float mfStunnedDriftAngle = 0.0f;
    // Running start.
    uint8_t mucRunStartPhase = 0;
    uint32_t muiRunStartKind = 0;
    float mfRunStartTimer = 0.0f;
    float mfRunStartSwitch = 0.0f;
    float mfRunStartEnd = 0.0f;
    uint32_t mauiRunStartHud[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // IK.
    float mfPelvisOffset = 0.0f;
    float mafFootOffset[2] = {0.0f, 0.0f};
    BXVector3 mavFootNormal[2] = {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    uint32_t muiIKFrame = 0xFFFFFFFFu;
    bool mbIKOn = false;
    // Idle animations and combat stance.
    bool mbInCombat = false;
    bool mbCombatStance = false;
    float mfCombatStanceTimer = 0.0f;
    bool mbCombatIdle = false;
    bool mbCombatIdleShown = false;
    bool mbIdleVariant = false;
    bool mbIdleNoLoopReset = false;
    float mfIdleVariation = 0.0f;
    GameObjHandle mhCombatReminder = kInvalidGameObjHandle;
    float mfCombatReminderTimer = 0.0f;
    uint32_t muiOneShotAnim = 0xFFFFFFFFu;
    float mfOneShotTimer = 0.0f;
    // Smooth pause, force walk, freeze timers, per-frame flags.
    uint32_t muiSmoothPauseMask = 0;
    uint32_t muiInputMaskHandle = 0xFFFFFFFFu;
    bool mbWalkOnly = false;
    bool mbMainAbilityAllowed = true;
    bool mbAutopilot = false;
    bool mbEffectsRequested = false;
    bool mbSwingZipReleased = false;
    float mfSwingInput = 0.0f;
    float mfFreezeTime = 0.0f;
    float mfKillFreezeCooldown = 0.0f;
    uint32_t muiMoveLoopSound = 0xFFFFFFFFu;
    // Pick-up.
    GameObjHandle mhPickUpObject = kInvalidGameObjHandle;
    uint32_t muiPickUpWord = 0;
    uint32_t muiPickUpAnim = 0xFFFFFFFFu;
    // Physics callbacks.
    BXVector3 mvSupportVelocity;
    BXVector3 mvAirControlForce;
    bool mbAirControlForce = false;
    float mfJumpUpSpeed = 0.0f;
    BXVector3 mvExitVelocity;
    BXVector3 mvFallVelocity;
    bool mbSwinging = false;
    BXVector3 mvPushBackDir;
    bool mbPushBack = false;
    bool mbCollisionInterpolation = false;
    bool mbControllerPending = false;
    uint32_t muiGroundMaterial = 0;
    mutable bool mbBadSpeedLogged = false;
    bool mbTurning = false;
    bool mbAnimAllowsChange = false;
    bool mbSmoothPaused = false;
    float mfCombatStanceDuration = 0.0f;
    float mafFootRestHeight[2] = {0.0f, 0.0f};
    // The idle and look-around slots playing, and the look-at point.
    uint32_t muiIdleSlot = 0xFFFFFFFFu;
    uint32_t muiLookSlot = 0xFFFFFFFFu;
    bool mbLookAtSet = false;
    BXVector3 mvLookAtPoint;
