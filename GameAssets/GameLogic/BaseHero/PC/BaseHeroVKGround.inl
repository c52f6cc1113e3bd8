// BaseHeroVK's class body: ground locomotion. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
public:
    // ===== Ground locomotion: the state hooks, the stick, the ground velocity and turning, the
    // animation set and its events, and the physics callbacks =====
    static constexpr uint32_t kAnimSlotCount = 189;
    static constexpr uint32_t kNoAnim = 0xFFFFFFFFu;
    static constexpr uint32_t kInputMoveX = 35;
    static constexpr uint32_t kInputMoveY = 36;
    // Offsets of the hero parameter block read by the ground movement.
    static constexpr uint32_t kParam_MaxGroundSpeed = 0x1C;
    static constexpr uint32_t kParam_RunCycleSpeed = 0x34;
    static constexpr uint32_t kParam_MinGroundSpeed = 0x38;
    static constexpr uint32_t kParam_WalkCycleSpeed = 0x50;
    static constexpr uint32_t kParam_LeanTolerance = 0x11C;
    static constexpr uint32_t kParam_LeanRate = 0x134;
    static constexpr uint32_t kParam_LeanMaxTurnRate = 0x138;
    static constexpr uint32_t kParam_AirDragCoefficient = 0x16C;
    static constexpr uint32_t kParam_WallLaunchSpeed = 0x188;
    static constexpr float kMaxFallSpeed = 25.0f;
    // The requesters of a smooth pause (bits of its mask); only bit 0 pauses the hero object.
    enum SmoothPauseMaskIndex_e : uint32_t { kSmoothPause_Object = 0 };
    // Nodes and blenders of the hero's animation trees.
    static constexpr uint32_t kNode_Body = 0xE754006A;
    static constexpr uint32_t kNode_Facial = 0x6510FD96;
    static constexpr uint32_t kNode_HurtAdditive = 0x3701DC3C;
    static constexpr uint32_t kNode_IdleLayer = 0x7EADA0FE;
    static constexpr uint32_t kNode_LookLayer = 0x610B1944;
    static constexpr uint32_t kNode_LookBase = 0xF0CBD9AA;
    static constexpr uint32_t kNode_StrafeBlend = 0xCD8702BD;
    static constexpr uint32_t kNode_StrafeFwd = 0xD387697E;
    static constexpr uint32_t kNode_StrafeSide = 0xC74464C3;
    static constexpr uint32_t kNode_RunCue = 0x5DA70E8D;
    static constexpr uint32_t kNode_WalkCue = 0xBE9FB61A;
    static constexpr uint32_t kNode_RunTreeBlend = 0xAE8E0374;
    static constexpr uint32_t kBlender_WalkRun = 0xD1EE8437;
    static constexpr uint32_t kBlender_Lean = 0x0D225704;
    static constexpr uint32_t kNode_LeanA = 0x9A9D0130;
    static constexpr uint32_t kNode_LeanB = 0x3A2661CC;
    static constexpr uint32_t kBlender_MoveFade = 0xE7F41AD7;
    static constexpr uint32_t kNode_ProcUser = 0xF1C720B4;
    // The name CRC of an animation slot (0xFFFFFFFF for the slots the base hero leaves empty).
    static uint32_t AnimSlotCRC(uint32_t slot);
    // The animation of a slot (-1 when missing or beyond the table).
    uint32_t GetAnim(uint32_t slot) const { return slot < kAnimSlotCount ? mauiAnims[slot] : kNoAnim; }

    // The stick as logic inputs idX and idY give it (y up positive), reshaped to
    // 0.1 + 0.9 m² from magnitude 0.1 on; the magnitude, capped at the hero's maximum.
    float GetAnalogInput(float* x, float* y, uint32_t idX, uint32_t idY);
    // The stick as a world direction on the plane normal to `up` ((0, 1, 0) when null), in the
    // camera's frame (or `camera`'s); *magnitude gets the stick magnitude.
    BXVector3 GetInputDirectionRelativeToCam(float* magnitude, const BXVector3* up = nullptr,
                                             const BXMatrix3* camera = nullptr);
    // The velocity rule of the ground movement: direction d, stick magnitude m, ground normal
    // n, the body's current velocity and the two speeds; never a non-finite velocity
    // (kScale scales the stick's share, as the stunned mode does).
    static BXVector3 GroundVelocity(const BXVector3& d, float m, const BXVector3& n, const BXVector3& current,
                                    float minSpeed, float maxSpeed, float kScale = 1.0f);
    // A speed of the tuning: negative ones count as 0 (logged once).
    float GroundSpeedParam(uint32_t offset, float fallback) const;
    void UpdateOrientationFromInput(float dt, bool useSurfaceUp, bool keepTurning);
    void UpdateOrientationFromVel(float dt, bool useSurfaceUp);
    void UpdateOrientationFromShootingPerspective(float dt);
    bool UpdateUp(float dt, const BXVector3& wantedUp, bool instant);
    bool CheckStateChangePossibleFromAnim(float dt);
    // The lean: the turn rate toward the factor and the lean cues.
    void UpdateMoveAnimBlend(float dt);
    float GetOrientationAnimBlendFactor(float dt);
    void StartCombatIdleAnim();
    int32_t HandleGroundMoveAnimEnd(void* data);
    void PlayRunAnim(bool restart, uint32_t state);
    void PlayStrafeAnim(bool restart);
    void UpdateAnimIdle(float dt);
    // The running start (the triggers set the kind and the two times before BeginRunningStart).
    void SetRunningStartParams(uint32_t kind, float switchTime, float endTime);
    void UpdateRunningStartStatus(float dt);
    void EndRunningStart();
    bool IsRunningStartActive() const { return mucRunStartPhase == 2 || mucRunStartPhase == 3; }
    bool ShouldUseRunningStartFakedInput() const { return IsRunningStartActive(); }
    float GetRunningStartAnalogInputRatio() const;
    BXVector3 GetRunningStartCurrentFakedWorldInput() const;
    // Leg and pelvis targets.
    bool GetRunLegPosAndNormal(uint32_t leg, const BXVector3& groundNormal, BXVector3& outPos, BXVector3& outNormal);
    void UpdateIKPelvisPos(float dt, const BXVector3* footTargets, float rate);
    void InitRunIK();
    // A bone's world position by bone-table entry (`fallback` when unresolved).
    BXVector3 IKBonePos(uint32_t entry, const BXVector3& fallback) const;
    void UpdateTorsoPosOri(const BXVector3& pos, float angle);
    // The events of the effects pass and of combat (their parts fill them): nonzero when taken.
    int32_t HandleFXAnimEvent(void* data);
    virtual int32_t HandleCombatAnimEvents(void* data);
    // The animation-end links of the other mechanics (their parts fill them).
    int32_t HandleCombatAnimEnd(void* data);
    int32_t HandleWebswingAnimEnd(void* data);
    int32_t HandleWebzipAnimEnd(void* data);
    int32_t HandleJumpAnimEnd(void* data);
    int32_t HandleLandAnimEnd(void* data);
    int32_t HandleHurtAnimEnd(void* data);
    int32_t HandleCrawlAnimEnd(void* data);
    int32_t HandleGrabAnimEnd(void* data);
    int32_t HandleAerialWebGrabAnimEnd(void* data);
    int32_t HandleFPDeathAnimEnd(void* data);
    // kMsg_PickUpObject: the object, a word and the pick-up animation; enters PickUpObj.
    void HandlePickUpObject(const void* data);
    // The support velocity (of what the hero stands on) this physics step.
    const BXVector3& GetSupportVelocity() const { return mvSupportVelocity; }
    const BXVector3& GetVelocitySnapshot() const { return mvVelSnapshot; }
    uint32_t GetPreviousState() const { return muiPreviousState; }
    uint32_t GetSmoothPauseMask() const { return muiSmoothPauseMask; }
    uint32_t GetGroundMaterial() const { return muiGroundMaterial; }
    // The off-limit push-back: its horizontal direction and whether one is set.
    const BXVector3& GetPushBackDirection() const { return mvPushBackDir; }
    bool HasPushBack() const { return mbPushBack; }
