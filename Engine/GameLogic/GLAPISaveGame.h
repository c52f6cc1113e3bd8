// Facade table of the save-game service, reached by game code through gpAPISaveGame.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 23 entries in slot order.
struct APISaveGame {
    GLAPIEntryFn aEntries[23];
};

inline constexpr char APISaveGameName[] = "APISaveGame";

class GLAPISaveGame : public GLBaseAPI_t<APISaveGame, APISaveGameName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APISaveGame* gpAPISaveGame;
