// The facade's resolution helpers: every entry that names objects by handle and query goes
// through ForFirst (getters: the first match only) or ForEach (setters: every match, each
// resolution starting after the previous match), typed by the object class it works on, so a
// handle or query naming an object of another type yields nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Engine/GameLogic/GLAPITable.h"
#include "Engine/GameLogic/GetObjParams.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOGameObjMgrBC.h"
#include "Engine/GameObj/GameObjectTypes.h"

class GOGameObj;
class GO3dObj;
class GOEmitter;
class GOLight;
class GOCamera;
class GOZone;
class GOSpline;

// The object type an entry resolves for its object class (264: any).
template <class T>
struct GLAPIObjType;
template <>
struct GLAPIObjType<GOGameObj> { static constexpr GameObjectTypes_e kType = kGOType_Any; };
template <>
struct GLAPIObjType<GO3dObj> { static constexpr GameObjectTypes_e kType = kGOType_3dObj; };
template <>
struct GLAPIObjType<GOEmitter> { static constexpr GameObjectTypes_e kType = kGOType_Emitter; };
template <>
struct GLAPIObjType<GOLight> { static constexpr GameObjectTypes_e kType = kGOType_Light; };
template <>
struct GLAPIObjType<GOCamera> { static constexpr GameObjectTypes_e kType = kGOType_Camera; };
template <>
struct GLAPIObjType<GOZone> { static constexpr GameObjectTypes_e kType = kGOType_Zone; };
template <>
struct GLAPIObjType<GOSpline> { static constexpr GameObjectTypes_e kType = kGOType_Spline; };

// An object handle (top bit clear) resolved in place, as GOGameObjMgrBC::GetObjEx does: a
// handle names one object, so a continued loop ends at once (the held object untouched);
// otherwise the slot's object when current, alive (unless asked) and of the type, written as
// the query's held object. Saves the two calls of the general path on the commonest handle.
inline GOGameObj* GLAPIResolveObjectHandle(GameObjHandle h, GetObjParams* p, GOGameObj* previous,
                                           GameObjectTypes_e type, bool includeDying) {
    if (previous != nullptr) return nullptr;
    GOGameObj* o = GOGameObjMgrBC::sHandles.Get(h);
    if (o != nullptr && ((!includeDying && o->IsDying()) || (type != kGOType_Any && o->GetType() != type))) {
        o = nullptr;
    }
    if (p != nullptr) p->mpHeldObj = o;
    return o;
}

// One resolution step: the next match after `previous` (null: the first call of a loop).
template <class T = GOGameObj>
inline T* GLAPINext(GameObjHandle h, GetObjParams* p, GOGameObj* previous, bool includeDying = false) {
    GOGameObj* o = (h & 0x80000000u) == 0
                       ? GLAPIResolveObjectHandle(h, p, previous, GLAPIObjType<T>::kType, includeDying)
                       : GOGameObjMgrBC::GetObj(h, p, previous, GLAPIObjType<T>::kType, false, includeDying);
    if (o == nullptr) return nullptr;
    GLAPICountMatch();
    return static_cast<T*>(o);
}

// A query walking the manager's type lists with nothing but list bits: a next-after or
// next step over it is GOGameObjMgrBC::Search's walk with no field, distance or package
// filter, done here inline (a setter loop over thousands of objects spends most of its time
// in the general path's calls and tests otherwise).
inline bool GLAPIIsListWalk(GameObjHandle h, const GetObjParams* p) {
    return p != nullptr && (h == kGameObjHandle_NextAfter || h == kGameObjHandle_Next) &&
           (p->muiFlags & ~uint32_t(kGetObj_TypeMask)) == 0;
}

// The match after `previous` of a list walk (GLAPIIsListWalk), written as the query's held
// object like GetObjEx does; the same object GetObjEx would give.
inline GOGameObj* GLAPINextInLists(GameObjHandle h, GetObjParams& p, GOGameObj* previous, GameObjectTypes_e type,
                                   bool includeDying) {
    if (h == kGameObjHandle_Next) previous = p.mpHeldObj;
    GOGameObj* result = nullptr;
    if (previous != nullptr && gpGameObjMgrPtr != nullptr) {
        const GOGameObjMgrBC& mgr = *gpGameObjMgrPtr;
        uint32_t lists = p.muiFlags & kGetObj_TypeMask;
        if (lists == 0) lists = kGetObj_TypeMask;
        uint32_t t = previous->GetTypeIndex();
        GOGameObj* cand = previous->mpNext;
        for (;;) {
            if (cand == nullptr) [[unlikely]] {
                do {
                    ++t;
                } while (t < kGOTypeCount && !(lists & (1u << t)));
                if (t >= kGOTypeCount) break;
                cand = mgr.GetFirstObj(t);
                continue;
            }
            GOGameObj* o = cand;
            cand = cand->mpNext;
            if (!includeDying && (o->GetFlags() & kGOFlag_Dying)) continue;
            if (type != kGOType_Any && o->GetType() != type) continue;
            if (lists != kGetObj_TypeMask && !(lists & (1u << o->GetTypeIndex()))) continue;
            result = o;
            break;
        }
    }
    p.mpHeldObj = result;
    return result;
}

