// Facade table of the HUD windows service, reached by game code through gpAPIHUD.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 95 entries in slot order.
struct APIHUD {
    GLAPIEntryFn aEntries[95];
};

inline constexpr char APIHUDName[] = "APIHUD";

class GLAPIHUD : public GLBaseAPI_t<APIHUD, APIHUDName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIHUD* gpAPIHUD;
