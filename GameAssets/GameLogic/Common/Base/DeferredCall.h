// Member calls carried in posted messages. A posted payload holds only an index into this
// process's table of call trampolines: a small function that casts the receiving object to
// its class and calls the member. Host member pointers never travel in payload bytes.
#pragma once

#include <cstdint>
#include <type_traits>

class BaseObject;

enum DeferredCallKind_e : uint8_t {
    kDeferredCall_Update = 0,   // void (T::*)(float): runs with the frame time
    kDeferredCall_Void = 1,     // void (T::*)()
    kDeferredCall_WithArg = 2,  // uint32_t (T::*)(uint32_t)
};

using DeferredUpdateFn = void (*)(BaseObject* object, float dt);
using DeferredVoidFn = void (*)(BaseObject* object);
using DeferredArgFn = uint32_t (*)(BaseObject* object, uint32_t arg);

namespace DeferredCall {

// Adds a trampoline to the table and returns its index + 1; 0 when the table (256 entries) is
// full. Any thread; each trampoline is added once (DeferredCallId caches the index).
uint32_t Add(DeferredCallKind_e kind, void (*fn)());

// The trampoline of a call index, or null when the index names none of that kind.
DeferredUpdateFn GetUpdate(uint32_t call);
DeferredVoidFn GetVoid(uint32_t call);
DeferredArgFn GetWithArg(uint32_t call);

template <class M>
struct MemberClass;
template <class T, class R, class... A>
struct MemberClass<R (T::*)(A...)> {
    using Type = T;
};

template <auto M>
void UpdateTrampoline(BaseObject* object, float dt) {
    using T = typename MemberClass<decltype(M)>::Type;
    (static_cast<T*>(object)->*M)(dt);
}
template <auto M>
void VoidTrampoline(BaseObject* object) {
    using T = typename MemberClass<decltype(M)>::Type;
    (static_cast<T*>(object)->*M)();
}
template <auto M>
uint32_t ArgTrampoline(BaseObject* object, uint32_t arg) {
    using T = typename MemberClass<decltype(M)>::Type;
    return (static_cast<T*>(object)->*M)(arg);
}

// The call index of member M (void (T::*)(float), void (T::*)() or uint32_t (T::*)(uint32_t)).
template <auto M>
uint32_t Id() {
    using Fn = decltype(M);
    using T = typename MemberClass<Fn>::Type;
    static const uint32_t id = [] {
        if constexpr (std::is_same_v<Fn, void (T::*)(float)>) {
            return Add(kDeferredCall_Update, reinterpret_cast<void (*)()>(&UpdateTrampoline<M>));
        } else if constexpr (std::is_same_v<Fn, void (T::*)()>) {
            return Add(kDeferredCall_Void, reinterpret_cast<void (*)()>(&VoidTrampoline<M>));
        } else {
            static_assert(std::is_same_v<Fn, uint32_t (T::*)(uint32_t)>, "unsupported member");
            return Add(kDeferredCall_WithArg, reinterpret_cast<void (*)()>(&ArgTrampoline<M>));
        }
    }();
    return id;
}

}  // namespace DeferredCall
