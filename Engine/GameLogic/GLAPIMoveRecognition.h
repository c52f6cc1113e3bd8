// Facade table of the move recognition service, reached by game code through gpAPIMoveRecognition.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 42 entries in slot order.
struct APIMoveRecognition {
    GLAPIEntryFn aEntries[42];
};

inline constexpr char APIMoveRecognitionName[] = "APIMoveRecognition";

class GLAPIMoveRecognition : public GLBaseAPI_t<APIMoveRecognition, APIMoveRecognitionName> {
public:
    // The service does not exist on this console: every slot gets the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIMoveRecognition* gpAPIMoveRecognition;
