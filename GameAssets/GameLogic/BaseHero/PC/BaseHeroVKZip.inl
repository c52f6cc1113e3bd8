// BaseHeroVK's class body: web zip and perching. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
public:
    // ============================================================================================
    // Web zip and perching (BaseHeroVKZip.cpp, BaseHeroVKPerch.cpp): the zip to a node along a
    // two-point spline (WebZip 40), the leap off it (WebZipLeap 41), the perch (WebZipPerch 42),
    // the perch auto-lock of the airborne states and the getting off (GetOffPerch 43). The zip
    // target is mhZipNode. The arithmetic lives in Helper/ZipPerchMath.
    // Log ("hero"): "zip to <node> kind k end x y z", "zip sweep <n>", "path restored blocked",
    // "zip arrived", "perched on <node>", "leap v x y z".
    // --------------------------------------------------------------------------------------------
    struct PerchTargetAcquisitionCommonData {
        float fDt = 0.0f;
        BXVector3 vVelocity;
        float fSpeed = 0.0f;
        BXVector3 vVelocityDir;
        BXVector3 vHorizontalVelocity;
        BXVector3 vHorizontalDir;
        float fHorizontalSpeed = 0.0f;
        BXVector3 vPosition;
        BXVector3 vGravity;
        BXVector3 vStickDir;
        BXVector3 vStickSide;
        float fStickMagnitude = 0.0f;
        BXVector3 vNeededAccel;
    };
    struct PerchAutoLockTargetInfo {
        uint32_t uiWord = 0xFFFFFFFFu;
        GameObjHandle hNode = kInvalidGameObjHandle;
        AnchorParams Params;
    };
    enum ZipFlag_e : uint32_t {
        kZip_LandingStarted = 0x1,
        kZip_Arrived = 0x2,
        kZip_Perched = 0x4,
        kZip_LandOnTarget = 0x8,
        kZip_PerchReady = 0x10,
        kZip_KeepCamera = 0x20,
        kZip_LeapFreeze = 0x40,
        kZip_LeapNoSteer = 0x80,
        kZip_FromWall = 0x100,
        kZip_FollowTarget = 0x200,
        kZip_PathChanged = 0x400,
        kZip_PathBlocked = 0x800,
        kZip_CrouchLook = 0x1000,
        kZip_ArrivalAnimDone = 0x2000,
        kZip_NoAdapt = 0x4000,
        kZip_PerchSettling = 0x8000,
    };
    // The web test's zip (the stored anchor taken); false without an anchor of state 1.
    bool TryDoWebZip();
    void CreateWebZipPath(GameObjHandle target);
    void UpdateWebZipPath(GameObjHandle target, bool adaptSpeed, BXVector3* extra);
    void UpdateWebZipMove(float dt);
    void UpdateWebZipRope(float dt);
    void UpdateWebZipKick();
    void StartWebZipLand();
    bool CheckWebzipLeap(bool switchState);
    bool AdaptZipPathToEnvironment(GameObjHandle path, uint32_t first, uint32_t second, uint32_t attempts);
    void CreateWebZipPerchPath(GameObjHandle target);
    void UpdateWebZipPerchPath(GameObjHandle target);
    void SetWebZipAnimAngle();
    void SetWebZipAnimSpeed();
    void UpdateWebZipPostPhysic(float dt);
    void UpdateWebzipLandPos(GameObjHandle target);
    void UpdateWebZipCrouchLook(float dt);
    float GetPerchScore(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info);
    bool IsPerchReachable(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info);
    bool GetNeededAccel(PerchTargetAcquisitionCommonData& data, const BXVector3& target, BXVector3& accel);
    bool UpdatePerched(float dt);
    bool CheckPerchToIdle(float dt);
    void InitCommonPerchTargetAcquisitionData(float dt, PerchTargetAcquisitionCommonData& data);
    bool GetBestPerchTarget(PerchTargetAcquisitionCommonData& data, PerchAutoLockTargetInfo& out,
                            GameObjHandle excluded);
    bool AdjustVelToGetOnTarget(PerchTargetAcquisitionCommonData& data, const PerchAutoLockTargetInfo& info);
    BXVector3 GetAdditionalVelToGetOffPerch(const BXVector3& direction);
    // The zip input (logic input 59 went down) with a fresh anchor search: the stand-in for the
    // web test's zip branch until the swing's web test takes it over.
    bool CheckWebZipInput(float dt);
    // The zip to the nearest reachable free node ahead within range; false when there is none.
    bool TryWebZipAhead();
    // The node's parameters copied field by field (perch height and catch radius at least 0);
    // false when the node does not answer.
    static bool ReadNodeParams(GameObjHandle node, AnchorParams& out);
    // An object that exists and is not killed; an object's position and axes (identity when it
    // does not answer).
    static bool ZipObjAlive(GameObjHandle h);
    static BXVector3 ZipObjPos(GameObjHandle h, BXVector3* up = nullptr, BXVector3* at = nullptr,
                               BXVector3* right = nullptr);
    // The perch point h above p, snapped down onto what lies within 2h below (p + h - miss when
    // nothing does); h of 0 gives p itself without a probe.
    BXVector3 SnappedPerchPoint(const BXVector3& p, float h, float miss) const;
    // A two-point world-space path (-1 when none could be made).
    static GameObjHandle CreateZipSpline(const BSplinePoint (&points)[2]);
    // The object that gives a node's point: its linked object when alive, else the node.
    BXVector3 NodePoint(GameObjHandle node, const AnchorParams& params, GameObjHandle* used = nullptr) const;
    uint32_t GetZipFlags() const { return muiZipFlags; }
    uint32_t GetZipKind() const { return muiZipKind; }
    GameObjHandle GetZipPath() const { return mhZipPath; }
    GameObjHandle GetCurrentPerchTarget() const { return miPerchTarget; }
    float GetZipTime() const { return mfZipTime; }

