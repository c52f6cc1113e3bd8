// Generated probes of facade entries (used by the conformance tests and `apitables --probe`):
// an entry is called with a selector that names nothing, every other argument filled with a
// canary, and must answer its `none` column and leave every canary byte as it was.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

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

template <class T>
struct Arg {
    // A value argument: integers get the canary word (a handle with bit 31 set and an index far
    // out of range), floats 1, bools false, enums 0, other values their default.
    static T Make(GLAPICanaryBlock&) {
        if constexpr (std::is_same_v<T, bool>) return false;
        else if constexpr (std::is_enum_v<T>) return static_cast<T>(0);
        else if constexpr (std::is_integral_v<T>) return static_cast<T>(kGLAPICanaryWord);
        else if constexpr (std::is_floating_point_v<T>) return T(1);
        else if constexpr (std::is_pointer_v<T>) return nullptr;  // function pointers
        else {
            return T{};
        }
    }
};

template <class T>
T MakeArg(GLAPICanaryBlock& block) {
    if constexpr (std::is_pointer_v<T> && !std::is_function_v<std::remove_pointer_t<T>>) {
        return reinterpret_cast<T>(block.aBytes);
    } else if constexpr (std::is_reference_v<T>) {
        using U = std::remove_reference_t<T>;
        static_assert(sizeof(U) <= sizeof(GLAPICanaryBlock::aBytes), "canary too small");
        return *reinterpret_cast<U*>(block.aBytes);
    } else if constexpr (std::is_member_function_pointer_v<T>) {
        return nullptr;
    } else {
        return Arg<T>::Make(block);
    }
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

// Runs one probe call of Fn. For an object probe the selector is the handle and the second
// argument a fresh GetObjParams; for an index probe the selector goes to argument `arg`.
// True when the result equals `none` and (unless the entry writes neutral outputs) every
// canary block is intact.
template <class R, class... A, R (*Fn)(A...), class NoneFn>
struct GLAPIProber<Fn, NoneFn> {
    static bool Run(const GLAPIProbe& probe, uint32_t selector) {
        constexpr size_t N = sizeof...(A);
        GLAPICanaryBlock blocks[N > 0 ? N : 1];
        for (GLAPICanaryBlock& b : blocks) b.Fill();
        GetObjParams params;
        bool ok = true;
        auto args = Build(probe, selector, blocks, params, std::index_sequence_for<A...>{});
        if constexpr (std::is_void_v<R>) {
            std::apply(Fn, args);
        } else {
            const R r = std::apply(Fn, args);
            ok = glapi_probe::SameValue<R>(r, NoneFn{}());
        }
        const bool writesNeutral = probe.eKind == kGLAPIProbe_Obj && probe.ucArg == 1;
        if (!writesNeutral) {
            for (const GLAPICanaryBlock& b : blocks) ok = ok && b.Intact();
        }
        return ok;
    }

private:
    template <size_t I>
    using ArgT = std::tuple_element_t<I, std::tuple<A...>>;

    template <size_t I>
    static ArgT<I> One(const GLAPIProbe& probe, uint32_t selector, GLAPICanaryBlock* blocks, GetObjParams& params) {
        using T = ArgT<I>;
        if (probe.eKind == kGLAPIProbe_Obj) {
            if constexpr (I == 0 && std::is_integral_v<T>) return T(selector);
            if constexpr (I == 1 && std::is_same_v<T, GetObjParams*>) return &params;
        }
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            if (probe.eKind == kGLAPIProbe_Idx && probe.ucArg == I) return T(selector);
        }
        return glapi_probe::MakeArg<T>(blocks[I]);
    }

    template <size_t... I>
    static std::tuple<A...> Build(const GLAPIProbe& probe, uint32_t selector, GLAPICanaryBlock* blocks,
                                  GetObjParams& params, std::index_sequence<I...>) {
        return std::tuple<A...>(One<I>(probe, selector, blocks, params)...);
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
