// Inside class BaseHeroVK: the fighting loop's members (BaseHeroVKCombat.cpp), its contacts,
// damage, hit results and freeze frames (BaseHeroVKCombatHits.cpp).
    // ===== combat flow =====
public:
    // Slots of maComboData.
    static constexpr uint32_t kComboSlot_Current = 0;
    static constexpr uint32_t kComboSlot_Candidate = 1;
    // At most this many hit effects per combo move.
    static constexpr uint8_t kMaxHitEffectsPerMove = 5;
    // The owner of the slow motion a kill starts.
    static constexpr GameObjHandle kSlowMotionOwner = 0xF0F0F0F0u;
    static constexpr uint32_t kEnemyKillSound = 0xF89795DCu;
    static constexpr float kComboGraceTime = 0.5f;
    static constexpr float kSwingHitSpeed = 5.0f;
    static constexpr uint32_t kSwingHitNode = 113;
    // How long a target with the hold flag is told to stand still.
    static constexpr float skfDefautTargetHoldStillTime = 3.0f;
    // How long a swing's kick keeps its target after the blow.
    static constexpr float skfSwingKickTargetResetDelay = 0.5f;

    // The per-move and per-swing state of the fighting loop.
    struct CombatFlowState {
        combatflow::HitList hitList;
        bool bComboAllowed = true;
        bool bResetOnRefusal = false;
        bool bFullResetOnRefusal = false;
        bool bMoveJustInitiated = false;
        bool bNextMoveWindow = false;
        bool bReadyWindow = false;
        bool bCancelWindow = false;
        bool bMoveActive = false;
        bool bComboStartedOnce = false;
        bool bLookAtTarget = false;
        bool bAnyPrimitive = false;
        bool bHitFreezeActive = false;
        bool bSlowMotionActive = false;
        bool bComboLocked = false;
        bool bInputBlocked = false;
        bool bTargetLock = false;
        bool bSequencePlaying = false;
        bool abNodeGroup[2] = {false, false};
        uint8_t ucHitEffects = 0;
        uint32_t uiHitVariant = 0;
        Enums::HitDirection_e uiWantedHitDir = combatflow::kDefaultWantedHitDir;
        uint32_t uiHitTypeOverride = 1;
        uint32_t uiCachedStateFlags = 0;
        float fConnectScale = 0.0f;
        bool bComboCollisions = false;  // the move's combat primitives are switched on
        float fGraceTimer = 0.0f;
        float fDeathFreezeCameraTime = 0.0f;
        float fDeathFreezeCameraValue = 0.0f;
        ComboHelperBattleData battle;
        // The target attached to the hero as a child (grabs) and the object registered by
        // kMsg_RegisterCombatObject; -1 none.
        GameObjHandle hAttachedTarget = kInvalidGameObjHandle;
        bool bTargetAttached = false;
        GameObjHandle hRegisteredCombatObject = kInvalidGameObjHandle;
        bool bCombatObjectRegistered = false;
        // The move's extra collision primitives (the specific set), by index.
        static constexpr uint32_t kMaxSpecificPrims = 8;
        uint32_t auiSpecificPrims[kMaxSpecificPrims] = {};
        uint32_t uiSpecificPrimCount = 0;
        combatflow::ComboHitFX aHitFX[combatflow::kComboFXCapacity];
        uint32_t uiHitFXCount = 0;
        // The target is still pulled in (a grab's start); the attach events clear it.
        bool bTargetMoving = false;
        // Where Combo's entry found the hero; the hold event puts it back there while the mark
        // is set.
        bool bHoldPosition = false;
        BXVector3 vStoredPosition;
        // The residual velocity handed to the root-motion module.
        BXVector3 vMoveByAnimVelocity;
    };
    const CombatFlowState& GetCombatFlow() const { return mCombatFlow; }
    const ComboData& GetCurrentMove() const { return maComboData[kComboSlot_Current]; }
    GameObjHandle GetCombatTarget() const { return mhCombatTarget; }

    // Trying and starting moves.
    bool TryNextCombo();
    bool TryComboInterrupt();
    bool TryForceCombo(const ComboData& data, bool alsoLocked);
    bool TryInitiateComboMove(const ComboData& data);
    void RefreshBattleData(uint32_t node);
    bool CheckCooldownTrigger(Enums::CooldownTrigger_e trigger, const ComboData& data);
    // Targets.
    void AcquireCombatTarget(uint32_t type, bool forced, uint32_t node);
    void AcquireNewCombatTarget(uint32_t type, float rangeA, float rangeB, uint32_t value, uint32_t groupMask);
    void TryFlushCombatTarget();
    // The combat primitives (bit i: primitive i of the five) the primitive-switch event's record
    // switches on.
    uint32_t CombatCollisionSwitches(const AnimEvent_MsgData& event) const;
    // Whether `state` is a descendant of Attack (0).
    bool IsInAttackSubtree(uint32_t state) const;
    // The combat collisions of the paired objects and their children: all of them, or the
    // paired object `object` only; switching on plays the attack grunt.
    void ActivateAllWeaponCollisions(bool on);
    // The specific set: taken from the parameter block named `crc` (its list at +12 of primitive
    // name CRCs, each element's CRC at its +12; primitives the hero lacks left out), set up for
    // combat, switched on all or by entry.
    bool SetSpecificCombatCollisions(uint32_t crc);
    void InitializeSpecificCombatCollisions();
    void ActivateSpecificCombatCollision(uint32_t index);
    bool IsSpecificCombatPrimitive(uint32_t primitive) const;
    void ActivateObjWeaponCollisions(GameObjHandle object, bool on);
    // A paired object's forwarded event: its weapon-collision events become the messages to the
    // controlled player (0x20FAE89F on, 0x5D582D69 off, 0x3AFB22C6 its paired-object event).
    bool HandleCombatRedirectionAnimEvent(const AnimEvent_MsgData& event, GameObjHandle source);
    float GetDistanceToOptimalTarget(GameObjHandle target, bool squared, bool horizontal) const;
    uint32_t RetrieveEnemyDirectionType(GameObjHandle target, bool aheadOffset) const;
    uint32_t RetrieveEnemyHeightType(GameObjHandle target) const;
    uint32_t GetRelativePosition(const BXVector3& forward, const BXVector3& dir) const;
    bool IsInputAndTargetDirCompatible(GameObjHandle target) const;
    // Root motion.
    void SetComboMoveByAnimScale(bool clampToWanted, float wanted, float limit, float animDistance, bool vertical);
    // The root-motion scale held by the hero written to the move-by-animation module.
    void UpdateMoveByAnimScale();
    // The horizontal length of the root motion of the move's first animation (0 without one).
    float FirstComboStepLength(const CombatMoveArgs& move) const;
    float ClampMoveDistanceToAvoidFalling(float distance, const BXVector3* dir);
    // The current move's root-motion scale that ends its step `offset` short of the target
    // (`current` when that is already greater than the wanted distance); applied and answered.
    float ScaleComboMoveByAnimToConnect(bool fallCheck, float offset, float current);
    bool NeedComboFallCheck() const;
    // With a fall check: the hero's gravity near the ground (within 0.2 m), a strong pull higher.
    void ApplyComboGravity();
    // The residual velocity of the root motion: stored and written with a zero offset.
    void ResetMoveByAnimVelocity(const BXVector3& velocity);
    // The root motion's vertical velocity: on clears the module's vertical lock (0x8), off sets it.
    void EnableMoveByAnimYVel(bool on);
    // The bone a held target hangs from (the one the paired objects hang from).
    uint32_t GetGrabBone() const { return maBones[0] != kNoBone ? maBones[0] : 255u; }
    // The events that work on the target, the second hit and the hero's place (0: not one of them).
    int32_t HandleCombatTargetAnimEvent(const AnimEvent_MsgData& event);
    // The grab's messages (release, posture, the collision partner) and the animations played
    // on the sequence player's tree (0: not one of them).
    int32_t HandleCombatHoldMessage(uint32_t message, void* data);
    // Plays {animation, tree node, mode} on that node of the sequence player's tree.
    void PlayOnSequenceTree(const void* data);
    // The combo engine's charge, hold and release notices: the action lists of the moves'
    // input records (0: not one of them).
    int32_t HandleComboInputNotice(uint32_t message, void* data);
    // Sends one of a move's input action lists (ComboInputActions_e); false when it has none.
    bool RunComboInputActions(const CombatMoveArgs* move, uint32_t list);
    // After the ground test: a fall that starts goes down at 20 m/s (at the hero's gravity in
    // SpecialAttack); true when it started.
    bool StartComboFall();
    // The state flags of a target (without one, of the last target found; none: 1).
    uint32_t GetEnemyStateComboFlags(GameObjHandle target) const;
    // Contacts and damage.
    void ResetCombatCollisions(bool notify);
    void ResetGOHitList();
    BXVector3 GetHitDirFromWantedHitDir(Enums::HitDirection_e wanted, const BXVector3& point,
                                        const BXVector3& otherPos) const;
    void HandleSwingPhysPrimCol(const PhysicPrimCollision_MsgData& contact);
    // Whether the environment lies between the hero's striking primitive and `enemy` (false
    // when the enemy refuses the test).
    bool CheckDetectEnvBetweenHeroAndEnemy(GameObjHandle enemy, uint32_t primitive) const;
    void ApplyDamageToTarget(const PhysicPrimCollision_MsgData& contact, HitData& hit, BXVector3 point, BXVector3 dir);
    void ApplyDamageModifyCurrentHitData(const PhysicPrimCollision_MsgData& contact, HitData& hit,
                                         const BXVector3& point, const BXVector3& dir);
    void TriggerControllerAndCameraShake(uint32_t shakeIndex);
    // Each zero value of `freeze` taken from the freeze block's four fields (from byte 12: hold,
    // scale, blend in, blend out); a block shorter than them leaves the values as they are.
    static void FillCombatFreezeFrameMissingData(FreezeFrameOnHitData& freeze, const uint8_t* block, uint32_t size);
    // Results, freezes and effects.
    GameObjHandle GetComboHitCombatFX(uint32_t node) const;
    // Fills the effect table from the effects block's array of {node, effect CRC, variant}
    // (entries past the array's count stay the end marker); an array or entry outside the
    // block ends the table there, with one line.
    void LoadComboHitFX(const void* effectsBlock);
    void SpawnCombatFXVKHitTarget(const BXVector3& position, GameObjHandle effect);
    // A manifold with an enemy while the combat primitives are on: each of its points (four at
    // most) handed to the contact handler as a contact of the hero's first primitive.
    void CheckComboColHit(const PSRedirector_Update_MsgData& manifold, const PSContactPoint_Info* points, uint32_t count);
    // The hit effect and sound at a bone of the hero (moved by `offset` along its axes, dropped
    // to the ground when asked).
    void AnimEventHeroHitFX(uint32_t boneCrc, const BXVector3& offset, bool toGround, GameObjHandle effect);
    void ApplyFreezeFrameTimeScale(const FreezeFrameOnHitData& freeze);
    void DoEnemyDeathFreezeFrameNow(const FreezeFrameOnHitData& freeze, const RegisterCamData* camera);
    // The sequence of the current move; its phase ends.
    void PlayCombatCurrentMoveAnimSequence(uint8_t transition, float blend);
    // Each paired entry i of the current move activates paired object i (the move's keep flag
    // passed on); an entry shorter than its record is refused with a line.
    void ActivateCurrentMovePairedObjects();
    static bool DefaultComboAnimEndCallback(void* owner, AnimCueEnd_MsgData* message, uint32_t phase);
    // Switches on the combat primitives whose bits (0-4) are set.
    void ActivateCombatCollisions(uint32_t switches);
    // The windows, swings and hit changes a move's animation events carry (0: not one of them).
    int32_t HandleCombatFlowAnimEvent(const AnimEvent_MsgData& event);
    // The fighting loop's messages (0: not one of them).
    int32_t HandleCombatFlowMessage(uint32_t message, void* data);

protected:
    CombatFlowState mCombatFlow;
    // The rush's effect (its object and the bone it starts on) and the velocity the combo's
    // outro starts with: the hero's block has no fields for them, so no effect and no velocity.
    GameObjHandle mhRushFXObject = kInvalidGameObjHandle;
    uint32_t muiRushFXBone = 255;
    // The rush's effect, started with the move and killed at its end.
    FXResultSlot mRushFXSlot;
    BXVector3 mvComboOutroVelocity;
    // The object whose body the hero's does not push while a grab holds it; -1 none.
    GameObjHandle mhCollisionPartner = kInvalidGameObjHandle;
    // The swing kick's reset delay, stored when a swing's blow lands.
    float mfSwingKickTargetResetDelay = 0.0f;
    // ===== end of combat flow =====
