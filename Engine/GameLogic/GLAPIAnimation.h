// Facade table of the animation service, reached by game code through gpAPIAnimation.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 59 entries in slot order.
struct APIAnimation {
    GLAPIEntryFn aEntries[59];
};

inline constexpr char APIAnimationName[] = "APIAnimation";

class GLAPIAnimation : public GLBaseAPI_t<APIAnimation, APIAnimationName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIAnimation* gpAPIAnimation;
