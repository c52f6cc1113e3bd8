// BaseHeroVK's class body: the web strike, the aerial attack, the eagle kick and the rush's blow.
// Included inside the class from BaseHeroVK.h; no include guard on purpose.
public:
    // ============================================================================================
    // The long-reach and airborne moves (BaseHeroVKCombatStrike.cpp): the web strike (31, 32,
    // 33), the eagle kick (68, 69), the aerial attack (70, 71) and the rush (27) with its blow.
    // Log ("combat"): "webstrike <target|none> refused <reason>", "webstrike scale <s> cap <c>",
    // "aerial start x y z goal x y z", "rush hit <name>".
    // --------------------------------------------------------------------------------------------
    static constexpr uint32_t kParam_AerialReach = 0x198;
    static constexpr uint32_t kParam_EagleKickDescent = 0x26C;
    static constexpr uint32_t kParam_EagleKickCurve = 0x270;
    static constexpr uint32_t kParam_AerialCurve = 0x274;
    static constexpr uint32_t kParam_EagleKickLandingReach = 0x278;
    // Starts a web strike on the combat target `distance` away (refusals in order: no target,
    // the target's refusal, the move's reach, the steep angle, which also resets the combo).
    bool TriggerWebStrike(const ComboData& move, float distance, uint32_t position, bool forced);
    // Once the target is found on the ground: no vertical root motion and a pull of `gravity`.
    void ApplyWebStrikeEndMoveGravity(float gravity);
    // The aerial displacement's start and goal (see combatflow::ChooseAerialGoal).
    void InitAerialComboDeplacement(bool unused, bool preferForward);
    // One step of the displacement over `duration` along the curve resource `curve` (a missing
    // curve: linear); true while it runs.
    bool UpdateAerialAttackDisplacement(float dt, float duration, uint32_t curve);
    // Where an aerial move lands for a wanted point, searched from the aerial start.
    BXVector3 FindAerialAttackLandingPosition(const BXVector3& wanted);
    // The rush's blow on the combat target (true when it landed).
    bool HitVelkarRushTarget(uint32_t direction);
    // A combo move's projectile: a bullet of `type` from the bullet manager placed at the hero's
    // bone and launched along the hero's front (with `autoAim` toward a target within `angle`
    // radians of it) with the move's blow; false without a bullet (empty pool).
    bool ShootProjectile(uint32_t bone, uint32_t type, bool autoAim, float angle);
    // kMsg_ShootComboProjectile's record (28 bytes: the bone CRC at +16, 0xFFFFFFFF none, the
    // angle in degrees at +20, the aim flag at +24); a shorter one is refused.
    int32_t HandleShootComboProjectile(const void* data, uint32_t size);
    const combatflow::AerialPath& GetAerialPath() const { return mAerial; }
    float GetWebStrikeCap() const { return mfWebStrikeCap; }
    bool IsAerialTracking() const { return mbAerialTracking; }

protected:
    // The strike's minimum angle from straight down, in degrees (the combat tuning's word; 0
    // without one).
    float mfWebStrikeMinDownAngle = 0.0f;
    float mfWebStrikeCap = 0.0f;
    uint32_t muiAimBone = 255;
    bool mbWebStrikeLookAt = false;
    bool mbStrikeLanded = false;
    bool mbWebStrikeInterrupted = false;
    bool mbPendingContextReset = false;
    bool mbTargetGrounded = false;
    bool mbAerialTracking = false;
    bool mbAerialOutroVelocity = false;
    combatflow::AerialPath mAerial;
    BXVector3 mvAerialEndVelocity;
    BXVector3 mvEagleKickStart;
    float mfEagleKickTimer = 0.0f;
    // Shared by the strike's exits: velocity zeroed, gravity restored.
    void RestoreStrikeGravity();
    void SetHeroUpright();
