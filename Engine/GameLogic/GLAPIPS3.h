// Facade table of a service of another platform, reached by game code through gpAPIPS3.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 3 entries in slot order.
struct APIPS3 {
    GLAPIEntryFn aEntries[3];
};

inline constexpr char APIPS3Name[] = "APIPS3";

class GLAPIPS3 : public GLBaseAPI_t<APIPS3, APIPS3Name> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIPS3* gpAPIPS3;
