// The table mechanism of the facade. Each table is described once, in a list file
// Engine/GameLogic/Tables/API<Service>.def, one line per slot in slot order:
//
//   VK_API_ENTRY(Name, Result, (parameters), none, probe)   an entry function of the table
//   VK_API_STUB(Name, Result, (parameters), value)          unsupported here: answers `value`
//   VK_API_NOTINIT(Name)                                    keeps the not-initialised entry
//   VK_API_PENDING(Name)                                    not written yet: not-initialised
//
// `none` is what the entry answers when its handle or index selects nothing (VK_NONE_VOID for
// an entry without result); `probe` says how the generated probes call it:
//   VK_OBJ           first two arguments are a GameObjHandle and a GetObjParams*, any type
//   VK_OBJT(type)    the same, resolving only objects of `type` (GameObjectTypes_e)
//   VK_OBJ_OUT       as VK_OBJ, but the entry writes neutral values to its outputs on no match
//   VK_IDX(k)        argument k is an index; VK_IDX(k, bound) also names the first bad index
//   VK_NOPROBE       not probed (acts on the running logic, takes no selector, ...)
// An entry line without both columns does not compile.
//
// A table header (GLAPI<Service>.h) includes the types its entries use, defines
// VK_API_SERVICE and includes GLAPITableDecl.h, which declares the entry struct API<Service>
// (one typed pointer per slot, layout checked), the table class GLAPI<Service> with its static
// entries, the name table and the global pointer gpAPI<Service>. The table's source defines
// VK_API_SERVICE again and includes GLAPITableImpl.h, which defines InitAPI (storing the plain
// entries, or tracing wrappers when the `api` logging channel is on at construction), the stub
// bodies and the global pointer; the rest of the source is entry bodies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "Engine/GameLogic/GLBaseAPI.h"
#include "Engine/GameObj/GameObjectTypes.h"
#include "Platform/Os/Log.h"

#define VK_API_CAT2(a, b) a##b
#define VK_API_CAT(a, b) VK_API_CAT2(a, b)
#define VK_API_STR2(x) #x
#define VK_API_STR(x) VK_API_STR2(x)
// The list file of a service, as an include name.
#define VK_API_DEF_OF(svc) VK_API_STR(Engine/GameLogic/Tables/VK_API_CAT(API, svc).def)

// What one slot holds.
enum GLAPISlotKind_e : uint8_t {
    kGLAPISlot_Entry = 0,    // an entry function of the table
    kGLAPISlot_Stub = 1,     // a constant answer (service missing on this console)
    kGLAPISlot_NotInit = 2,  // the not-initialised entry, on purpose
    kGLAPISlot_Pending = 3,  // the not-initialised entry until the entry is written
};

// How the generated probes call an entry.
enum GLAPIProbeKind_e : uint8_t {
    kGLAPIProbe_None = 0,
    kGLAPIProbe_Obj = 1,
    kGLAPIProbe_Idx = 2,
};

struct GLAPIProbe {
    GLAPIProbeKind_e eKind;
    uint16_t usType;     // object type an object entry resolves (264: any)
    uint8_t ucArg;       // argument position of an index; for objects, 1: outputs get neutral values
    uint32_t uiBound;    // first index out of range (0xFFFFFFFF: unknown)
};

#define VK_OBJ (GLAPIProbe{kGLAPIProbe_Obj, uint16_t(kGOType_Any), 0, 0})
#define VK_OBJT(type) (GLAPIProbe{kGLAPIProbe_Obj, uint16_t(type), 0, 0})
// An object entry that writes neutral values to its outputs when nothing matches.
#define VK_OBJ_OUT (GLAPIProbe{kGLAPIProbe_Obj, uint16_t(kGOType_Any), 1, 0})
#define VK_IDX_1(k) (GLAPIProbe{kGLAPIProbe_Idx, 0, uint8_t(k), 0xFFFFFFFFu})
#define VK_IDX_2(k, bound) (GLAPIProbe{kGLAPIProbe_Idx, 0, uint8_t(k), uint32_t(bound)})
#define VK_IDX_PICK(a, b, name, ...) name
#define VK_IDX(...) VK_IDX_PICK(__VA_ARGS__, VK_IDX_2, VK_IDX_1, unused)(__VA_ARGS__)
#define VK_NOPROBE (GLAPIProbe{kGLAPIProbe_None, 0, 0, 0})
// The `none` column of an entry without result.
#define VK_NONE_VOID void()

// Static description of one table, for tools, logs and tests.
struct GLAPITableInfo {
    const char* szName;             // "APIGameObj"
    uint32_t uiCount;               // slots
    const char* const* aszEntries;  // slot names; null for a never-initialised table
    const uint8_t* aucKinds;        // GLAPISlotKind_e per slot; null: every slot not initialised
    const GLAPIProbe* aProbes;      // probe column per slot; null for a never-initialised table
    bool bPublished;                // has a gpAPI pointer
};

