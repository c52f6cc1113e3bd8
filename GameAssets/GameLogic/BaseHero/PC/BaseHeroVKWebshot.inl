// BaseHeroVK's class body: the web shot's hero side. Included inside the class from
// BaseHeroVK.h; no include guard on purpose.
public:
    // ============================================================================================
    // The web shot (BaseHeroVKWebshot.cpp, Module/VKWebshotModule): whether a shot may start,
    // the throw of each projectile on the shooting animation's event and its aim. The module
    // (mWebshotModule, layer 1) runs the shot's timing and animation.
    // Log ("combat"): "bullet <n> fired", "bullet none type <t>" (an empty pool: no shot).
    // --------------------------------------------------------------------------------------------
    static constexpr uint32_t kWebShotReferenceCount = 1;
    // The shooting animation's event (its data: the bone's name CRC, none for kBone_WebShot).
    static constexpr uint32_t kEvent_ShootWebShot = 0xBE01F76D;
    static constexpr uint32_t kBone_WebShot = 7;
    // The projectile leaves this far along the shot's direction from the bone.
    static constexpr float kWebShotMuzzleOffset = 0.5f;
    // Added to the shot's hit flags.
    static constexpr uint32_t kWebShotHitFlags = 0x180;
    // The stick magnitude above which a shot out of a move's window runs on.
    static constexpr float kWebShotRunStick = 0.1f;

    // The web-shot combo nodes' custom start: a shot when the state allows one; never a move.
    void TryTriggerWebshot(uint32_t node);
    // True while a shot runs and the hero strafes.
    bool IsWebshotStrafing() const;
    VKWebshotModule& GetWebshotModule() { return mWebshotModule; }
    uint32_t GetWebShotNode() const { return muiWebShotNode; }
    const BXVector3& GetWebShotDirection() const { return mvWebShotAim; }
    uint32_t GetWebShotsFired() const { return muiWebShotsFired; }
    // The bullet type the web shots take from the bullet manager (entry 0 of the reference
    // table; -1 none).
    void SetWebShotBulletType(uint32_t type) { mauiWebShotReferences[0] = type; }
    // The hit words a web shot of `node` carries: the move's hit definition from the moveset
    // layers (none beyond node 119 or without a move: 0), the node as its tag.
    HitData MakeWebShotHit(uint32_t node) const;
    // A blow's five words from a move's hit definition (its damage in the damage word).
    static void FillHitWords(HitData& hit, const CombatMoveArgs& move);

protected:
    friend class VKWebshotModule;
    // The node that asked for the running shot.
    uint32_t muiWebShotNode = 0;
    uint32_t mauiWebShotReferences[kWebShotReferenceCount] = {0xFFFFFFFFu};
    // The shot's camera (none by default: nothing to unregister at its end).
    RegisterCamData mWebshotCamera;
    uint32_t muiWebShotSuppress = 0;
    uint32_t muiWebShotsFired = 0;
    // The stunned hero's shooting animation speed (k of 1 - (1 - k) s).
    float mfStunnedWebshotAnimSpeed = 1.0f;
    bool mbWebShotLock = false;
    bool mbWebShotSwingSide = false;
    bool mbWebShotBackwardSwing = false;
