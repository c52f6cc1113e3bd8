// Definitions of one facade table from its list file (see GLAPITable.h): InitAPI, the stub
// bodies and the global pointer. Included once by the table's source, after the table's
// header, with VK_API_SERVICE defined. No include guard: one expansion per table.
#include "Engine/GameLogic/GLAPITable.h"

#ifndef VK_API_SERVICE
#error "define VK_API_SERVICE before including GLAPITableImpl.h"
#endif

#define VK_API_S_ VK_API_SERVICE
#define VK_API_STRUCT_ VK_API_CAT(API, VK_API_S_)
#define VK_API_CLASS_ VK_API_CAT(GLAPI, VK_API_S_)
#define VK_API_SLOT_(name) VK_API_CAT(VK_API_CAT(VK_API_CAT(kAPI, VK_API_S_), _), name)

VK_API_STRUCT_* VK_API_CAT(gpAPI, VK_API_S_) = nullptr;

void VK_API_CLASS_::InitAPI() {
    VK_API_STRUCT_& t = mTable;
    const bool trace = GLAPIBeginInit();
    (void)t;
    (void)trace;
#define VK_API_ENTRY(name, ...) \
    t.name = GLAPISlotFn<&VK_API_CLASS_::name, &VK_API_CLASS_::kInfo, VK_API_SLOT_(name)>(trace);
#define VK_API_STUB(name, ...) VK_API_ENTRY(name)
#define VK_API_NOTINIT(name)
#define VK_API_PENDING(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
}

// Stubs: the service is missing on this console; the arguments are ignored.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define VK_API_ENTRY(...)
#define VK_API_STUB(name, result, params, value) \
    result VK_API_CLASS_::name params { return static_cast<result>(value); }
#define VK_API_NOTINIT(name)
#define VK_API_PENDING(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
#pragma GCC diagnostic pop

#undef VK_API_S_
#undef VK_API_STRUCT_
#undef VK_API_CLASS_
#undef VK_API_SLOT_
#undef VK_API_SERVICE
