// A demo logic class that plays the level's cutscene "DemoIntro" through the cutscene table: at
// engine frame 30 it prepares it with itself as owner and plays it once prepared; START skips
// it; it logs the objects taken and handed back and the end (22) and release (143) messages.
// It receives the subtitles of subtitled sounds (59) and shows their timed sub-strings one after
// another in a text window of the upper screen, each until its end time; movie subtitles (flag
// bit 0) are logged and left to the movie's own display.
#pragma once

#include <cstdint>

#include "API/BaseObject.h"

class DemoCutsceneLogic : public BaseObject {
public:
    static constexpr uint32_t kStartFrame = 30;
    static constexpr uint32_t kStartControl = 7;  // START on pad 0
    static constexpr uint32_t kInputMask = 0x100;  // the cutscene's own input mask bit, held while it plays

    explicit DemoCutsceneLogic(void* paramData);
    ~DemoCutsceneLogic() override;
    int32_t HandleMessage(uint32_t message, void* data) override;

private:
    void Update(float dt);
    // Starts showing the sub-strings of a subtitle string from sub-string 0 (a text window once
    // the HUD's text style is in); the last one goes at lineEnd seconds.
    void ShowSubtitle(uint32_t string, uint32_t count, float lineEnd, uint32_t frame);
    // Opens the window and shows the waiting sub-string once the text style is in.
    void OpenPendingSubtitle(uint32_t frame);
    // The engine frame at which the shown line reaches `seconds`.
    uint32_t SubtitleFrame(float seconds) const;

    uint32_t muiHandle = 0xFFFFFFFFu;
    bool mbStarted = false;
    bool mbSkipped = false;
    bool mbEnded = false;
    uint32_t muiSubtitleWnd = 0xFFFFFFFFu;
    uint32_t muiSubtitleUntil = 0;  // engine frame the shown line goes at
    uint32_t muiSubtitleString = 0;
    uint32_t muiSubtitleFrom = 0;   // engine frame of the line's announcement (its time 0)
    uint32_t muiSubtitleCount = 0;  // its sub-strings
    uint32_t muiSubtitleIndex = 0;  // the sub-string shown (or waiting)
    uint32_t muiSubtitleNext = 0;   // engine frame the next sub-string replaces it at
    bool mbSubtitlePending = false;   // a line waits for the text style
    bool mbSubtitleWaitLogged = false;
};
