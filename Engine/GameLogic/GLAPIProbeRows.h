// The probe rows of one facade table (see GLAPIProbe.h), expanded from its list file inside
// an array initialiser of GLAPIProbeRow, with VK_API_SERVICE defined. Stubs, not-initialised
// and pending slots give no row. No include guard: one expansion per table.
#include "Engine/GameLogic/GLAPIProbe.h"

#define VK_API_ENTRY(name, result, params, none, probe)                                             \
    GLAPIProbeRow{VK_API_STR(VK_API_CAT(API, VK_API_SERVICE)), #name, probe,                        \
                  &GLAPIProber<&VK_API_CAT(GLAPI, VK_API_SERVICE)::name,                            \
                               decltype([]() -> result { return none; })>::Run},
#define VK_API_STUB(...)
#define VK_API_NOTINIT(name)
#define VK_API_PENDING(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
#undef VK_API_SERVICE
