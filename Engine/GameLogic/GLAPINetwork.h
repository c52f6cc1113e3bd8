// Facade table of the network service, reached by game code through gpAPINetwork.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 62 entries in slot order.
struct APINetwork {
    GLAPIEntryFn aEntries[62];
};

inline constexpr char APINetworkName[] = "APINetwork";

class GLAPINetwork : public GLBaseAPI_t<APINetwork, APINetworkName> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APINetwork* gpAPINetwork;
