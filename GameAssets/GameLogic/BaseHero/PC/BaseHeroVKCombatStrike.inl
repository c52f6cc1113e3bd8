// BaseHeroVK's class body: the web strike, the aerial attack, the eagle kick and the rush's blow.
// Included inside the class from BaseHeroVK.h; no include guard on purpose.
public:
    // ============================================================================================
    // The long-reach and airborne moves (BaseHeroVKCombatStrike.cpp): the web strike (31, 32,
    // 33), the eagle kick (68, 69), the aerial attack (70, 71) and the rush (27) with its blow.
    // Log ("combat"): "webstrike <target|none> refused <reason>", "webstrike scale <s> cap <c>",
    // "aerial start x y z goal x y z", "aerial end x y z" (the goal, once reached), "rush hit <name>".
    // --------------------------------------------------------------------------------------------
    static constexpr uint32_t kParam_AerialReach = 0x198;
    static constexpr uint32_t kParam_EagleKickDescent = 0x26C;
    static constexpr uint32_t kParam_EagleKickCurve = 0x270;
    static constexpr uint32_t kParam_AerialCurve = 0x274;
    static constexpr uint32_t kParam_EagleKickLandingReach = 0x278;
    // Starts a web strike on the combat target `distance` away (refusals in order: no target,
    // the target's refusal, the move's reach, the steep angle, which also resets the combo).
    bool TriggerWebStrike(const ComboData& move, float distance, Enums::ComboRelativePosition_e position, bool forced);
    // Once the target is found on the ground: no vertical root motion and a pull of `gravity`.
    void ApplyWebStrikeEndMoveGravity(float gravity);
    // The aerial displacement's start and goal (see combatflow::ChooseAerialGoal).
    void InitAerialComboDeplacement(bool unused, bool preferForward);
    // One step of the displacement over `duration` along the curve resource `curve` (a missing
    // curve: linear); true while it runs, which is until the update after the one that put the
    // follow point on the goal (the body is carried there by the physics step in between).
    bool UpdateAerialAttackDisplacement(float dt, float duration, uint32_t curve);
    // Where an aerial move lands for a wanted point, searched from the aerial start.
    BXVector3 FindAerialAttackLandingPosition(const BXVector3& wanted);
    // The rush's blow on the combat target (true when it landed).
    bool HitVelkarRushTarget(Enums::HitDirection_e direction);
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
    bool IsComboOpened() const { return mbComboOpened; }
    uint32_t GetAirControlMode() const { return muiAirControlMode; }
    uint32_t GetStoredModuleContext(uint32_t module) const { return module < 4 ? mauiModuleContexts[module] : 0; }
    // The aerial attack's air-control mode, body context (redirector, damper, follow position)
    // and the redirector's stored context.
    static constexpr uint32_t kAirControl_AerialAttack = 8;
    static constexpr uint32_t kAerialAttackContext = 14;
    static constexpr uint32_t kAerialAttackRedirectorContext = 17;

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
    // The combo-open animation event came (cleared by the combo's set-up and entering the web
    // strike): the aerial attack chains a move only after it.
    bool mbComboOpened = false;
    // The air-control mode word (0 until an aerial attack sets it).
    uint32_t muiAirControlMode = 0;
    combatflow::AerialPath mAerial;
    // The displacement's end was reported (its velocity kept for the outro).
    bool mbAerialEnded = false;
    BXVector3 mvAerialEndVelocity;
    BXVector3 mvEagleKickStart;
    float mfEagleKickTimer = 0.0f;
    // Shared by the strike's exits: velocity zeroed, gravity restored.
    void RestoreStrikeGravity();
    void SetHeroUpright();

    // ============================================================================================
    // The web strike's endings (BaseHeroVKCombatStrikeEnds.cpp): the punch on a perched target
    // (34), the aerial slam (35, 36), the evade through the target (37, 38); and a move's area
    // blow (BaseHeroVKCombatArea.cpp), run by the area manager, which asks the hero about each
    // object it touches (kMsg_AoePreHitQuery).
    // Log ("combat"): "slam landing blocked|clear", "evade scale <s>", "flip", "aoe <n> hit <name>",
    // "aoe <n> refused <name>", "aoe node <n> radius <r> at x y z".
    // --------------------------------------------------------------------------------------------
