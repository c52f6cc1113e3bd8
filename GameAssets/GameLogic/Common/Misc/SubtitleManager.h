// The subtitles of spoken cues and of movies: HUD element 41 on the subtitle layer. The engine
// announces each subtitled cue or movie (message 59, at its start and on each further loop);
// the manager shows one timed sub-string at a time in the game or the movie window, following
// the cue's or the movie's play time, and hides itself when the speech or movie ends, or on
// kMsg_ClearSubtitles. The element's own three states run in its second layer.
#pragma once

#include <cstdint>

#include "Engine/Hud/HUDHandles.h"
#include "GameAssets/GameLogic/Main/HUD/BaseHUDElement.h"
#include "GameAssets/GameLogic/Main/Util/HUD.h"

using AudioHandle = uint32_t;

class SubtitleManager : public BaseHUDElement {
public:
    enum SubtitleState_e : uint32_t {
        kState_SubInactive = 6,
        kState_NextString = 7,
        kState_SubTitleActive = 8,
        kSubtitleStateCount = 9,
    };
    static constexpr uint32_t kElementId = 41;
    static constexpr uint32_t kNameCRC = 0x55D262BBu;
    static constexpr uint32_t kBaseWindowCRC = 0xA21B0DEDu;
    static constexpr uint32_t kGameWindowCRC = 0x6832BA4Cu;
    static constexpr uint32_t kMovieWindowCRC = 0xB47BA344u;
    // A sub-string whose end lies before its start is shown this long.
    static constexpr float kMinimumShow = 0.65f;
    // A cue at or below this volume hides its subtitles.
    static constexpr float kHiddenVolume = 0.02f;

    explicit SubtitleManager(void* params);
    ~SubtitleManager() override;
    void Init() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void HandleAudioSubTitleMsg(const void* data);
    void EnterSubInactive(uint32_t previous);
    void EnterNextString(uint32_t previous);
    void EnterSubTitleActive(uint32_t previous);
    void UpdateSubTitleActive(float dt);
    bool IsMovie() const { return (mFlags & 1u) != 0; }

    HUD mGameWindow;
    HUD mMovieWindow;
    float mTime;
    float mTimeOffset;
    uint32_t mFlags;
    AudioHandle mCue;
    float mDefaultEnd;
    AudioHandle mPrevCue;
    float mPrevDefaultEnd;
    StringHandle mString;
    float mStart;
    float mEnd;
    uint32_t mIndex;
    uint32_t mCount;
    uint8_t mbShowing;  // a sub-string is shown (for the log)
};
