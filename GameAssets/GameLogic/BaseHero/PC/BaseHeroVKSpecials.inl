// BaseHeroVK's class body: the special combo moves. Included inside the class from
// BaseHeroVK.h; no include guard on purpose.
public:
    // ============================================================================================
    // The special moves (BaseHeroVKSpecials.cpp): the ground grab (21 -> 22 -> 23), the
    // charged attack (28) and the air launcher (29 -> 30).
    // Log ("combat"): "special <state> target <name|none>", "grab <name> held|released",
    // "charge level <n>", "charge release level <n> node <n>".
    // --------------------------------------------------------------------------------------------
    static constexpr uint32_t kParam_GrabHoldTime = 0xC8;
    // The time-paradox attack: the reward it needs, its logic input and the timer that arms it
    // again once it has fired.
    static constexpr uint32_t kReward_TimeParadoxAttack = 65;
    static constexpr uint32_t kInput_TimeParadoxAttack = 48;
    static constexpr uint32_t kTimer_TimeParadoxArm = 8;
    const combatflow::ChargeState& GetChargeState() const { return mCharge; }
    GameObjHandle GetGrabbedTarget() const { return mhGrabbedTarget; }
    float GetComboGrabTimer() const { return mfComboGrabTimer; }
    // The grab's set-up: the turn toward the held enemy, the timers.
    void ComboGrabInit();
    // Lets the held enemy go: kept in the fight (`stayInCombat`) or released from the hero, whose
    // combo and movement then start over.
    void ComboGrabExit(bool stayInCombat);
    // The time-paradox attack's refill of the main ability: the two bars' capacities together
    // go into the current bar, the first's overflow into the second, which becomes current;
    // true when the second is then full and the status (nonzero) became ready (3).
    static bool RefillMainAbilityEnergy(EnergyHelper (&bars)[2], uint8_t& current, int32_t& status);
    bool IsTimeParadoxArmed() const { return mbTimeParadoxArmed; }
    // Every frame before the state update: with the hero spawned and alive, the reward unlocked
    // and the time-paradox manager ready, its input fires the attack (DoTimeParadoxAttack, which
    // needs the armed flag).
    void CheckTimeParadoxAttack();

protected:
    void LogSpecial(uint32_t state);
    GameObjHandle mhGrabbedTarget = kInvalidGameObjHandle;
    float mfComboGrabTimer = 0.0f;
    uint32_t muiGrabCounter = 0;
    bool mbGrabLook = false;
    bool mbTimeParadoxArmed = true;
    // The charge: level 0 and charging until the first charged attack ends (then level 1).
    combatflow::ChargeState mCharge;
