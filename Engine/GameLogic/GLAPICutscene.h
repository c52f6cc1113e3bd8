// Facade table of the cutscenes service, reached by game code through gpAPICutscene.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 20 entries in slot order.
struct APICutscene {
    GLAPIEntryFn aEntries[20];
};

inline constexpr char APICutsceneName[] = "APICutscene";

class GLAPICutscene : public GLBaseAPI_t<APICutscene, APICutsceneName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APICutscene* gpAPICutscene;
