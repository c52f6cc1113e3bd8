// Facade table of the input service, reached by game code through gpAPIInput.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 69 entries in slot order.
struct APIInput {
    GLAPIEntryFn aEntries[69];
};

inline constexpr char APIInputName[] = "APIInput";

class GLAPIInput : public GLBaseAPI_t<APIInput, APIInputName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIInput* gpAPIInput;