protected:
    float ZipTuningF(uint32_t offset, float fallback) const;
    zipperch::ZipTuning ReadZipTuning() const;
    void KillZipPath();
    void KillZipRope();
    // The zip's sound (sound record 2: zip, leap and perch) started on the hero, replacing one
    // still playing; nothing when the data has no such sound. StopZipSound stops it.
    void StartZipSound();
    void StopZipSound();
    // EnterWebZip's camera: the reported camera turned toward the lead and reset.
    void TurnZipCamera();
    void TakeAnchor(const GetAnchorData& anchor);
    void SendFreezeFrame(float fourth);
    void StoreRelativePerchOri();
    GetAnchorData mZipAnchor;
    uint8_t mucZipAnchorState = 0;
    GameObjHandle mhZipSecondTarget = kInvalidGameObjHandle;
    GameObjHandle mhZipPath = kInvalidGameObjHandle;
    GameObjHandle mhZipRope = kInvalidGameObjHandle;
    uint32_t muiZipKind = 0;
    float mfZipHeight = 0.0f;
    uint32_t muiZipFlags = 0;
    bool mbZipInterruptible = false;
    bool mbZipLand = false;
    bool mbZipRopePull = false;      // the rope's pull on a light parent is still to come
    bool mbZipWebReady = true;
    BXVector3 mvZipStartOffset;
    BXVector3 mvZipCameraLead;
    BXVector3 mvZipEntryVelocity;
    BXVector3 mvZipStartUp{0.0f, 1.0f, 0.0f};
    float mfZipTime = 0.0f;
    float mfZipAnimAngle = 0.0f;
    float mfZipMotionTime = 0.0f;    // the zip motion's clock (entry 70's time)
    float mfZipMotionDuration = 0.0f;
    zipperch::ZipAnimSpeeds mZipSpeeds;
    float mfZipTravelled = 0.0f;     // distance along the perch path
    float mfPerchSpeed = 2.0f;
    float mfZipLandAnimLeft = -1.0f; // a missing landing animation: time to its end
    BXMatrix3 mZipRelOri{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t muiZipSound = 0xFFFFFFFFu;
    zipperch::GetOffTimer mGetOff;
    PerchAutoLockTargetInfo mPerchTargetInfo;
    PerchAutoLockTargetInfo mPreviousPerchInfo;
    float mfPerchSearchTimer = 0.0f;
    uint32_t muiZipLoggedHits = 0;
    // ============================================================================================