public:
    // Turns the hero to face the other way (position kept); true.
    bool DoFlipChar();
    // The move's area blow from its area record through the area manager; nothing for a move
    // without a record.
    void TriggerAOE(const ComboData& move);
    // Whether `point` lies in the current area blow (false without one).
    bool IsInComboAOE(const BXVector3& point) const;
    // The area manager's question about one object: the cancel byte set refuses it; kinds 1
    // and 2 (the request's word) record the object once in the blow's list of 30, kinds 0 and 2
    // are inside but not accepted. The first accepted object shakes the controller and camera.
    bool ProcessAOEHitQuery(AoePreHitQueryData* hit);
    // The blow's source: the hero, the combat target or the object the record names (false when
    // there is none), moved by the record's offsets and set upright when it asks.
    bool GetAoESourcePos(const ComboData& move, BXVector3& position, BXMatrix3& axes) const;
    // The slam's landing test ahead of the hero; its ropes.
    void CheckWebStrikeSlamEnemyLandingPos();
    void ResetWebStrikeSlamWebRopes();
    bool CreateAerialWebStrikeSlamRope(WebRopeData& data);
    // The rush's after-physics step: the control bone's local height to the camera manager and
    // as the paired objects' opacity.
    void UpdateComboVelkarRushAfterPhysic();
    // Turning toward the combat target as a combo move does.
    void UpdateCombatLookAt(float dt);
    // The root-motion scale (1, 1, 1) of the move's animation of `phase`, its step kept short of
    // a ledge, written to the module.
    void ResetComboMoveByAnimScaleToAvoidFalling(uint32_t phase);
    // The flat part of `scale` shrunk so that the animation's first step (as scaled) stops short
    // of a ledge; unchanged without a step.
    void AdaptMoveByAnimScaleToAvoidFalling(BXVector3& scale, uint32_t anim);
    static bool WebStrikeEvadeAnimEndCallback(void* owner, AnimCueEnd_MsgData* message, uint32_t phase);
    static bool EagleKickAnimEndCallback(void* owner, AnimCueEnd_MsgData* message, uint32_t phase);
    const combatflow::AreaHitList& GetAreaHitList() const { return mAreaHits; }
    bool IsSlamLandingBlocked() const { return mbSlamLandingBlocked; }
    GameObjHandle GetSlamRope(uint32_t i) const { return i < 2 ? mahSlamRopes[i] : kInvalidGameObjHandle; }

protected:
    ComboData mAreaMove;
    bool mbAreaMoveSet = false;
    combatflow::AreaHitList mAreaHits;
    bool mbAreaShakeDone = false;
    GameObjHandle mahSlamRopes[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    bool mbSlamRopesArmed = false;
    bool mbSlamLandingBlocked = false;
    bool mbEagleKickMark = false;
    bool mbLookAtSuspended = false;
    bool mbPerchedTarget = false;
    GameObjHandle mhPerchObject = kInvalidGameObjHandle;
    BXVector3 mvPunchStart;
    BXVector3 mvPunchGoal;
    // The bone whose local height drives the rush's camera and its paired objects' fade (255
    // none: the rush leaves both alone).
    uint32_t muiRushControlBone = 255;
    // The request a target's area setup receives (punch on a perch, aerial grab).
    void SendComboAoeSetup(const CombatMoveArgs* move);
    // The combat target's web-strike check (0xC481AD60, 0x63F98678): without a target, or one
    // that aborts or is hidden behind a wall, the strike is interrupted into the in-air outro.
    void CheckWebStrikeLine();
    // The strike's blow as it lands (0x3679CD36).
    void HandleStrikeHitEvent();
