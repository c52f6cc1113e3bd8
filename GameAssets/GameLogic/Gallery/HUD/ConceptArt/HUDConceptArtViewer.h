// The gallery's full-screen concept-art viewer (object 0xC6CF95C5): fades in with a picture,
// cross-fades to the next one the page hands it and fades out, telling its owner
// kMsg_ConceptArtFadeDone when a fade in or out has finished. The page drives it with member
// calls carrying their record (Enable, SetNextImage) or none (Disable).
//
// States: 0 Disabled, 1 FadeIn, 2 Viewing, 3 FadeTransition, 4 FadeOut.
#pragma once

#include <cstdint>

#include "Engine/GameObj/GOGameObjHandle.h"
#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Math/BXRect.h"
#include "GameAssets/GameLogic/Main/Util/AnimatedHUD.h"

class HUDConceptArtViewer : public BaseLogic {
public:
    enum State_e : uint32_t {
        kState_Disabled = 0,
        kState_FadeIn = 1,
        kState_Viewing = 2,
        kState_FadeTransition = 3,
        kState_FadeOut = 4,
        kStateCount = 5
    };
    static constexpr uint32_t kObjectCRC = 0xC6CF95C5u;
    static constexpr uint32_t kFrameCRC = 0xCC26072Cu;
    static constexpr uint32_t kNextImageCRC = 0x0B968CDFu;
    static constexpr uint32_t kImageCRC = 0x8B302CDDu;
    static constexpr uint32_t kLayoutCount = 3;
    static constexpr float kNarrowRatio = 1.5f;
    static constexpr float kNextImageStartAlpha = 0.3f;
    static constexpr uint32_t kNoImage = 0xFFFFFFFFu;

    struct EnableArgs {
        ResourceHandle hImage;
        GameObjHandle hOwner;
        uint32_t uiLayout;
    };
    struct NextImageArgs {
        ResourceHandle hImage;
        uint32_t uiLayout;
    };
    // A member call with its record after the call word.
    template <class Args>
    struct Call {
        uint32_t uiCall;
        uint32_t uiReserved;
        uint32_t uiSize;
        Args args;
    };

    explicit HUDConceptArtViewer(void* paramData);
    void Init() override;
    void PostInit() override {}
    int32_t HandleMessage(uint32_t message, void* data) override;

    // The calls' markers: reached without their record (through the plain member-call route)
    // Enable and SetNextImage refuse (0).
    uint32_t Enable(uint32_t) { return 0; }
    uint32_t SetNextImage(uint32_t) { return 0; }
    uint32_t Disable(uint32_t);

    // What the page sends.
    static void SendEnable(GameObjHandle viewer, const EnableArgs& args);
    static void SendSetNextImage(GameObjHandle viewer, const NextImageArgs& args);
    static void SendDisable(GameObjHandle viewer);

    // The three layout rectangles for a display ratio: below 1.5 the narrow ones, else full.
    static void LayoutsFor(float ratio, BURect (&out)[kLayoutCount]);
    // A layout id's rectangle; ids past the three use layout 0.
    const BURect& LayoutRect(uint32_t layout) const;

    // Read access for tests.
    ResourceHandle GetPendingImage() const { return mhPending; }
    ResourceHandle GetShownImage() const { return mhShown; }
    bool IsNarrow() const { return mucNarrow != 0; }

private:
    void EnterDisabled(uint32_t previous);
    void EnterFadeIn(uint32_t previous);
    void UpdateFadeIn(float dt);
    void EnterViewing(uint32_t previous);
    void EnterFadeTransition(uint32_t previous);
    void UpdateFadeTransition(float dt);
    void EnterFadeOut(uint32_t previous);
    void UpdateFadeOut(float dt);
    void DoEnable(const EnableArgs& args);
    void DoSetNextImage(const NextImageArgs& args);
    void CommitPending();
    void NotifyOwner() const;

    AnimatedHUD mFrame;
    AnimatedHUD mNextImage;
    AnimatedHUD mImage;
    uint8_t mucNarrow;
    BURect maLayouts[kLayoutCount];
    ResourceHandle mhFirst;
    ResourceHandle mhPending;
    ResourceHandle mhShown;
    BURect mNextRect;
    GameObjHandle mhOwner;
    float mfFadeIn, mfFadeOut, mfTransition;
};
