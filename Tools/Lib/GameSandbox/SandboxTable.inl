// Recording entries of one facade table from its list file: the `none` answers and the
// functions that store the recording entries into the table's slots and put the real ones back.
// Included once per table by SandboxTables.cpp, after the table's header, with VK_API_SERVICE
// defined. No include guard: one expansion per table.
#ifndef VK_API_SERVICE
#error "define VK_API_SERVICE before including SandboxTable.inl"
#endif

#define SB_S_ VK_API_SERVICE
#define SB_STRUCT_ VK_API_CAT(API, SB_S_)
#define SB_CLASS_ VK_API_CAT(GLAPI, SB_S_)
#define SB_NS_ VK_API_CAT(none_, SB_S_)
#define SB_SLOT_(name) VK_API_CAT(VK_API_CAT(VK_API_CAT(kAPI, SB_S_), _), name)

// The answers of the `none` column (a stub's value).
namespace SB_NS_ {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#define VK_API_ENTRY(name, result, params, none, probe) \
    inline result name() { return static_cast<result>(none); }
#define VK_API_STUB(name, result, params, value) \
    inline result name() { return static_cast<result>(value); }
#define VK_API_NOTINIT(name)
#define VK_API_PENDING(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
#pragma GCC diagnostic pop
}  // namespace SB_NS_

// Stores the recording entries, keeping the table's entries in *saved.
inline void VK_API_CAT(Install, SB_S_)(SB_STRUCT_* saved) {
    SB_STRUCT_* t = VK_API_CAT(gpAPI, SB_S_);
    if (t == nullptr) return;
    *saved = *t;
#define VK_API_ENTRY(name, ...) \
    t->name = RecordSlotFn<&SB_CLASS_::name, &SB_CLASS_::kInfo, SB_SLOT_(name), &SB_NS_::name>();
#define VK_API_STUB(name, ...) VK_API_ENTRY(name)
#define VK_API_NOTINIT(name)
#define VK_API_PENDING(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
}

// Puts the table's entries back.
inline void VK_API_CAT(Restore, SB_S_)(const SB_STRUCT_& saved) {
    if (VK_API_CAT(gpAPI, SB_S_) != nullptr) *VK_API_CAT(gpAPI, SB_S_) = saved;
}

// Calls every recorded slot of the table once with value-initialised arguments; a result
// that differs from the `none` column adds "<Table>.<Entry>" to *wrong. Returns the calls made.
inline uint32_t VK_API_CAT(CallEvery, SB_S_)(std::vector<std::string>* wrong) {
    SB_STRUCT_* t = VK_API_CAT(gpAPI, SB_S_);
    if (t == nullptr) return 0;
    uint32_t calls = 0;
#define VK_API_ENTRY(name, ...)                                                  \
    if (!GLAPIIsVariadic(&SB_CLASS_::name)) {                                    \
        ++calls;                                                                 \
        if (!CallWithDefaults<&SB_NS_::name>(t->name)) {                         \
            wrong->push_back(std::string(SB_CLASS_::kInfo.szName) + "." #name);  \
        }                                                                        \
    }
#define VK_API_STUB(name, ...) VK_API_ENTRY(name)
#define VK_API_NOTINIT(name)
#define VK_API_PENDING(name)
#include VK_API_DEF_OF(VK_API_SERVICE)
#undef VK_API_ENTRY
#undef VK_API_STUB
#undef VK_API_NOTINIT
#undef VK_API_PENDING
    return calls;
}

#undef SB_S_
#undef SB_STRUCT_
#undef SB_CLASS_
#undef SB_NS_
#undef SB_SLOT_
#undef VK_API_SERVICE
