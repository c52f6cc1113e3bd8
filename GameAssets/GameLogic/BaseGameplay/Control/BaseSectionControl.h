// The control of one section of a streamed level: it owns the section's sky dome, post-effect and
// shadow-map set-up, managed lights, ambiance, web-swing zones, navigation meshes and occluder,
// and applies them when its section starts (kMsg_SectionReady with its identifier) or withdraws
// its ambiance when another one does. Around a respawn the current section's control covers the
// screen, forgets the applied post effects and applies them again once the hero is back.
// The dome and the initializers last applied are shared by every section: a section whose dome
// is already up leaves it alone. Log channel section.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/BaseGameplay/Trigger/TriggerCommon.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"

class BaseSectionControl : public BaseLogic {
public:
    static constexpr uint32_t kSectionGroup = 0x40000;  // receives kMsg_SectionReady
    static constexpr uint32_t kDomeGroupId = 25;        // every section's dome
    static constexpr uint32_t kOffSectionId = 60;

    explicit BaseSectionControl(void* paramData);
    // Removes its swing zones, withdraws its ambiance and its navigation meshes.
    ~BaseSectionControl() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    virtual void HandleSectionStart(uint32_t section);
    virtual void HandlePreRespawn();
    virtual void HandlePostRespawn();
    void PostRespawnRemoveLoadingScreen();
    void FlowRemoveLoadingScreen();
    void RegisterNavMesh();
    void UnregisterNavMesh();

    // Covers the screen while the section is brought back (transition type 3, 1 s held).
    static void ShowSectionTransition();
    // Forgets the dome and the initializers applied (a new level applies its own).
    static void ResetDomeAndPostFX();
    static GameObjHandle smhCurrentDome;
    static GameObjHandle smhCurrentPostFXInit;
    static GameObjHandle smhCurrentShadowMapInitializer;

protected:
    // True when the streaming manager's current section is this control's.
    bool IsCurrentSection() const;
    // True when `section` names this control's section; a control without one (-1) owns none,
    // so a start naming -1 is not its own.
    bool IsOwnSection(uint32_t section) const;
    void StartAmbiance();
    void StopAmbiance();
    void ApplyDome();
    void ApplyPostFX();
    void ApplyManagedLights(bool flag);

    trigger::Block mBlock;
    uint32_t muiSectionId;
    GameObjHandle mhSelf;
    GameObjHandle mhDome;
    GameObjHandle mhPostFXInit;
    GameObjHandle mhShadowMapInit;
    uint8_t mbRegisterNavMesh;
    uint32_t muiAmbiance;        // resource handle, -1 when none
    uint32_t muiAmbianceStatus;  // -1 while none is pushed
};

// The section control of the game's levels: its section's start first makes the universe of its
// package the controlled one, and the first start of a level (the hero not spawned) spawns the
// hero.
class GenericSectionControl : public BaseSectionControl {
public:
    explicit GenericSectionControl(void* paramData);
    void HandleSectionStart(uint32_t section) override;
};
