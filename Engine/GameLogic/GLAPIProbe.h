// Generated probes of facade entries (used by the conformance tests and `apitables --probe`):
// an entry is called with a selector that names nothing, every other argument filled with a
// canary, and must answer its `none` column and leave every canary byte as it was.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Engine/GameLogic/GLAPITable.h"
#include "Engine/GameLogic/GetObjParams.h"

constexpr uint8_t kGLAPICanary = 0xA5;
constexpr uint32_t kGLAPICanaryWord = 0xA5A5A5A5u;

// What one probe call passes as selector: a handle (object entries) or an index.
struct GLAPIProbeCall {
    uint32_t uiSelector;
};

// One canary-filled block handed to a pointer or reference argument.
struct alignas(16) GLAPICanaryBlock {
    uint8_t aBytes[512];
    void Fill() { std::memset(aBytes, kGLAPICanary, sizeof(aBytes)); }
    bool Intact() const {
        for (uint8_t b : aBytes) {
            if (b != kGLAPICanary) return false;
        }
        return true;
    }
};

namespace glapi_probe {

// What the argument makers of one probe call read: the probe, its selector, the call's canary
// blocks (one per argument) and its GetObjParams.
struct CallArgs {
    const GLAPIProbe* pProbe;
    uint32_t uiSelector;
    GLAPICanaryBlock* pBlocks;
    GetObjParams* pParams;
};

// Fills the `count` blocks, calls `invoke` (true when the entry answered `none`) and, unless the
// probe's entry writes neutral outputs, requires every canary byte intact afterwards.
bool RunCall(const GLAPIProbe& probe, uint32_t selector, GLAPICanaryBlock* blocks, size_t count,
             bool (*invoke)(const CallArgs&));

// The canary blocks of an entry with N arguments live on this frame; one per arity, shared by
// every entry of that arity.
template <size_t N>
[[gnu::noinline]] bool RunBlocks(const GLAPIProbe& probe, uint32_t selector, bool (*invoke)(const CallArgs&)) {
    GLAPICanaryBlock blocks[N > 0 ? N : 1];
    return RunCall(probe, selector, blocks, N > 0 ? N : 1, invoke);
}

// A value argument: integers get the canary word (a handle with bit 31 set and an index far
// out of range), floats 1, bools false, enums 0, other values their default; non-function
// pointers and references get the argument's canary block.
template <class T>
T CanaryArg(GLAPICanaryBlock& block) {
    if constexpr (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>) {
        return reinterpret_cast<T>(block.aBytes);
    } else if constexpr (std::is_reference_v<T>) {
        using U = std::remove_reference_t<T>;
        static_assert(sizeof(U) <= sizeof(GLAPICanaryBlock::aBytes), "canary too small");
        return *reinterpret_cast<U*>(block.aBytes);
    } else if constexpr (std::is_member_function_pointer_v<T>) {
        return nullptr;
    } else if constexpr (std::is_same_v<T, bool>) {
        return false;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(0);
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(kGLAPICanaryWord);
    } else if constexpr (std::is_floating_point_v<T>) {
        return T(1);
    } else if constexpr (std::is_pointer_v<T>) {
        return nullptr;  // function pointers
    } else {
        return T{};
    }
}

// Argument `index` (of type T) of a probe call. For an object probe the selector is the handle
// (argument 0) and the second argument a fresh GetObjParams; for an index probe the selector
// goes to argument `ucArg`. A template on the type only, so that entries share it; it only reads
// the call, so the order the arguments are made in does not matter.
template <class T>
[[gnu::noinline]] T MakeArg(const CallArgs& call, size_t index) {
    const GLAPIProbe& probe = *call.pProbe;
    if (probe.eKind == kGLAPIProbe_Obj) {
        if constexpr (std::is_integral_v<T>) {
            if (index == 0) return T(call.uiSelector);
        }
        if constexpr (std::is_same_v<T, GetObjParams*>) {
            if (index == 1) return call.pParams;
        }
    }
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (probe.eKind == kGLAPIProbe_Idx && probe.ucArg == index) return T(call.uiSelector);
    }
    return CanaryArg<T>(call.pBlocks[index]);
}

template <class R>
bool SameValue(const R& a, const R& b) {
    if constexpr (std::is_floating_point_v<R>) {
        return a == b || (std::isnan(a) && std::isnan(b));
    } else {
        return a == b;
    }
}

}  // namespace glapi_probe

template <auto Fn, class NoneFn>
struct GLAPIProber;

// Runs one probe call of Fn (see glapi_probe::MakeArg for its arguments). True when the result
// equals `none` and (unless the entry writes neutral outputs) every canary block is intact.
// Only the call itself is compiled per entry; the blocks and their check are shared.
template <class R, class... A, R (*Fn)(A...), class NoneFn>
struct GLAPIProber<Fn, NoneFn> {
    static bool Run(const GLAPIProbe& probe, uint32_t selector) {
        return glapi_probe::RunBlocks<sizeof...(A)>(probe, selector, &Invoke);
    }

private:
    static bool Invoke(const glapi_probe::CallArgs& call) { return Call(call, std::index_sequence_for<A...>{}); }

    template <size_t... I>
    static bool Call(const glapi_probe::CallArgs& call, std::index_sequence<I...>) {
        if constexpr (std::is_void_v<R>) {
            Fn(glapi_probe::MakeArg<A>(call, I)...);
            return true;
        } else {
            const R r = Fn(glapi_probe::MakeArg<A>(call, I)...);
            return glapi_probe::SameValue<R>(r, NoneFn{}());
        }
    }
};

// An entry taking a variable argument list is never probed (its rows say VK_NOPROBE).
template <class R, class... A, R (*Fn)(A..., ...), class NoneFn>
struct GLAPIProber<Fn, NoneFn> {
    static bool Run(const GLAPIProbe&, uint32_t) { return true; }
};

// One probe row: the entry's table and slot, its probe column and its runner.
struct GLAPIProbeRow {
    const char* szTable;
    const char* szEntry;
    GLAPIProbe probe;
    bool (*pRun)(const GLAPIProbe&, uint32_t);
};

// The rows of one table: define VK_API_SERVICE and include GLAPIProbeRows.h inside an array
// initialiser of GLAPIProbeRow.
