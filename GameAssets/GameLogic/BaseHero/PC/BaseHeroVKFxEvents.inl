// BaseHeroVK's class body: the effect groups, trails and visual target. Included inside the class from BaseHeroVK.h;
// no include guard on purpose.
public:
    // ============================================================================================
    // The effects block's groups and the events that use them, the animation's motion trails and
    // the visual-target markers (BaseHeroVKFxEvents.cpp).
    // --------------------------------------------------------------------------------------------
    // One effect group of the effects block: an effect parented at a bone, its offset and sound,
    // and a second effect and bone (used by the first group only).
    struct EffectGroupData {
        uint32_t uiFX = 0xFFFFFFFFu;
        uint32_t uiBone = 0xFFFFFFFFu;
        BXVector3 vOffset;
        uint32_t uiSound = 0xFFFFFFFFu;
        uint32_t uiSecondFX = 0xFFFFFFFFu;
        uint32_t uiSecondBone = 0xFFFFFFFFu;
    };
    // The effects block "HeroEffects" as names (CRCs, -1 none), read with bounds; fields beyond
    // a short block stay -1 / 0.
    struct HeroEffectsData {
        uint32_t auiImpactFX[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t auiImpactSounds[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t uiCueOverrideCount = 0;
        CueOverride aCueOverrides[kMaxCueOverrides] = {};
        uint32_t uiHurtFX = 0xFFFFFFFFu;
        uint32_t uiHurtSound = 0xFFFFFFFFu;
        EffectGroupData aGroups[3];
        uint32_t auiBoneFX[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t auiImpactKindFX[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        uint32_t uiWebAttachFX = 0xFFFFFFFFu;
    };
    // False without a block (its first word, the size, below 4).
    static bool ReadHeroEffects(const void* block, HeroEffectsData* out);
    // The words of an animation event from its second on (the first is the message's data
    // word), fetched from the event's parameter block; the count found (at most `max`).
    static uint32_t HeroEventWords(const void* event, uint32_t* words, uint32_t max);
    // The group, bone and ray events of the effects pass; 1 when the event is one of them.
    int32_t HandleFXGroupEvent(const void* event);
    // Timers 3 (switches off the first mask's trails, clears both) and 4 (pauses the second
    // mask's trails, clears it).
    void HandleMotionTrailTimerEnd(uint32_t timer);
    uint32_t GetTrailMask(uint32_t i) const { return i < 2 ? mauiTrailMasks[i] : 0; }
    void SetVisualTarget(bool on, uint8_t mode, GameObjHandle target, GameObjHandle marker1, GameObjHandle marker2) {
        mbVisualTarget = on;
        mucVisualTargetMode = mode;
        mhVisualTargetObject = target;
        mahVisualTargetMarkers[0] = marker1;
        mahVisualTargetMarkers[1] = marker2;
    }
    // How the last effect started: 0 in the world, 1 parented at a bone, 2 placed at a bone.
    uint32_t GetLastEffectHow() const { return muiLastEffectHow; }
    GameObjHandle GetLastEffect() const { return mhLastEffect; }

    // What an external-control module asks of the hero it holds (Module/ExternalControl):
    // taken over (the state-flag word of Run, off the ledge, no spin, physics context 0); the
    // module's animation on the state node; the stick's magnitude; logic input `input` down.
    void TakeOverByModule();
    uint32_t PlayModuleStateAnim(uint32_t anim, uint32_t cueFlags, uint8_t transition, float time, float start,
                                 float factor, float speed, uint32_t blendMode);
    void StopModuleStateAnim();
    float GetModuleStateAnimDuration();
    float GetModuleStick();
    bool IsModuleInputDown(uint32_t input);

protected:
    // Resolves the groups' and events' effects of a read block (effects by name, bones later).
    void InitHeroEffectGroups(const HeroEffectsData& d);
    void StartGroupEffect(GameObjHandle fx, uint32_t bone, const BXVector3* offset);
    EffectGroupData maEffectGroups[3];
    GameObjHandle mahBoneFX[2] = {kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mahImpactKindFX[3] = {kInvalidGameObjHandle, kInvalidGameObjHandle, kInvalidGameObjHandle};
    GameObjHandle mhWebAttachFX = kInvalidGameObjHandle;
    uint32_t mauiTrailMasks[2] = {0, 0};
    GameObjHandle mhVisualTargetObject = kInvalidGameObjHandle;
    uint32_t muiLastEffectHow = 0;
    GameObjHandle mhLastEffect = kInvalidGameObjHandle;
    // ===== end of the effect groups, trails and visual target =====
