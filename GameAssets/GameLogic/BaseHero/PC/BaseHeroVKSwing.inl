// BaseHeroVK's class body: web swing. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
protected:
    // ============================================================================================
    // Web swing (BaseHeroVKSwing.cpp): the swing and zip inputs, the swing's anchor, the states
    // JumpToWebSwing (10), WebSwingIn (45), WebSwing (46), WebSwingOut (47) and CrawlToSwing (83),
    // the pendulum of the physics pre-update, the swing animation blend, the ropes of the
    // animation events and the collision prediction of the swing arc.
    // Log ("hero"): "F<frame> <name> anchor <node name|free> at x y z rope L state s" when a swing
    // accepts an anchor, "F<frame> <name> swing release v x y z"; ("heroframe") one line per
    // physics step while attached: "F<frame> <name> swing rope L dist d".
    // --------------------------------------------------------------------------------------------
public:
    static constexpr uint32_t kInput_Swing = 58;
    static constexpr uint32_t kInput_Zip = 59;
    static constexpr uint32_t kInput_WebShot = 60;
    static constexpr uint32_t kReward_Anchors = 25;
    static constexpr uint32_t kReward_WebSwing = 26;
    static constexpr uint32_t kSwingCameraSlot = 7;
    // Hand and wall bits of the swing (one byte): wall flag A, wall flag B, the left hand swings.
    static constexpr uint8_t kSwingWallA = 0x1, kSwingWallB = 0x2, kSwingLeftHand = 0x4;
    // The swing's environment-collision flag on its primitive and the body's swing physics flag.
    static constexpr uint32_t kSwingColEnvFlag = 0x2000000u;
    static constexpr uint32_t kSwingBodyFlag = 0x1u;
    // The pull and speed limit the swing gives the pendulum at full rope ratio.
    static constexpr float kSwingPullAtFullRatio = 70.0f;
    static constexpr float kSwingLimitAtFullRatio = 30.0f;
    // Tuning of the swing (hero parameter block).
    static constexpr uint32_t kParam_SwingSideAtLong = 0xB0;
    static constexpr uint32_t kParam_SwingForwardAtLong = 0xB4;
    static constexpr uint32_t kParam_SwingSideAtShort = 0xC0;
    static constexpr uint32_t kParam_SwingForwardAtShort = 0xC4;
    static constexpr uint32_t kParam_SwingLookSpeed = 0x20;
    static constexpr uint32_t kParam_RopeRatioShort = 0x30;
    static constexpr uint32_t kParam_RopeRatioLong = 0x54;

    // The shared swing-and-zip button: held time, hold time, tap time and the last value.
    struct SwingButtonTimers {
        float fHeld = 0.0f;
        float fHold = 0.0f;
        float fTap = 0.0f;
        float fPrevious = 0.0f;
    };
    // One frame of the shared button with value `a`: whether it decided, and which.
    static bool SameButtonStep(SwingButtonTimers& t, float a, float dt, bool& swing, bool& zip);
    // The four steering tunables: sideways and forward at rope ratio 0 (short) and 1 (long).
    struct SwingSteerTuning {
        float fSideShort = 0.0f, fForwardShort = 0.0f, fSideLong = 0.0f, fForwardLong = 0.0f;
    };
    // The steering acceleration of one swing frame: rope direction (anchor-ward), velocity, the
    // hero's unit forward axis, the stick direction and magnitude, the rope-length ratio.
    static BXVector3 WebSwingSteering(const BXVector3& ropeDir, const BXVector3& velocity, const BXVector3& forward,
                                      const BXVector3& stick, float magnitude, float lengthRatio,
                                      const SwingSteerTuning& tuning);
    // How long the rope is between tunings 0x30 and 0x54, 0 to 1 (0 when they are equal).
    static float RopeLengthRatio(float length, float shortLength, float longLength);
    // How short the rope is: (ideal - length) / (ideal - 3.5), 0 to 1.
    static float RopeShortness(float length);

    bool CheckWebSwingFromSameInput(bool& swing, bool& zip, float dt);
    bool TryDoWebSwing();
    void UpdateAnchorData();
    float GetRopeRatio() const { return RopeShortness(mWebSwing.fRopeLength); }
    void StartWebSwingAttached();
    void EnableSwingCollisions(bool on);
    void UpdateWebSwingAnimBlend(float angle, float dt);
    void SwapWebSwingHandIfOnWallSide();
    void UpdateSwingOffset(float dt);
    void UpdateWebSwingCollisionPrediction(float dt);
    void ApplySwingOutImpulse();
    void CreateWebSwingInRope(WebRopeData& data);
    void CreateWebClimbRope(WebRopeData& data);
    // An animation's rope block (`size` bytes): false (nothing made) for a block shorter than
    // StartWebRopeArgs or a state that makes no rope.
    bool HandleWebRopeAnimEvent(const void* block, uint32_t size);
    // The swing animations' rope event (name CRC of "StartWebRope") and its handling.
    static uint32_t RopeEventId();
    bool HandleSwingRopeEvent();
    // The pull event of a puzzle holding the hero: a rope from his right hand to the puzzle.
    bool HandlePullRopeEvent(uint32_t value);
    bool CheckCrawlToSwing(float dt);
    // The pendulum step of the physics pre-update (while attached).
    void PreUpdateWebSwing(float dt);
    // The swing planning's view of the hero.
    SwingHeroState MakeSwingHeroState();
    bool IsSwingAttached() const { return mbSwinging; }
    uint8_t GetSwingHandFlags() const { return mucSwingHandFlags; }
    uint8_t GetSwingPhase() const { return mucSwingPhase; }
    uint8_t GetAnchorResult() const { return mucAnchorResult; }
    const GetAnchorData& GetStoredAnchor() const { return mStoredAnchor; }
    GameObjHandle GetSwingRope() const { return mhSwingRope; }
    // The web-ready flag: the swing and zip inputs were let go since the last swing or zip.
    bool IsWebReady() const { return mbSwingZipReleased; }
    float GetSmallOscillationTime() const { return mfSmallOscTime; }
    bool IsSmallOscillation() const { return mbSmallOsc; }
    const BXVector3& GetSwingPlaneNormalNow() const { return mvSwingPlaneNormal; }
    WebSwingHelper& GetSwingHelper() { return mWebSwing; }
    WebSwingPlanner& GetSwingPlanner() { return mSwingPlanner; }
    const SwingButtonTimers& GetSwingButtonTimers() const { return mSwingButton; }
    GameObjHandle GetExternalRope(uint32_t i) const { return i < 3 ? mahExternalRopes[i] : kInvalidGameObjHandle; }

