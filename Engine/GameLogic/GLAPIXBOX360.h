// Facade table of a service of another platform, reached by game code through gpAPIXBOX360.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 13 entries in slot order.
struct APIXBOX360 {
    GLAPIEntryFn aEntries[13];
};

inline constexpr char APIXBOX360Name[] = "APIXBOX360";

class GLAPIXBOX360 : public GLBaseAPI_t<APIXBOX360, APIXBOX360Name> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIXBOX360* gpAPIXBOX360;
