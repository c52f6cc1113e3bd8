// HUD element 11: the name and picture of one game session, faded in along the fade curve
// (the main window also slides in from the right) and swapped with a fade out and in when the
// node map asks for another session; -1 fades it out and leaves the element inactive. Log
// channel gallery.
//
// States: 0 Inactive, 1 TransitIn, 2 Active, 3 TransitOut.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDCurrentSession : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Inactive = 0,
        kState_TransitIn = 1,
        kState_Active = 2,
        kState_TransitOut = 3,
        kStateCount = 4
    };
    static constexpr uint32_t kSessionCount = 16;
    static constexpr uint32_t kElementId = 11;
    static constexpr uint32_t kMainCRC = 0xE27DB73Fu;
    static constexpr uint32_t kNameCRC = 0x4EC1F3A3u;
    static constexpr uint32_t kPictureCRC = 0x8D4756C3u;
    static constexpr uint32_t kFadeCurveCRC = 0x708DAFF4u;
    static constexpr float kDefaultTransition = 0.5f;
    static constexpr uint32_t kEngineMsg_InitArgs = 18;
    static const uint32_t kNameCRCs[kSessionCount];
    static const uint32_t kPictureCRCs[kSessionCount];

    explicit HUDCurrentSession(void* paramData);
    ~HUDCurrentSession() override;
    void Init() override;
    void PostInit() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The transition time the init arguments give (0.5 s when not positive).
    static float TransitionTimeOf(const void* args);

    int32_t GetShown() const { return miShown; }
    int32_t GetWanted() const { return miWanted; }
    float GetTransitionTime() const { return mfTransition; }

private:
    void UpdateInactive(float dt);
    void EnterTransitIn(uint32_t previous);
    void UpdateTransitIn(float dt);
    void UpdateActive(float dt);
    void EnterTransitOut(uint32_t previous);
    void UpdateTransitOut(float dt);
    void ExitTransitOut(uint32_t next);
    // Advances the three animations; true when all have ended.
    bool Advance();

    AnimatedHUD mMain;
    AnimatedHUD mName;
    AnimatedHUD mPicture;
    ResourceHandle mhCurve;
    StringHandle mahNames[kSessionCount];
    ResourceHandle mahPictures[kSessionCount];
    int32_t miShown;
    int32_t miWanted;
    float mfTransition;
    const void* mpParams;
};
