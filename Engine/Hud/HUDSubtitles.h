// The payload of message 59, which announces a subtitled voice, soundtrack or movie to the
// subtitle receiver.
#pragma once

#include <cstdint>

#include "Engine/Audio/ADCue.h"
#include "Engine/Hud/HUDHandles.h"

struct AudioSubTitle_MsgData {
    AudioHandle hCue;             // the playing cue, -1 without one (movies)
    ResourceHandle hCueResource;  // the cue's resource, -1 without a cue
    StringHandle hString;         // the subtitle string
    uint32_t uiSubStringCount;    // its timed sub-strings
    uint32_t uiFlags;             // the sound's or movie's subtitle flags
    float fStart;                 // start and end of sub-string 0
    float fEnd;
    float fDuration;              // of the sound or movie, in seconds
    uint32_t uiSequence;          // the caller's play counter: 0 at a sound's first announcement, nonzero
                                  // when it continues the previous one (a further loop); 0 for movies
    uint32_t uiLoops;             // the cue's loops for the track, else the play counter (0 for movies)
};
static_assert(sizeof(AudioSubTitle_MsgData) == 40, "message 59 payload");
