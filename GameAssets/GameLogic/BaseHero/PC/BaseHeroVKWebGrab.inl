// BaseHeroVK's class body: web climb, grab, throw and the web shot. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
public:
    // ============================================================================================
    // Web climb, web grab, web throw and the thrown object (BaseHeroVKWebGrab.cpp), and the web
    // shot's targeting and the ability hooks (BaseHeroVKWebshot.cpp). The arithmetic lives in
    // Helper/WebActionMath. The web grab's input (logic input 42) starts the grab on the nearest
    // grabbable object ahead (FindWebGrabCandidate); the kick's combat event throws.
    // Log ("hero"): "grab <object> ratio r", "throw <object> speed s v x y z target <name|none>",
    // "dummy at x y z" (the target's position at the throw) and, for 1 s after a throw,
    // "thrown <object> at x y z".
    // --------------------------------------------------------------------------------------------
    // The general tuning block's web-action floats.
    struct WebActionTuning {
        static constexpr uint32_t kOffKickMin = 0x0C, kOffKickMax = 0x10, kOffGrabNear = 0x14, kOffGrabFar = 0x18,
                                  kOffThrowAngle = 0x1C, kOffThrowRange = 0x20, kOffAerialMin = 0x44,
                                  kOffAerialMax = 0x48;
        float fKickMin = 0.0f, fKickMax = 0.0f;
        float fGrabNear = 4.0f, fGrabFar = 12.0f;
        float fThrowAngleDeg = 30.0f, fThrowRange = 25.0f;
        float fAerialMin = 0.0f, fAerialMax = 0.0f;
    };
    // The block's fields over the class defaults (a missing block is logged once).
    WebActionTuning GetWebActionTuning() const;
    static constexpr uint32_t kInput_MainAbility = 53;
    // The web-grab input of the control preset (pad Y).
    static constexpr uint32_t kInput_WebGrab = 42;
    static constexpr uint32_t kWebGrabHandBones[2] = {0xA4FD69CA, 0x5EF254A9};
    static constexpr uint32_t kNode_GrabNear = 0x4542D05E;
    static constexpr uint32_t kNode_GrabFar = 0x7C278E3B;
    static constexpr uint32_t kBlender_GrabDistance = 0x5429026C;
    static constexpr uint32_t kBlender_ThrowAngle = 0x5A82F90C;
    static constexpr uint32_t kParam_WebBreakFXList = 0x210;

    BXVector3 GetWebshotTarget(bool& found, GameObjHandle shooter, unsigned bone, GameObjHandle projectile);
    void ForceComboTarget(uint32_t type, float range, GameObjHandle exclude);
    void CreateWebGrabRope(WebRopeData& data);
    void UpdateThrownObjPos(float dt);
    void AcquireTargetForWebThrow(float dt);
    void ThrowObjectOnTarget(const PositionHelper& held, const TargetInfo* target);
    float GetThrowObjectWantedDirAndSpeed(const BXVector3& from, const BXVector3& to, float vmin, float vmax,
                                          BXVector3& velocity, const BXVector3& gravity);
    // An object's name for the log lines ("none" for -1).
    static void ObjectLogName(GameObjHandle object, char (&out)[64]);
    // The distance the grab measures to an object (the hero's position to the object's).
    float GetDistanceToOptimalTarget(GameObjHandle object) const;
    // The largest part of `distance` the hero can move along its front before a drop (a probe
    // every 0.25 m; it stops 0.5 m short of the first step without ground).
    float ClampMoveDistanceToAvoidFalling(float distance) const;
    // Scales the horizontal move-by-animation of the current move by `scale`.
    void SetComboMoveByAnimScale(float scale);
    // Lets the stick and the combat inputs act again.
    void AllowMovementAndCombat() { mbAllowMovementAndCombat = true; }
    // The grab start: holds `object` and asks for WebGrab (false for -1).
    bool StartWebGrabOn(GameObjHandle object);
    // The throw of the held object (the kick's throw event).
    void ThrowHeldObject();
    // When the web grab's input (logic input 42) went down this frame: the nearest object the
    // target manager knows as grabbable (type 2) with a mass, within the far grab distance and
    // 60° of the hero's front (flattened); -1 none.
    static constexpr uint32_t kGrabTargetType = 2;
    GameObjHandle FindWebGrabCandidate() const;
    GameObjHandle GetHeldObject() const { return mHeldObject.mPosHelper.GetObjHandle(); }
    GameObjHandle GetThrowTarget() const { return mThrowTarget.mPosHelper.GetObjHandle(); }
    GameObjHandle GetGrabRope(uint32_t i) const { return i < 2 ? mahGrabRopes[i] : kInvalidGameObjHandle; }
    GameObjHandle GetClimbRope(uint32_t i) const { return i < 2 ? mahClimbRopes[i] : kInvalidGameObjHandle; }
    float GetGrabRatio() const { return mfGrabRatio; }
    float GetPullDuration() const { return mfPullDuration; }
    float GetClimbValue() const { return mfClimbValue; }
    uint32_t GetWebshotRepeatCount() const { return muiWebshotRepeat; }
    GameObjHandle GetLastWebshotTarget() const { return mhLastWebshotTarget; }
    void SetWebShotAimDirection(const BXVector3& d) { mvWebShotAim = d; }
    bool IsPromptClosedPending() const { return mbPromptClosed; }
    void SetPromptClosed() { mbPromptClosed = true; }
    void SetMainAbilityActive(bool on) { mbMainAbilityActive = on; }
    void SetMainAbilityAllowed(bool on) { mbMainAbilityAllowed = on; }
    // The running start's forced HUD actions (kinds 0xF0000003, 0xF0000006, 3; -1 none).
    void SetRunningStartHUDAction(uint32_t i, uint32_t handle) {
        if (i < 3) mauiRunStartHUD[i] = handle;
    }
    uint32_t GetRunningStartHUDAction(uint32_t i) const { return i < 3 ? mauiRunStartHUD[i] : 0xFFFFFFFFu; }

