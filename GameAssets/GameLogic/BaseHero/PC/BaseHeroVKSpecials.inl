// BaseHeroVK's class body: the special combo moves. Included inside the class from
// BaseHeroVK.h; no include guard on purpose.
public:
    // ============================================================================================
    // The special moves (BaseHeroVKSpecials.cpp): the charged attack (28).
    // Log ("combat"): "charge level <n>", "charge release level <n> node <n>".
    // --------------------------------------------------------------------------------------------
    const combatflow::ChargeState& GetChargeState() const { return mCharge; }

protected:
    // The charge: level 0 and charging until the first charged attack ends (then level 1).
    combatflow::ChargeState mCharge;
