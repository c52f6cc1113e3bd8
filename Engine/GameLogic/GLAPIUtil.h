// Facade table of the utilities service, reached by game code through gpAPIUtil.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 15 entries in slot order.
struct APIUtil {
    GLAPIEntryFn aEntries[15];
};

inline constexpr char APIUtilName[] = "APIUtil";

class GLAPIUtil : public GLBaseAPI_t<APIUtil, APIUtilName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIUtil* gpAPIUtil;
