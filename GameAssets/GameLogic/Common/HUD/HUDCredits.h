// The two full-screen movie sequences: the credits, blocks of localised headings and bodies
// that scroll up over the credits movie in exactly its length, and the special thanks, a
// static window over their movie followed by the way back to the front screen. While active
// they hold an input mask, a busy flag and a pause flag, hide the gameplay HUD layer, and
// cover the screen with an overlay that fades away while the movie plays. Main thread.
#pragma once

#include <cstdint>

#include "GameAssets/GameLogic/Common/Base/BaseLogic.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

// What both sequences share: the flags they hold, the overlay fade and the movie request.
class HUDMovieSequence : public BaseLogic {
public:
    static constexpr uint32_t kInputMask = 2;
    static constexpr uint32_t kInputMaskPriority = 7;
    static constexpr uint32_t kHiddenLayer = 0xF0000006u;
    static constexpr uint32_t kHiddenLayerPriority = 10;

    HUDMovieSequence(uint32_t stateCount, void* paramData);
    ~HUDMovieSequence() override;

    float GetOverlayAlpha() const { return mfAlpha; }
    float GetOverlayTarget() const { return mfTarget; }
    bool IsFading() const { return mbFading; }
    float GetMovieDuration() const { return mfMovieDuration; }

protected:
    void EnterInactiveCommon();
    void EnterFadeInCommon();
    void UpdateOpacity(float);
    void RequestMovie(uint8_t movieId);
    void ReleaseAll();
    // Overlay at its target (within 0.01).
    bool OverlayAt(float value) const { return !mbFading && mfTarget == value; }
    void SetOverlay(float alpha);
    void StartFrom(GameObjHandle listener);
    // kMsg_MovieStarted / kMsg_MovieEnded for the sequence's movie; true when its movie ended.
    bool MovieMessage(uint32_t message, const void* data, uint32_t movieId);

    uint32_t muiInputMask = 0xFFFFFFFFu;
    uint32_t muiBusyFlag = 0xFFFFFFFFu;
    uint32_t muiPauseFlag = 0xFFFFFFFFu;
    GameObjHandle mhListener = kInvalidGameObjHandle;
    float mfTarget = 0.0f;
    float mfAlpha = 0.0f;
    bool mbFading = false;
    float mfMovieDuration = 0.0f;
    HUD mRoot;
    HUD mOverlay;
    uint32_t muiForceAction = 0xFFFFFFFFu;
    uint32_t muiMusicStatus = 0xFFFFFFFFu;
};

class HUDCredits : public HUDMovieSequence {
public:
    enum State : uint32_t { kInactive = 0, kFadeIn = 1, kMainSection = 2, kUnused = 3, kFadeOut = 4 };
    static constexpr uint32_t kMaxBlocks = 10;
    static constexpr uint32_t kMovieId = 3;
    static constexpr uint32_t kStartAction = 0xC665EDD9u;
    static constexpr uint32_t kRootCRC = 0xA122860Cu;
    static constexpr uint32_t kScrollCRC = 0x74E13EB2u;
    static constexpr uint32_t kOverlayCRC = 0x49A88104u;
    static constexpr uint32_t kHeadingCRC = 0x34DB9B40u;
    static constexpr uint32_t kBodyCRC = 0x7077010Eu;
    static constexpr uint32_t kScrollTimerId = 0xBD3483D4u;
    static constexpr uint32_t kMusicPriority = 14;
    static constexpr float kBlockGap = 0.002f;

    struct CreditBlock {
        HUD heading;
        HUD body;
    };

    explicit HUDCredits(void* paramData);
    ~HUDCredits() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

    void DoLayout(uint32_t first, uint32_t unused);

    uint32_t GetBlockCount() const { return muiCount; }
    float GetLayoutHeight() const { return mfLayoutHeight; }
    float GetScrollDistance() const { return mfScrollDistance; }
    const CreditBlock& Block(uint32_t i) const { return maBlocks[i < kMaxBlocks ? i : 0]; }
    const HUD& ScrollWindow() const { return mScroll; }

private:
    void EnterInactive(uint32_t);
    void EnterFadeIn(uint32_t);
    void UpdateFadeIn(float);
    void EnterMainSection(uint32_t);
    void UpdateMainSection(float);
    void ExitMainSection(uint32_t);
    void EnterFadeOut(uint32_t);
    void UpdateFadeOut(float);
    void Start(GameObjHandle listener);
    // The entry's heading and body string CRCs; false past the block's list.
    bool Entry(uint32_t i, uint32_t& heading, uint32_t& body) const;
    uint32_t EntryCount() const;

    uint32_t muiCount = 0;
    float mfLayoutHeight = 0.0f;
    float mfScrollDistance = 0.0f;
    HUD mScroll;
    CreditBlock maBlocks[kMaxBlocks];
    float mfHeadingHeight = 0.0f;
    float mfBodyHeight = 0.0f;
    uint32_t muiScrollTimer = 0xFFFFFFFFu;
    bool mbScrollDone = false;
};

class HUDSpecialThanks : public HUDMovieSequence {
public:
    enum State : uint32_t { kInactive = 0, kFadeIn = 1, kMainSection = 2, kFadeOut = 3 };
    static constexpr uint32_t kMovieId = 12;
    static constexpr uint32_t kStartAction = 0xE80A2F77u;
    static constexpr uint32_t kSeenBit = 0x40;
    static constexpr uint32_t kRootCRC = 0xE4B1D521u;
    static constexpr uint32_t kContentCRC = 0xC36BE7BCu;
    static constexpr uint32_t kOverlayCRC = 0x57B456CEu;

    explicit HUDSpecialThanks(void* paramData);
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;
    int32_t HandleAction(DoActionData* data) override;

private:
    void EnterInactive(uint32_t);
    void EnterFadeIn(uint32_t);
    void UpdateFadeIn(float);
    void EnterMainSection(uint32_t);
    void EnterFadeOut(uint32_t);
    void UpdateFadeOut(float);

    HUD mContent;
};
