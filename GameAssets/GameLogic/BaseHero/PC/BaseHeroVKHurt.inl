// BaseHeroVK's class body: hurt, stun, death and look-at. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
public:
    // ---- Hurt, stun, death and look-at (BaseHeroVKHurt.cpp, BaseHeroVKHurtStates.cpp,
    // BaseHeroVKStun.cpp, BaseHeroVKDeath.cpp, BaseHeroVKLookAt.cpp) ----
    // Hurt flags.
    static constexpr uint32_t kHurtFlag_Dead = 0x01;
    static constexpr uint32_t kHurtFlag_DeadOnCrawl = 0x02;
    static constexpr uint32_t kHurtFlag_KillOnGroundDeathEnd = 0x04;
    static constexpr uint32_t kHurtFlag_AcceptAnyAttacker = 0x20;
    static constexpr uint32_t kHurtFlag_Chained = 0x40;
    // The body's main animation node (the reactions play there) and the additive hurt layer.
    static constexpr uint32_t kHurtAnimNode = 0xE754006A;
    static constexpr uint32_t kAdditiveHurtNode = 0x3701DC3C;
    // What an animation missing from the data lasts (its end still comes, from the hurt update).
    static constexpr float kMissingHurtAnimTime = 0.5f;
    // The stunned-mode block (type 0xF392546D): times from byte 12, the screen effect's fade time
    // and weight, the three allow words at 0x2C, 0x30, 0x34, then the ground and crawl wander
    // blocks. A block shorter than a field leaves the default block's value for it.
    struct StunWander {
        float fMinFactor = 1.0f;
        float fMaxFactor = 1.0f;
        float fMaxOffsetDeg = 0.0f;
        float fTransition = 0.0f;
        float fHold = 0.0f;
    };
    struct StunnedModeArgs {
        static constexpr uint32_t kType = 0xF392546D;
        static constexpr uint32_t kOffFadeIn = 0x0C, kOffFull = 0x10, kOffFadeOut = 0x14, kOffScreenFade = 0x1C,
                                  kOffScreenWeight = 0x28, kOffAllowJump = 0x2C, kOffAllowSwing = 0x30,
                                  kOffAllowAbility = 0x34, kOffGroundWander = 0x38, kOffCrawlWander = 0x4C,
                                  kSize = 0x60;
        float fFadeIn = 0.5f;
        float fFull = 3.0f;
        float fFadeOut = 0.5f;
        float fScreenFade = 0.0f;
        float fScreenWeight = 1.0f;
        uint32_t uiAllowJump = 0;
        uint32_t uiAllowSwing = 0;
        uint32_t uiAllowAbility = 0;
        StunWander ground;
        StunWander crawl;
        // The fields `size` bytes of `block` hold over `defaults`.
        static StunnedModeArgs Read(const void* block, size_t size, const StunnedModeArgs& defaults);
    };
    // The hurt tuning (the general tuning block's hurt fields).
    struct HurtTuning {
        static constexpr uint32_t kOffStrongTime = 0x100, kOffStrongGravity = 0x104, kOffGiantTime = 0x108,
                                  kOffGiantGravity = 0x10C, kOffDamageFactors = 0x110, kOffDeathMusic = 0x11C,
                                  kOffDeathEffect = 0x120, kOffElectricTime = 0x124, kOffElectricRecover = 0x128,
                                  kOffGlowColour = 0x12C, kOffDeathTime = 0x13C;
        float fStrongTime = 1.0f;
        float fStrongGravity = -20.0f;
        float fGiantTime = 1.5f;
        float fGiantGravity = -20.0f;
        float afDamageFactors[3] = {1.0f, 1.0f, 1.0f};
        uint32_t uiDeathMusic = 0xFFFFFFFFu;
        uint32_t uiDeathEffect = 0xFFFFFFFFu;
        float fElectricTime = 1.0f;
        float fElectricRecover = 0.5f;
        float afGlowColour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
        float fDeathTime = 1.0f;
    };
    HurtTuning GetHurtTuning() const;
    // The damage a hit deals after the difficulty factor: a negative, non-finite or too large
    // product gives 0 or the largest value, never a wrapped one.
    static uint32_t ScaledDamage(int32_t damage, float factor);
    // The reaction a hit type leads to (after the filters).
    enum HurtReaction_e : uint32_t {
        kReaction_None,
        kReaction_Light,
        kReaction_Strong,
        kReaction_Giant,
        kReaction_AdditiveElectric,
        kReaction_AdditiveSmall,
    };
    static HurtReaction_e ReactionOfHitType(uint32_t type);
    // The side slot for |a| <= |b| (b >= 0 first, else second), else the front/back slot (a >= 0
    // the fourth, else the third), from the first of four slots.
    static uint32_t DirectionalSlot(uint32_t first, float a, float b);
    void StartHurtCoolDownTimer(bool longTimer);
    // (HandleHurtAnimEnd and HandleFPDeathAnimEnd are links of the animation-end chain below.)
    bool CheckGiantHurtWallHit(const BUVector3& normal);
    void UpdateStunnedMode(float dt);
    float GetCurrentStunnedFactor() const;
    float GetStunnedMovementFactor() const;
    void UpdateOrientationInStunnedMode(float dt);
    bool IsInStunnedMode() const { return mucStunPhase != 0 || mbStunned; }
    uint32_t GetStunPhase() const { return mucStunPhase; }
    uint32_t GetHurtFlags() const { return muiHurtFlags; }
    GameObjHandle GetLastAttacker() const { return mhLastAttacker; }
    const StunnedModeArgs& GetStunArgs() const { return mStunArgs; }
    // kAction_PropelHero (the named object's flattened forward becomes the propelled direction;
    // HurtPropelled) and kAction_StartStunnedMode (the named stunned-mode block); false for
    // other actions.
    bool HandleHurtAction(const DoActionData* data);
    // The hit entry point of kMsg_HitData: the record of `size` payload bytes.
    void ReceiveHitMessage(const void* data, size_t size);
    // Look-at.
    void LookAtTarget(GameObjHandle target, float dt, const uint32_t* bone, bool keepUp, const BUVector3* up,
                      float heightOffset);
    bool UpdateLookAt(const BUVector3& point, float dt, BUVector3* direction);
    bool UpdateLookAt(GameObjHandle target, float dt);
    void ReOrientHeroCam(const BUVector3* pitchDirection, const BUVector3* yawDirection, float speed,
                         Enums::CamContext_e context);
    // The record ReOrientHeroCam posts (24 bytes).
    struct CamJITSettingsData {
        uint32_t uiContext;
        GameObjHandle hCamera;
        float fPitchFromVertical;
        float fYawOffset;
        float fSpeed;
        uint32_t uiReferenceMode;
    };
    static_assert(sizeof(CamJITSettingsData) == 24, "the camera direction request is 24 bytes");
    // The pitch and yaw ReOrientHeroCam derives (-1 for a missing direction).
    static float CamPitchFromVertical(const BUVector3* pitchDirection);
    static float CamYawOffset(const BUVector3* yawDirection);
    // ---- end of hurt, stun, death and look-at ----
