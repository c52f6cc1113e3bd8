// The tables of services that do not exist on this console (Tables/EmptyTables.def): their
// entry structs are known by size only and InitAPI stores the not-initialised entry into every
// slot, so a call through them does nothing and answers 0.
#pragma once

#include "Engine/GameLogic/GLAPITable.h"

#define VK_API_EMPTY_TABLE(svc, count, published)                                                     \
    struct API##svc {                                                                                 \
        GLAPIEntryFn aEntries[count];                                                                 \
    };                                                                                                \
    inline constexpr char API##svc##Name[] = "API" #svc;                                              \
    class GLAPI##svc : public GLBaseAPI_t<API##svc, API##svc##Name> {                                 \
    public:                                                                                           \
        void InitAPI() override { FillAll(GetOutputNotInitFn()); }                                    \
        static constexpr GLAPITableInfo kInfo{API##svc##Name, count, nullptr, nullptr, nullptr, published}; \
    };
#include "Engine/GameLogic/Tables/EmptyTables.def"
#undef VK_API_EMPTY_TABLE

// Global pointers of the published ones (the content table has none).
extern APIWindows* gpAPIWindows;
extern APIWII* gpAPIWII;
extern APIXBOX360* gpAPIXBOX360;
extern APINetwork* gpAPINetwork;
extern APIMoveRecognition* gpAPIMoveRecognition;
extern APIDataMining* gpAPIDataMining;
extern APIPS3* gpAPIPS3;
