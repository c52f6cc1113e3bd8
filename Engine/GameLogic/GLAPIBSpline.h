// Facade table of the splines service, reached by game code through gpAPIBSpline.
#pragma once

#include "Engine/GameLogic/GLBaseAPI.h"

// The entry struct: 19 entries in slot order.
struct APIBSpline {
    GLAPIEntryFn aEntries[19];
};

inline constexpr char APIBSplineName[] = "APIBSpline";

class GLAPIBSpline : public GLBaseAPI_t<APIBSpline, APIBSplineName> {
public:
    // Stores the entry functions that exist; the other slots keep the not-initialised entry.
    void InitAPI() override;
};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern APIBSpline* gpAPIBSpline;
