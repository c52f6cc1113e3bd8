// Facade table of the downloadable content service (never published).
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 32 entries in slot order.
struct APIContent {
    GLAPIEntryFn aEntries[32];
};

inline constexpr char APIContentName[] = "APIContent";

class GLAPIContent : public GLBaseAPI_t<APIContent, APIContentName> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};
