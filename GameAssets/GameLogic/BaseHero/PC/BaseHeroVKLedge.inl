// BaseHeroVK's class body: ledges. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
protected:
    // ============================================================================================
    // Ledges (BaseHeroVKLedge.cpp): the ways onto a ledge (from a zip target and from running),
    // the motion along its path, the swap at junctions, the ends, the ledge states' choice, the
    // walk/run blend on the ledge, the legs' and pelvis' IK targets, and the hook probe.
    // Log ("hero"): "F<frame> <name> ledge <node> dist d" as a ledge is taken.
    // --------------------------------------------------------------------------------------------
public:
    static constexpr uint32_t kLedgeNodeGroup = 30;
    static constexpr float kLedgeReentryDelay = 0.3f;
    bool CheckLedgeRunning(float dt);
    bool CheckRunToLedgeRunning(float dt);
    void CheckLedgeNodeSwap(const BXVector3& dir);
    // A distance on a path kept `margin` from an open path's ends, wrapped round a closed one.
    float GetClampedLedgePos(GameObjHandle path, float distance, float margin);
    bool CheckLedgeMoveTypeChange(float dt);
    void UpdateAnimLedgeRunning(float dt);
    void GetLedgeRunLegPosAndNormal(uint32_t leg, BXVector3& pos, BXVector3& normal);
    void UpdateLedgeRunPelvisPosAndOri();
    // Moves the hero along the ledge; true when its facing along the ledge flipped.
    bool UpdateLedgeMove(float dt);
    // Points the physics' follow-position at the ledge point of the current distance (`fallback`
    // without a path).
    void SetLedgeFollowTarget(const BXVector3& fallback);
    GameObjHandle GetLedgePath() const { return mhLedgePath; }
    float GetLedgeDistance() const { return mfLedgeDistance; }
    bool IsLedgeTurning() const { return mbLedgeFlag; }

protected:
    // Takes the ledge of `node` on `path` at `distance` and asks for LedgeRun.
    void TakeLedge(GameObjHandle node, GameObjHandle path, float distance);
    // The ledge node's three flags from its logic parameter block (none: no block).
    ledgerun::LedgeFlags ReadLedgeFlags(GameObjHandle node);
    // Position and unit tangent at a distance on the ledge path.
    void LedgePosAt(float distance, BXVector3& pos, BXVector3& tangent) const;
    GameObjHandle mhLedgePath = kInvalidGameObjHandle;
    float mfLedgeDistance = 0.0f;
    float mfLedgeTurnAngle = 0.0f;
    float mfLedgeTimer = 0.0f;
    float mfLedgeReentry = 0.0f;
    float mfLedgeDropTimer = 0.0f;
    float mfLedgeBlend = 0.0f;
    bool mbLedgeDirection = true;
    bool mbOnLedge = false;
    bool mbLedgeBlockLogged = false;
    // ===== end of ledges =====