// Counts of one kind of slot in a table.
inline uint32_t GLAPICountKind(const GLAPITableInfo& info, GLAPISlotKind_e kind) {
    if (info.aucKinds == nullptr) return kind == kGLAPISlot_NotInit ? info.uiCount : 0u;
    uint32_t n = 0;
    for (uint32_t i = 0; i < info.uiCount; ++i) n += info.aucKinds[i] == kind ? 1u : 0u;
    return n;
}

// --- Tracing of facade calls (the `api` channel) ---

// True while the tables hold tracing wrappers (set when the tables are filled). Any thread.
extern bool gbGLAPITrace;
// Objects resolved by the facade call running on this thread (counted only while tracing).
extern thread_local uint32_t tluiGLAPIMatches;

// Called by each InitAPI: reads the `api` channel once and records whether tracing is on.
inline bool GLAPIBeginInit() {
    gbGLAPITrace = platform::LogEnabled("api");
    return gbGLAPITrace;
}

// One more object resolved by the running facade call.
inline void GLAPICountMatch() {
    if (gbGLAPITrace) ++tluiGLAPIMatches;
}

// Writes a result into a short text for the trace line.
template <class R>
void GLAPIFormatResult(char* out, size_t cap, const R& r) {
    if constexpr (std::is_same_v<R, bool>) {
        std::snprintf(out, cap, "%s", r ? "true" : "false");
    } else if constexpr (std::is_floating_point_v<R>) {
        std::snprintf(out, cap, "%.9g", double(r));
    } else if constexpr (std::is_enum_v<R>) {
        std::snprintf(out, cap, "%lld", static_cast<long long>(r));
    } else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>) {
        std::snprintf(out, cap, "%lld", static_cast<long long>(r));
    } else if constexpr (std::is_integral_v<R>) {
        std::snprintf(out, cap, "0x%llx", static_cast<unsigned long long>(r));
    } else if constexpr (std::is_pointer_v<R>) {
        std::snprintf(out, cap, "%s", r == nullptr ? "null" : "ptr");
    } else {
        std::snprintf(out, cap, "value");
    }
}

void GLAPITraceLine(const char* table, const char* entry, bool hasHandle, uint32_t handle, uint32_t matches,
                    const char* result);

template <auto Fn, const GLAPITableInfo* Info, uint32_t Slot>
struct GLAPITrace;

// The wrapper stored in a slot while tracing: calls the entry, then writes
// "[api] APIGameObj.Rotate h=0x10003 matches=1 -> -". Nested facade calls keep their own
// counts.
template <class R, class... A, R (*Fn)(A...), const GLAPITableInfo* Info, uint32_t Slot>
struct GLAPITrace<Fn, Info, Slot> {
    static R Call(A... args) {
        const uint32_t saved = tluiGLAPIMatches;
        tluiGLAPIMatches = 0;
        uint32_t handle = 0;
        bool hasHandle = false;
        if constexpr (sizeof...(A) > 0) {
            if (Info->aProbes[Slot].eKind == kGLAPIProbe_Obj) {
                using First = std::tuple_element_t<0, std::tuple<A...>>;
                if constexpr (std::is_integral_v<First>) {
                    handle = uint32_t(std::get<0>(std::forward_as_tuple(args...)));
                    hasHandle = true;
                }
            }
        }
        char text[48];
        if constexpr (std::is_void_v<R>) {
            Fn(args...);
            GLAPITraceLine(Info->szName, Info->aszEntries[Slot], hasHandle, handle, tluiGLAPIMatches, "-");
            tluiGLAPIMatches = saved;
        } else {
            R r = Fn(args...);
            GLAPIFormatResult(text, sizeof(text), r);
            GLAPITraceLine(Info->szName, Info->aszEntries[Slot], hasHandle, handle, tluiGLAPIMatches, text);
            tluiGLAPIMatches = saved;
            return r;
        }
    }
};

// Entries taking a variable argument list (printf-like) cannot be wrapped: they are stored
// as they are, untraced.
template <class R, class... A>
constexpr bool GLAPIIsVariadic(R (*)(A..., ...)) {
    return true;
}
template <class F>
constexpr bool GLAPIIsVariadic(F) {
    return false;
}

// The slot value InitAPI stores for an entry.
template <auto Fn, const GLAPITableInfo* Info, uint32_t Slot>
constexpr auto GLAPISlotFn(bool trace) {
    if constexpr (GLAPIIsVariadic(Fn)) {
        (void)trace;
        return Fn;
    } else {
        return trace ? &GLAPITrace<Fn, Info, Slot>::Call : Fn;
    }
}