protected:
    void PostToHeld(uint32_t message, const void* data = nullptr, uint32_t size = 0);
    void PostWebGrabbed(uint8_t on);
    void KillGrabRopes();
    // Starts a grab's pull: the grab ratio, the body slot under the near/far blend (fade flags),
    // both pull nodes timed to one pull (mfPullDuration). False when neither pull node plays.
    bool StartGrabPull(uint32_t bodySlot, uint32_t fadeFlags, uint32_t nearSlot, uint32_t farSlot);
    void StopFreezeFrame();
    void ClearHeldObject();
    BXVector3 HeldObjectPos() const;
    BXVector3 HandPos() const;
    BXVector3 FlatFront() const;
    void LookAlong(const BXVector3& dir, float speed);
    void ReOrientCamAlong(const BXVector3& dir);
    // The player camera's frame and position (false, unchanged, without a view).
    bool GetHeroCameraView(BXMatrix3& frame, BXVector3& pos);
    // Logs the thrown object's position for 1 s after a throw (post-state update).
    void LogThrownObject(float dt);
    TargetInfo mHeldObject;
    TargetInfo mThrowTarget;
    BXVector3 mvThrowDir;
    GameObjHandle mahGrabRopes[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    bool mbGrabRopesMade = false;
    bool mbHoldingForThrow = false;
    bool mbThrowTurning = false;
    bool mbFreezeFrame = false;
    bool mbThrowReleased = false;
    uint8_t mucWebGrabPhase = 0;
    float mfGrabTimer = 0.0f;
    float mfGrabRatio = 0.0f;
    float mfPullDuration = 0.0f;
    float mfClimbValue = 0.0f;
    BXVector3 mvClimbRate;
    float mfClimbDuration = 0.0f;
    float mfWebThrowRange = 0.0f;
    BXVector3 mvGrabStart;
    BXVector3 mvKickPoint;
    BXVector3 mvKickStart;
    float mfKickDuration = 0.0f;
    float mfKickTime = 0.0f;
    BXVector3 mvThrowStartPos;
    BXVector3 mvThrowTurnTarget;
    GameObjHandle mhThrownObject = kInvalidGameObjHandle;
    float mfThrownLogTime = 0.0f;
    // Web shot and ability.
    BXVector3 mvWebShotAim{0.0f, 0.0f, 1.0f};
    BXVector3 mvComboInputDir;
    GameObjHandle mhLastWebshotTarget = kInvalidGameObjHandle;
    uint32_t muiWebshotRepeat = 0;
    bool mbMainAbilityActive = false;
    bool mbPromptClosed = false;
    uint32_t mauiRunStartHUD[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // ===== end of the web actions =====