protected:
    // The web shot asked from a swing (the web-shot module takes it when it exists).
    void RequestSwingWebShot();
    // The zip start the swing input hands on to (the zip's TryDoWebZip plugs in here).
    bool SwingTryWebZip();
    // The crawl surface's normal (the crawl's own once it exists).
    BXVector3 SwingCrawlNormal() const;
    // The swing camera of slot 7 (-1 none).
    GameObjHandle SwingCamera() const;
    void SendSwingCamSide(int32_t side);
    // Plays a swing animation slot on the body node.
    bool PlaySwingAnim(uint32_t slot, uint32_t flags, uint8_t transition, float blend, float w0 = 0.0f);
    bool SwingAnimPlaying(uint32_t slot);
    void LogSwingAnchor(const GetAnchorData& data, float rope);
    // Hangs the swing from a node the indicator holds; false when it holds none usable.
    bool TakeIndicatedNode(const SwingHeroState& hero);
    void CommitSwingAnchor(const GetAnchorData& data, float rope, const BXVector3& point);
    void SwingWebShotInput();

    WebSwingPlanner mSwingPlanner{mAnchorHelper, mWebSwing};
    GetAnchorData mStoredAnchor;
    GetAnchorData mCommittedAnchor;
    BXVector3 mvCommittedSwingAnchor;
    BXVector3 mvSwingInDirection;
    BXVector3 mvSwingPlaneNormal{1.0f, 0.0f, 0.0f};
    BXVector3 mvCarriedMotion;
    float mfCarriedSpeed = 0.0f;
    SwingButtonTimers mSwingButton;
    uint8_t mucAnchorResult = 0;
    uint8_t mucSwingPhase = 0;
    uint8_t mucSwingHandFlags = 0;
    float mfSmallOscTime = 0.0f;
    float mfSwingHitListTimer = 0.0f;
    float mfSwingStateTime = 0.0f;
    float mfSwingInBlend = 0.0f;
    float mfSwingOffsetRatio = 0.0f;
    float mfPredictionTimer = 0.0f;
    float mfSwingOutTimer = 0.0f;
    float mfSwingStartAngle = 0.0f;
    float mfSwingSpan = 0.0f;
    float mfSwingProgress = 0.0f;
    float mfSwingLastAngle = 0.0f;
    uint32_t muiSwingSound = 0xFFFFFFFFu;
    uint32_t muiPendingWebShotNode = 0;
    GameObjHandle mhSwingRope = kInvalidGameObjHandle;
    GameObjHandle mahClimbRopes[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhWebStrikeRope = kInvalidGameObjHandle;
    GameObjHandle mahExternalRopes[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhWebLine = kInvalidGameObjHandle;
    GameObjHandle mhTempAnchor = kInvalidGameObjHandle;
    GameObjHandle mhSwingKickTarget = kInvalidGameObjHandle;
    GameObjHandle mhCombatTarget = kInvalidGameObjHandle;
    bool mbSmallOsc = false;
    bool mbAnchorValid = false;
    bool mbAnchorRefreshed = false;
    bool mbAnchorSearchBlocked = false;
    bool mbAnchorUpdateSuspended = false;
    // ============================================================================================
