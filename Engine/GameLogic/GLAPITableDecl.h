// Declarations of one facade table from its list file (see GLAPITable.h). Included once per
// table header with VK_API_SERVICE defined (the service name: GameObj, Logic, ...) and, when
// the class needs more members, VK_API_CLASS_EXTRA. No include guard: one expansion per table.
#include "Engine/GameLogic/GLAPITable.h"

#ifndef VK_API_SERVICE
#error "define VK_API_SERVICE before including GLAPITableDecl.h"
#endif
#ifndef VK_API_CLASS_EXTRA
#define VK_API_CLASS_EXTRA
#endif

#define VK_API_S_ VK_API_SERVICE
#define VK_API_STRUCT_ VK_API_CAT(API, VK_API_S_)
#define VK_API_CLASS_ VK_API_CAT(GLAPI, VK_API_S_)
#define VK_API_SLOT_(name) VK_API_CAT(VK_API_CAT(VK_API_CAT(kAPI, VK_API_S_), _), name)

// Slot numbers: kAPI<Service>_<Entry>, then kAPI<Service>_Count.
enum VK_API_CAT(VK_API_STRUCT_, Slot_e) : uint32_t {
#define VK_API_ENTRY(name, ...) VK_API_SLOT_(name),
#define VK_API_STUB(name, ...) VK_API_SLOT_(name),
#define VK_API_NOTINIT(name) VK_API_SLOT_(name),
#define VK_API_PENDING(name) VK_API_SLOT_(name),
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
    VK_API_SLOT_(Count)
};

// The entry struct: one function pointer per slot, in slot order.
struct VK_API_STRUCT_ {
#define VK_API_ENTRY(name, result, params, none, probe) result(*name) params;
#define VK_API_STUB(name, result, params, value) result(*name) params;
#define VK_API_NOTINIT(name) GLAPIEntryFn name;
#define VK_API_PENDING(name) GLAPIEntryFn name;
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
};

// Every slot is one pointer-sized word at its own position.
static_assert(sizeof(VK_API_STRUCT_) == VK_API_SLOT_(Count) * sizeof(GLAPIEntryFn), "one word per slot");
#define VK_API_ENTRY(name, ...)                                                                   \
    static_assert(offsetof(VK_API_STRUCT_, name) == VK_API_SLOT_(name) * sizeof(GLAPIEntryFn), \
                  "slot " #name " at its word");
#define VK_API_STUB(name, ...) VK_API_ENTRY(name)
#define VK_API_NOTINIT(name) VK_API_ENTRY(name)
#define VK_API_PENDING(name) VK_API_ENTRY(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING

inline constexpr char VK_API_CAT(VK_API_STRUCT_, Name)[] = VK_API_STR(VK_API_STRUCT_);

class VK_API_CLASS_ : public GLBaseAPI_t<VK_API_STRUCT_, VK_API_CAT(VK_API_STRUCT_, Name)> {
public:
    // Stores every entry and stub into its slot (tracing wrappers when the `api` channel is on).
    void InitAPI() override;

    // The entries, called through the table without an object.
#define VK_API_ENTRY(name, result, params, none, probe) static result name params;
#define VK_API_STUB(name, result, params, value) static result name params;
#define VK_API_NOTINIT(name)
#define VK_API_PENDING(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING

    // Slot names, kinds and probe columns, in slot order.
    static constexpr const char* kEntryNames[] = {
#define VK_API_ENTRY(name, ...) #name,
#define VK_API_STUB(name, ...) #name,
#define VK_API_NOTINIT(name) #name,
#define VK_API_PENDING(name) #name,
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
    };
    static constexpr uint8_t kEntryKinds[] = {
#define VK_API_ENTRY(name, ...) kGLAPISlot_Entry,
#define VK_API_STUB(name, ...) kGLAPISlot_Stub,
#define VK_API_NOTINIT(name) kGLAPISlot_NotInit,
#define VK_API_PENDING(name) kGLAPISlot_Pending,
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
    };
    static constexpr GLAPIProbe kEntryProbes[] = {
#define VK_API_ENTRY(name, result, params, none, probe) probe,
#define VK_API_STUB(name, ...) VK_NOPROBE,
#define VK_API_NOTINIT(name) VK_NOPROBE,
#define VK_API_PENDING(name) VK_NOPROBE,
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
    };
    static const GLAPITableInfo kInfo;

    VK_API_CLASS_EXTRA
};

inline constexpr GLAPITableInfo VK_API_CLASS_::kInfo{VK_API_CAT(VK_API_STRUCT_, Name), VK_API_SLOT_(Count),
                                                     VK_API_CLASS_::kEntryNames, VK_API_CLASS_::kEntryKinds,
                                                     VK_API_CLASS_::kEntryProbes, true};

// The table's entries; set by the logic manager's constructor, never changed afterwards.
extern VK_API_STRUCT_* VK_API_CAT(gpAPI, VK_API_S_);

#undef VK_API_S_
#undef VK_API_STRUCT_
#undef VK_API_CLASS_
#undef VK_API_SLOT_
#undef VK_API_CLASS_EXTRA
#undef VK_API_SERVICE
