// BaseHeroVK's class body: wall crawl, the confined crawl and limb IK. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
protected:
    // ============================================================================================
    // Wall crawl and limb IK (BaseHeroVKCrawl.cpp, BaseHeroVKCrawlStates.cpp, BaseHeroVKIK.cpp):
    // the crawl sphere on the surface, its input frame, orientation and normals, the ways onto
    // and off a surface, obstacles, the crawl states 78-84, the hook probe, and the two-bone
    // solve of legs and arms with its drivers.
    // The crawl sphere's record, once: the mover, radius, mask, word, second mask and the two
    // flag words of the crawl probes are SphereMoveOnWallInputData's hRequester, fRadius,
    // uiCollisionMask, uiCollisionExcludedMask, uiSupportMask, uiSupportExcludedMask and uiFlags.
    // The integrator (UpdateCrawlPos) moves with flags 3 (edge sliding, continue from the
    // support) and 1 after a fall-off; the obstacle probes start afresh (1) while crawling.
    // Log ("hero"): "F<frame> <name> crawl type t normal x y z" on each type change.
    // --------------------------------------------------------------------------------------------
public:
    static constexpr float kCrawlRadius = 0.25f;
    static constexpr float sfThresh = 0.25f;
    static constexpr uint32_t kInput_Crawl = 55;
    static constexpr uint32_t smuiIKArmBones[6] = {29, 25, 21, 30, 26, 22};
    // Crawl types.
    enum CrawlType_e : uint32_t { kCrawl_Wall = 0, kCrawl_Ceiling = 1, kCrawl_Floor = 2 };
    // Crawl flags (0x01 confined, 0x02 input released, 0x04 crawling, 0x10 hurt on a surface)
    // and obstacle flags (0x01 may detach, 0x02 input redirected, 0x04 side direction valid).
    static constexpr uint8_t kCrawlFlag_Confined = 0x01, kCrawlFlag_Released = 0x02, kCrawlFlag_Crawling = 0x04;
    static constexpr uint8_t kObstFlag_MayDetach = 0x01, kObstFlag_Redirected = 0x02, kObstFlag_SideDirValid = 0x04;
    // The surface type of a hit: material flags first, else the normal's height.
    static uint32_t GetCrawlType(uint32_t flags, const BXVector3& normal);
    // A sphere move on the surface; answers outside 0-6 read as 6 (nothing).
    static int32_t CrawlSphereMove(SphereMoveOnWallInputData& in, SphereMoveOnWallOutputData& out);
    // Normal smoothing's halfway normal (front, back, the visual right row, front target).
    static BXVector3 CrawlMeanNormal(const BXVector3& front, const BXVector3& back, const BXVector3& right,
                                     const BXVector3& frontTarget);
    // The transit animation for a normal's height (bit 0x04 of the current state's flags).
    static uint32_t CrawlTransitAnim(float normalY, bool fromAir);
    // The idle animation for the angle to the steering direction, with its mode and blend.
    static uint32_t CrawlIdleAnimFor(float angle, uint32_t* mode, float* blend);
    // The unit normal of the cross of two probe points, `fallback` when degenerate.
    static BXVector3 CrawlProbeNormal(const BXVector3& a, const BXVector3& b, const BXVector3& fallback);
    // Two-bone solve: root R, middle M, end E, target T, pole point P; the upper and lower
    // segments' first axes (unit, along the bones). False when the solve is skipped (target at
    // the root or pole on the limb line).
    static bool SolveTwoBone(const BXVector3& R, const BXVector3& M, const BXVector3& E, const BXVector3& T,
                             const BXVector3& P, BXVector3* upperDir, BXVector3* lowerDir, BXVector3* middle);
    // The landing knee pole's weight: (1 - t / duration)^2, 0 for a duration of 0.
    static float LandingPoleWeight(float time, float duration);

    BXVector3 GetCrawlInput(float* magnitude);
    void PrePhysCrawl(float dt);
    void UpdateCrawlPos(float dt, const BXVector3& move, BXVector3& wanted, float factor);
    void UpdateCrawlOri(float dt);
    void UpdatePhysCrawl(void* contactMsg);
    void UpdateCrawlNormals(float dt);
    float GetCrawlRotateSpeed();
    bool CheckCrawlMove(float dt);
    bool CheckWalkToCrawl(float dt);
    bool CheckCrawlToWalk(float dt);
    bool CheckCrawlToJump(float dt);
    void GenericExitCrawl();
    void StartTransitToCrawl(const BXVector3& position, const BXVector3& normal, uint32_t type,
                             const BXVector3* facing = nullptr);
    void StartCrawlTransitToJump();
    bool CheckCrawlEnvObstacle();
    void HandleCrawlEnvSideObstacle(uint32_t side, const BXVector3* sidePoints);
    bool HandleCrawlObstacle(BXVector3& input);
    void GetCrawlInvalidInputDir(BXVector3& invalid, BXVector3* corrected);
    void CheckCrawlCanDetach();
    void GetCrawlArmConstraint(uint32_t index, BXVector3& pos, const BXVector3& normal);
    void GetCrawlLegConstraint(uint32_t index, BXVector3& pos, const BXVector3& normal);
    void GetCrawlArmPosAndNormal(uint32_t index, BXVector3& pos, BXVector3& normal);
    void GetCrawlLegPosAndNormal(uint32_t index, BXVector3& pos, BXVector3& normal);
    void UpdateCrawlMoveAnim(float dt);
    bool PlayCrawlIdleAnim(AnimCueEnd_MsgData* end);
    void UpdateNormalCrawlCamera(bool a, bool b);
    // The hook probe: 0 no hit, else the segment (1-3) that hit.
    uint32_t CheckHookRayCollision(PSRayIntersectionOut& out, uint32_t maskA, uint32_t maskB, const BXVector3& start,
                                   const BXVector3& d1, const BXVector3* d2, const BXVector3* d3);
    // IK.
    void UpdateIKLegOri(uint32_t leg, const BXVector3& target, const BXVector3* pole, float poleWeight);
    void UpdateIKArmOri(uint32_t arm, const BXVector3& target, const BXVector3* pole);
    void UpdateIKFeetOri(float step, uint32_t leg, const BXVector3& normal, const BXMatrix3& footOri,
                         const BXVector3& up);
    void UpdateCrawlIK(float dt);
    // The IK log of the last solves (end-to-target distance per limb: legs 0-1, arms 2-3).
    float mafIKError[4] = {0.0f, 0.0f, 0.0f, 0.0f};

    // Crawl members.
    BXVector3 mvCrawlPos;
    BXVector3 mvCrawlNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlForward{0.0f, 0.0f, 1.0f};
    BXVector3 mvCrawlWantedDir{0.0f, 0.0f, 1.0f};
    uint32_t muiCrawlType = kCrawl_Wall;
    BXMatrix3 mCrawlInputFrame{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    float mafCrawlPrevStick[2] = {0.0f, 0.0f};
    bool mbCrawlPrevStick = false;
    BXVector3 mvCrawlArmsNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlLegsNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlArmsTarget{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlLegsTarget{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlMeanNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlRefUp{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlCamRefNormal{0.0f, 1.0f, 0.0f};
    BXVector3 mvCrawlTransitTarget;
    BXVector3 mvCrawlTransitStart;
    // The hero object's matrix when the transit onto a surface started: the body goes from it to
    // the surface over the transit clip (mbCrawlTransitBlend while it does).
    BXMatrix3 mCrawlSavedOri{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BXVector3 mvCrawlSavedPos;
    bool mbCrawlTransitBlend = false;
    BXMatrix3 mCrawlTransitMatrix{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BXMatrix3 mCrawlVisual{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    BXVector3 mvCrawlSteerDir{0.0f, 0.0f, 1.0f};
    uint32_t muiCrawlBlocked = 0;
    BXVector3 mvCrawlObstaclePoint;
    BXVector3 mvCrawlSideObstaclePoint;
    BXVector3 mvCrawlSideObstacleDir;
    uint8_t mucCrawlObstacle = 0;
    uint8_t mucCrawlObstFlags = 0;
    uint8_t mucCrawlFlags = 0;
    uint32_t muiCrawlSavedState = 0xFFFF;
    uint32_t muiCrawlAfterTransit = 0xFFFF;
    uint32_t muiCrawlTransitAnim = 0;
    float mfWallPushTime = 0.0f;
    float mfCrawlMoveTime = 0.0f;
    float mfCrawlTransitTimer = 0.0f;
    float mfCrawlTransitDuration = 0.0f;
    float mfCrawlTransitEnd = 0.0f;
    float mfCrawlTurnBlend = 0.0f;
    float mfHandsOnWallBlend = 0.0f;
    bool mbCrawlExitAllowed = true;
    bool mbCrawlInputHold = false;
    bool mbCrawlDetach = false;
    bool mbNoWallUnder = false;
    bool mbWallPushing = false;
    GameObjHandle mhCrawlCamera = kInvalidGameObjHandle;
    // The confined crawl (BaseHeroVKCrawlConfined.cpp): the record a confined crawl object
    // fills (spline -1 when none runs), the distance along the spline, the node passed last
    // (0xFF none), whether it started at the far end, the guidance direction, the nearest spline
    // point, the speed and the last stick magnitude and signed direction.
    // Log ("hero"): "F<frame> <name> confined start|stop <spline> exit <k>".
    struct ConfinedCrawlData {
        GameObjHandle hSpline = kInvalidGameObjHandle;
        GameObjHandle hCamera = kInvalidGameObjHandle;
        uint32_t uiBothDirections = 0;
        uint32_t uiExitKind = 0;
        float fSpeed = 1.0f;
    };
    static_assert(sizeof(ConfinedCrawlData) == 20, "the confined crawl record is 20 bytes");
    // Kind-28 spline node data (a parameter block, from its start): the kind word at byte 8,
    // then the speed, the both-directions flag and the exit kind from byte 12.
    static constexpr uint32_t kConfinedNodeKind = 28;
    void UpdateConfinedCrawlSpline(bool forward);
    BXVector3 GetConfinedCrawlInput(float* magnitude);
    ConfinedCrawlData mConfined;
    float mfConfinedDist = 0.0f;
    uint32_t muiConfinedNode = 0xFF;
    bool mbConfinedFarEnd = false;
    BXVector3 mvConfinedGuide{0.0f, 0.0f, 1.0f};
    BXVector3 mvConfinedNearest;
    float mfConfinedSpeed = 1.0f;
    float mafConfinedInput[2] = {0.0f, 1.0f};
