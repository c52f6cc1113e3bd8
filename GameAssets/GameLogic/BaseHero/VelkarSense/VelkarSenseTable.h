// The sense ability's bookkeeping, free of the engine: the 127 registered objects with their
// flags, timers and colour indices, the 16 watched zones that list objects by index, the halo's
// alpha over time and the reveal wave's growth.
//
// Registration refuses a full table and a colour index above 8; an index within 2..8 that the
// colour table does not hold is registered with colour 0 (the caller reports it). Removing an
// entry moves the last one into its place and renumbers the zones' references to it. An
// unregistration that names zones removes the object from those zones only; one without names
// removes it from every zone. A removal pass over the flagged entries examines the entry moved
// into a freed slot in the same pass, so a flagged last entry is never skipped.
#pragma once

#include <cstdint>

namespace velkarsense {

constexpr uint32_t kMaxObjects = 127;
constexpr uint32_t kMaxZones = 16;
constexpr uint32_t kZoneSlots = 16;
constexpr uint8_t kEmptySlot = 127;
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kNoRange = 3.0e37f;
constexpr uint32_t kMaxColourIndex = 8;
constexpr uint32_t kFirstTableColour = 2;

enum ObjFlag_e : uint8_t {
    kFlag_SeeThrough = 0x01,
    kFlag_InList = 0x02,
    kFlag_UseOwnRange = 0x04,
    kFlag_Delete = 0x08,
    kFlag_Objective = 0x10,
    kFlag_ActivateWithHalo = 0x20,
};

struct AffectedObj {
    uint32_t hObject = kNone;
    uint8_t ucFlags = kFlag_SeeThrough | kFlag_Objective;
    float fTimer = 0.0f;
    float fOwnRange = kNoRange;
    float fAlphaScale = 1.0f;
    uint32_t uiColourIndex = 0;
};

struct ZoneToWatch {
    uint32_t hZone = kNone;
    uint32_t uiCount = 0;
    uint8_t aucObjects[kZoneSlots] = {kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot,
                                      kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot,
                                      kEmptySlot, kEmptySlot, kEmptySlot, kEmptySlot};
};

// One registration (the message's record).
struct Registration {
    uint32_t hObject = kNone;
    float afColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha scale
    float fOwnRange = kNoRange;
    uint8_t ucSeeThrough = 0;
    uint8_t ucUseOwnRange = 0;
    uint8_t ucObjective = 0;
    uint8_t ucActivateWithHalo = 0;
    uint8_t ucObjectiveFlag = 0;
    uint32_t uiColourIndex = 0;
};

enum Register_e : uint32_t { kRegistered, kAlreadyRegistered, kRefusedFull, kRefusedColour };
enum Zone_e : uint32_t { kZoneAdded, kZoneAppended, kZoneFull, kZoneHoldsIt, kZonesFull };

class Table {
public:
    // Registers `r` when new. `colourCount` is the number of entries the colour table holds;
    // *clamped tells that the index was beyond them (registered with colour 0). *index gets the
    // entry (also for an object already registered).
    Register_e Register(const Registration& r, uint32_t colourCount, uint32_t* index, bool* clamped);
    // Adds the entry to the zone (a new zone when it is not watched yet).
    Zone_e AddToZone(uint32_t zone, uint32_t index);
    // The entry of an object, or -1.
    int32_t Find(uint32_t object) const;
    // Takes the object out of the named zones (all when `zones` is null); answers whether a
    // zone still holds it.
    bool RemoveFromZones(uint32_t index, const uint32_t* zones, uint32_t zoneCount);
    bool HeldByZone(uint32_t index) const;
    // Removes the entry: the last entry moves into its place, the freed last entry is reset.
    void RemoveAt(uint32_t index);
    // Removes every flagged entry, calling `removed(object, context)` for each before it goes.
    uint32_t RemoveFlagged(void (*removed)(uint32_t object, void* context), void* context);
    void Clear();

    uint32_t Count() const { return muiCount; }
    uint32_t ZoneCount() const { return muiZoneCount; }
    AffectedObj& At(uint32_t i) { return maObjects[i]; }
    const AffectedObj& At(uint32_t i) const { return maObjects[i]; }
    const ZoneToWatch& Zone(uint32_t i) const { return maZones[i]; }

private:
    void DropZoneReference(uint32_t zone, uint32_t slot);
    AffectedObj maObjects[kMaxObjects];
    ZoneToWatch maZones[kMaxZones];
    uint32_t muiCount = 0;
    uint32_t muiZoneCount = 0;
};

// The halo's alpha t seconds after the wave reached the object: in over `fade`, held `hold`, out
// over `fade`, clamped to 0..1. A fade of 0 steps 0 -> 1 -> 0 at the hold's ends.
float HaloAlpha(float t, float fade, float hold);

// The reveal wave: its radius grows at speed up to its maximum; a reveal time of 0 (or less)
// gives the full radius at once.
struct Wave {
    float fRadius = 0.0f;
    float fMaxRadius = 0.0f;
    float fSpeed = 0.0f;
    void Setup(float range, float revealTime);
    // Grows the radius for dt; answers whether it grew this frame.
    bool Grow(float dt);
};

}  // namespace velkarsense
