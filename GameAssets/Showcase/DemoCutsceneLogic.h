// A demo logic class that plays the level's cutscene "DemoIntro" through the cutscene table: at
// engine frame 30 it prepares it with itself as owner and plays it once prepared; START skips
// it; it logs the objects taken and handed back and the end (22) and release (143) messages.
// It receives the subtitles of subtitled sounds (59) and shows each line in a text window of the
// upper screen for the line's time.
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
    // Shows sub-string 0 of a subtitle string for its time (a text window once the HUD's text
    // style is in).
    void ShowSubtitle(uint32_t string, float start, float end, uint32_t frame);
    // Opens the window and shows the waiting line once the text style is in.
    void OpenPendingSubtitle(uint32_t frame);

    uint32_t muiHandle = 0xFFFFFFFFu;
    bool mbStarted = false;
    bool mbSkipped = false;
    bool mbEnded = false;
    uint32_t muiSubtitleWnd = 0xFFFFFFFFu;
    uint32_t muiSubtitleUntil = 0;  // engine frame the shown line goes at
    uint32_t muiSubtitleString = 0;
    bool mbSubtitlePending = false;   // a line waits for the text style
    bool mbSubtitleWaitLogged = false;
};
