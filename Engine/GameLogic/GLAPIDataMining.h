// Facade table of the data mining service, reached by game code through gpAPIDataMining.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 5 entries in slot order.
struct APIDataMining {
    GLAPIEntryFn aEntries[5];
};

inline constexpr char APIDataMiningName[] = "APIDataMining";

class GLAPIDataMining : public GLBaseAPI_t<APIDataMining, APIDataMiningName> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIDataMining* gpAPIDataMining;