// Getter form: fn(first match) when there is one, else `none`.
template <class T = GOGameObj, class R, class Fn>
inline R ForFirst(GameObjHandle h, GetObjParams* p, R none, Fn&& fn) {
    T* o = GLAPINext<T>(h, p, nullptr);
    return o != nullptr ? R(fn(*o)) : none;
}

// Setter form: fn on every match in resolution order; the number of matches.
template <class T = GOGameObj, class Fn>
inline uint32_t ForEach(GameObjHandle h, GetObjParams* p, Fn&& fn) {
    uint32_t n = 0;
    T* o = nullptr;
    if (h == kGameObjHandle_NextAfter && GLAPIIsListWalk(h, p)) {
        // A next-after loop of a list walk visits the listed lists' objects in list order:
        // read from the slot arrays, the objects' loads no longer wait on one another. Should
        // fn change a list or the query, the loop goes on through the steps from there.
        GOGameObjMgrBC* mgr = gpGameObjMgrPtr;
        if (mgr == nullptr) {
            p->mpHeldObj = nullptr;
            return 0;
        }
        uint32_t lists = p->muiFlags & kGetObj_TypeMask;
        if (lists == 0) lists = kGetObj_TypeMask;
        const uint32_t stamp = mgr->GetTypeListStamp();
        const GameObjectTypes_e type = GLAPIObjType<T>::kType;
        for (uint32_t t = 0; t < kGOTypeCount && o == nullptr; ++t) {
            if (!(lists & (1u << t))) continue;
            uint32_t count;
            GOGameObj* const* slots = mgr->GetTypeListSlots(t, count);
            for (uint32_t i = 0; i < count; ++i) {
                GOGameObj* c = slots[i];
                if (c == nullptr || (c->GetFlags() & kGOFlag_Dying)) continue;
                if (type != kGOType_Any && c->GetType() != type) continue;
                p->mpHeldObj = c;
                GLAPICountMatch();
                fn(*static_cast<T*>(c));
                ++n;
                if (mgr->GetTypeListStamp() != stamp || !GLAPIIsListWalk(h, p)) [[unlikely]] {
                    o = static_cast<T*>(c);
                    break;
                }
            }
        }
        if (o == nullptr) {
            p->mpHeldObj = nullptr;
            return n;
        }
        o = GLAPINext<T>(h, p, o);
    } else {
        o = GLAPINext<T>(h, p, nullptr);
    }
    while (o != nullptr) {
        fn(*o);
        ++n;
        if (GLAPIIsListWalk(h, p)) [[likely]] {
            o = static_cast<T*>(GLAPINextInLists(h, *p, o, GLAPIObjType<T>::kType, false));
            if (o != nullptr) GLAPICountMatch();
        } else {
            o = GLAPINext<T>(h, p, o);
        }
    }
    return n;
}

// --- Versioned parameter records ---
// A record crossing the facade begins with a tag word and a size word. The size word names a
// version of the record (a constant of the layout the caller was built against), never a copy
// length: T lists its versions (kVersions: size word, bytes of the host record that version
// covers, in increasing order) and its tag (kTag).
struct GLRecordVersion {
    uint32_t uiSizeWord;
    uint32_t uiHostBytes;
};

// Reads a caller's record into `out` (which holds the defaults): the tag must be T's and the
// size word at least the first version's; the bytes of the newest version not above the size
// word are copied over the defaults (never more than sizeof(T)). False, with one `api` line,
// for a null record, a foreign tag or a size below the first version.
template <class T>
bool GLRecordRead(const void* record, T& out, const char* entry) {
    if (record == nullptr) return false;
    uint32_t head[2];
    std::memcpy(head, record, sizeof(head));
    if (head[0] != T::kTag || head[1] < T::kVersions[0].uiSizeWord) {
        platform::Log("api", "%s: record refused (tag 0x%08X size %u)", entry, head[0], head[1]);
        return false;
    }
    uint32_t bytes = T::kVersions[0].uiHostBytes;
    for (const GLRecordVersion& v : T::kVersions) {
        if (head[1] >= v.uiSizeWord) bytes = v.uiHostBytes;
    }
    bytes = std::min<uint32_t>(bytes, uint32_t(sizeof(T)));
    std::memcpy(static_cast<void*>(&out), record, bytes);
    return true;
}

// Writes `in` back into a caller's record of the version its size word names (same rules).
template <class T>
bool GLRecordWrite(void* record, const T& in, const char* entry) {
    if (record == nullptr) return false;
    uint32_t head[2];
    std::memcpy(head, record, sizeof(head));
    if (head[0] != T::kTag || head[1] < T::kVersions[0].uiSizeWord) {
        platform::Log("api", "%s: record refused (tag 0x%08X size %u)", entry, head[0], head[1]);
        return false;
    }
    uint32_t bytes = T::kVersions[0].uiHostBytes;
    for (const GLRecordVersion& v : T::kVersions) {
        if (head[1] >= v.uiSizeWord) bytes = v.uiHostBytes;
    }
    bytes = std::min<uint32_t>(bytes, uint32_t(sizeof(T)));
    // The caller's tag and size words stay as they are.
    const uint32_t skip = 2 * sizeof(uint32_t);
    if (bytes > skip) {
        std::memcpy(static_cast<char*>(record) + skip, reinterpret_cast<const char*>(&in) + skip, bytes - skip);
    }
    return true;
}
