// BaseHeroVK's class body: the driven hero, autopilot, voice, footsteps and effects. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
public:
    // ===== Driven hero, autopilot, voice, footsteps and effects (BaseHeroVKExternal.cpp,
    // BaseHeroVKVoice.cpp, BaseHeroVKFx.cpp) =====
    // An exit state beyond the hero's states becomes Idle (logged once per message); -1 stays.
    uint32_t ValidExitState(uint32_t exitState) const;
    bool IsInteractingWithWebPPOrSwitch();
    void InitForceWalkTurnSpeeds();
    void UpdateForceWalkLeftRightBlend(float dt);
    // The forced-walk event animation entry for an event at offset d (29 right, 31 left, 30
    // above within 0.3 to the side).
    static uint32_t ForceWalkEventEntry(const BXVector3& d, const BXVector3& up, const BXVector3& right);
    void SetBodyFriction(float friction);
    // The push-back velocity of a kind (0 or 1; larger kinds count as 1).
    static BXVector3 OffLimitPushBackVelocity(const BXVector3& direction, uint8_t kind);
    void SetPushBackKind(uint8_t kind) { mucPushBackKind = kind; }
    // The autopilot's navigation mode from the state flag word (crawl 4, 0x4000 2, 0x40 5, Fall
    // 3, else ground 1).
    static uint8_t AutopilotNavigationMode(uint32_t flagWord, uint32_t state);
    float GetAutopilotStick(float* x, float* y);
    void StartAutopilot(GameObjHandle target, uint32_t nameCRC);
    void StopAutopilot();
    bool IsAutopilotOn() const { return mbAutopilot; }
    AutopilotHelper& GetAutopilot() { return mAutopilot; }
    bool HandleDrivenAction(const DoActionData* data);
    uint32_t GetLookSnapCount() const { return muiLookSnaps; }
    uint32_t GetBodyResetCount() const { return muiBodyResets; }
    // kMsg_StartExternalControl, kMsg_StopExternalControl and kMsg_ReleaseExternalControlModule,
    // each carrying the module.
    int32_t HandleExternalControlModuleMessage(uint32_t message, void* data);
    // The module holding layer 0 that takes the physics callbacks; null when none.
    VKExternalControlModule* PhysicsModule() const;
    VKExternalControlModule* GetExternalControlModule() const { return mpExternalControlModule; }
    VKExternalControlModule* GetPendingExternalControlModule() const { return mpPendingExternalControlModule; }
    // The stored controller record's flag word, applied in ExternalControl.
    void ApplyControllerUpdate();
    const ControllerUpdateMsgData& GetControllerRecord() const { return mControllerRecord; }
    bool IsControllerEscapeAllowed() const { return mbControllerEscape; }
    // The combat-ready window's way out: web grab and combo, jump, or the stick (a move-type
    // change) or a web swing, which close the window. True when it acted.
    bool AllowMovementAndCombat(float dt);
    // The movement-cancel window's way out: the stick with an accepted move-type change closes
    // it. True when the window is closed (false when it was never open).
    bool AllowMovement();

    // Grunts: one record of the grunt block.
    using GruntItem = ParamDescBlocks::Grunt_ItemArgs;
    enum GruntDraw : uint8_t { kGrunt_Nothing = 0, kGrunt_BodyOnly = 1, kGrunt_LineA = 2, kGrunt_LineB = 3 };
    // The draw for a random word: nothing for weights summing to 0, negative or too large; line
    // B's band gives the body sound alone while crawling on a wall.
    static GruntDraw DrawGrunt(const int32_t weights[3], uint32_t random, bool crawling);
    // The voice-over type of a drawn line: the priority when nonzero, else 5 (A) or 4 (B).
    static uint32_t GruntVOType(GruntDraw draw, uint32_t priority);
    // Record `type` of a grunt block blob (false when the block or the record is missing).
    static bool ReadGruntItem(const void* block, uint32_t type, GruntItem* out);
    void PlayGruntVO(const GruntItem& item, uint32_t bone, Enums::VOPriorityType_e priority);
    bool TryPlayEventSpecificGrunt(Enums::BaseHeroGruntType_e type, Enums::VOPriorityType_e priority);
    void TryPlayEnemyGrunt(Enums::BaseEnemyGruntType_e type);
    void SetGruntOverrides(const void* block) { mpGruntOverrides = block; }
    uint32_t GetLastGruntDraw() const { return mucLastGruntDraw; }
    uint32_t GetGruntBodyCount() const { return muiGruntBodies; }
    uint32_t GetGruntLineCount() const { return muiGruntLines; }
    uint32_t GetLastGruntVOType() const { return muiLastGruntVOType; }

    // Footsteps.
    static constexpr uint32_t kFootSurfaces = 16;
    // 100 × (speed × 0.4 below 2.5, else 1).
    static float FootstepVariable(float speed);
    // Record `index` of a footstep block blob: its surface and the effect, sound and walk sound
    // names (false beyond the list or the block).
    static bool ReadFootstepRecord(const void* block, uint32_t index, uint32_t* surface, uint32_t crcs[3]);
    // Entry `index` of a table, entry 0 when beyond it or empty (-1).
    static uint32_t FootTableEntry(const uint32_t* table, uint32_t count, uint32_t index);
    // Whether a foot at `offset` from its reference point touches: within √0.02 on a ledge,
    // else below 0.12 (0.1 without a current state).
    static bool FootInContact(const BXVector3& offset, bool ledge, bool noState);
    void StartFootFX(const BXVector3& position);
    void Footstep(uint32_t foot, const BXVector3& position, float speed);
    void UpdateFootSound(float dt);
    // A landing touches down at once: its footstep (see BaseHeroVKVoice.cpp).
    void FootstepsOnStateEntered(uint32_t state);
    void SetLedgeSurfaceIndex(uint32_t index) { muiLedgeSurface = index; }
    void SetLedgeSpline(GameObjHandle spline) { mhFootLedgeSpline = spline; }
    uint32_t GetFootstepCount() const { return muiFootsteps; }
    uint32_t GetLastFootSound() const { return muiLastFootSound; }
    uint32_t GetLastFootFX() const { return muiLastFootFX; }
    float GetLastFootVariable() const { return mfLastFootVariable; }

    // Effects.
    struct FXHitData {
        GameObjHandle ahFX[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
        uint32_t uiSound = 0xFFFFFFFFu;
        BXVector3 vPos;
        uint8_t ucAttachToBones = 0;
        uint8_t ucFlag = 0;
        uint32_t auiBones[3] = {kNoBone, kNoBone, kNoBone};
        uint8_t ucAtNearestHurtBone = 0;
    };
    // True when the effects and sound played.
    bool SpawnCombatFXVKHurt(const FXHitData& fx, bool useCooldown);
    // True when the ground was found within 10 m below the reference point.
    bool PlayFXImpactOnGround(uint32_t size);
    bool PlayGroundSlam();
    void StartLandFXOnObject(GameObjHandle object);
    void WallCrawlFootStepFX(uint32_t limb);
    // True when something played (an override with cue -1 plays nothing).
    bool ManageCueOverride(uint32_t key);
    int32_t HandleFXPostAnimEvent(void* data);
    void SetHurtFXReady(bool ready) { mbHurtFXReady = ready; }
    // The camera an animation event starts (0x0DF1059D) with its settings: mode 2 or 3 (3 also
    // focuses it on the first combat object) and the value kMsg_ComboCameraStart carries.
    void SetPendingAnimCamera(GameObjHandle camera, uint8_t mode, float value, GameObjHandle focus);
    GameObjHandle GetPendingAnimCamera() const { return mhPendingAnimCamera; }
    uint32_t GetAreaAttacks() const { return muiAreaAttacks; }
    uint32_t GetComboMovesEnded() const { return muiComboMovesEnded; }
    uint32_t GetEffectsStarted() const { return muiEffectsStarted; }
    uint32_t GetSoundsStarted() const { return muiSoundsStarted; }
    struct CueOverride {
        uint32_t uiKey, uiCue, uiSecond, uiBone;
    };
    static constexpr uint32_t kMaxCueOverrides = 8;
    static constexpr float kHurtFXCooldown = 0.5f;

protected:
    void InitVoiceAndFootsteps();
    void UpdateHurtFXCooldown(float dt);
    uint32_t StartHeroSound(uint32_t cue);
    bool mbControllerEscape = false;
    // The move-by-animation settings a controller's record writes (0x20): offsets and module
    // flags (69 with 0x2000, else 0).
    BXVector3 mvMoveByAnimTranslation{1.0f, 1.0f, 1.0f};
    BXVector3 mvMoveByAnimOrientation{1.0f, 1.0f, 1.0f};
    uint32_t muiMoveByAnimModuleFlags = 0;
    bool mbAllowMovementAndCombat = true;
    uint32_t muiLookSnaps = 0;
    uint32_t muiBodyResets = 0;
    uint32_t muiForceWalkEventAnim = 0xFFFFFFFFu;
    uint32_t muiForceWalkLeanAnim = 0xFFFFFFFFu;
    float mfForceWalkLean = 0.0f;
    uint8_t mucPushBackKind = 0;
    uint32_t muiPushBackFlags = 0;
    float mfPushBackAnimLeft = -1.0f;
    // Grunts.
    uint32_t muiGruntBlock = 0xFFFFFFFFu;
    const void* mpGruntOverrides = nullptr;
    uint8_t mucLastGruntDraw = 0;
    uint32_t muiGruntBodies = 0;
    uint32_t muiGruntLines = 0;
    uint32_t muiLastGruntVOType = 0;
    // Footsteps, by surface (resources and effect objects; -1 none).
    uint32_t mauiFootFX[kFootSurfaces] = {};
    uint32_t mauiFootSounds[kFootSurfaces] = {};
    uint32_t mauiWalkFootSounds[kFootSurfaces] = {};
    uint32_t muiFootSoundHandle = 0xFFFFFFFFu;
    uint32_t muiZipSwingSound = 0xFFFFFFFFu;
    uint32_t muiLedgeSurface = 0;
    GameObjHandle mhFootLedgeSpline = kInvalidGameObjHandle;
    bool mabFootContact[2] = {false, false};
    BXVector3 mavFootOffset[2];
    float mafFootSpeed[2] = {0.0f, 0.0f};
    uint32_t muiFootsteps = 0;
    uint32_t muiLastFootSound = 0xFFFFFFFFu;
    uint32_t muiLastFootFX = 0xFFFFFFFFu;
    float mfLastFootVariable = 0.0f;
    uint32_t muiFootUpdateFrame = 0xFFFFFFFFu;  // the frame of the last foot contact update
    uint32_t muiLastStepFoot = 2;               // the foot of the last footstep (2: none yet)
    // Effects.
    bool mbHurtFXReady = true;
    float mfHurtFXCooldown = 0.0f;
    uint32_t muiEffectsStarted = 0;
    uint32_t muiAreaAttacks = 0;
    uint32_t muiComboMovesEnded = 0;
    GameObjHandle mhPendingAnimCamera = kInvalidGameObjHandle;
    GameObjHandle mhPendingAnimCameraFocus = kInvalidGameObjHandle;
    uint8_t mucPendingAnimCameraMode = 0;
    float mfPendingAnimCameraValue = 0.0f;
    uint32_t muiSoundsStarted = 0;
    uint32_t mauiImpactFX[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t mauiImpactSounds[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    CueOverride maCueOverrides[kMaxCueOverrides] = {};
    GameObjHandle mauiHurtFX[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiHurtFXSound = 0xFFFFFFFFu;
    bool mbVisualTarget = false;
    uint8_t mucVisualTargetMode = 0;
    GameObjHandle mahVisualTargetMarkers[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    uint32_t muiCueOverrideCount = 0;
    // ===== end of the driven hero, voice, footsteps and effects =====
