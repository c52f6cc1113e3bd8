// Facade table of a service of another platform, reached by game code through gpAPIWII.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 12 entries in slot order.
struct APIWII {
    GLAPIEntryFn aEntries[12];
};

inline constexpr char APIWIIName[] = "APIWII";

class GLAPIWII : public GLBaseAPI_t<APIWII, APIWIIName> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIWII* gpAPIWII;
