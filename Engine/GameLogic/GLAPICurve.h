// Facade table of the curves service, reached by game code through gpAPICurve.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 7 entries in slot order.
struct APICurve {
    GLAPIEntryFn aEntries[7];
};

inline constexpr char APICurveName[] = "APICurve";

class GLAPICurve : public GLBaseAPI_t<APICurve, APICurveName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APICurve* gpAPICurve;
