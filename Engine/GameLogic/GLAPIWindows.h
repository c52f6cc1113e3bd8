// Facade table of a service of another platform (desktop), reached by game code through gpAPIWindows.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 29 entries in slot order.
struct APIWindows {
    GLAPIEntryFn aEntries[29];
};

inline constexpr char APIWindowsName[] = "APIWindows";

class GLAPIWindows : public GLBaseAPI_t<APIWindows, APIWindowsName> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIWindows* gpAPIWindows;
