// The sense ability's bookkeeping.
#include "GameAssets/GameLogic/BaseHero/VelkarSense/VelkarSenseTable.h"

#include <cmath>

namespace velkarsense {

// A linear scan over the live entries, which stay packed in 0 to muiCount - 1. The index it
// returns holds only until the next RemoveAt, which can move another entry into that place.
int32_t Table::Find(uint32_t object) const {
    for (uint32_t i = 0; i < muiCount; ++i) {
        if (maObjects[i].hObject == object) return int32_t(i);
    }
    return -1;
}

// The known-object check comes before the full check, so registering a known object again reports
// kAlreadyRegistered even in a full table, and its entry keeps its old values. The index is
// written only for a known or newly added object, not on a refusal.
Register_e Table::Register(const Registration& r, uint32_t colourCount, uint32_t* index, bool* clamped) {
    if (clamped != nullptr) *clamped = false;
    const int32_t known = Find(r.hObject);
    if (known >= 0) {
        if (index != nullptr) *index = uint32_t(known);
        return kAlreadyRegistered;
    }
    if (muiCount >= kMaxObjects) return kRefusedFull;
    if (r.uiColourIndex > kMaxColourIndex) return kRefusedColour;
    AffectedObj& o = maObjects[muiCount];
    o = AffectedObj();
    o.hObject = r.hObject;
    o.ucFlags = uint8_t((r.ucSeeThrough != 0 ? kFlag_SeeThrough : 0) | (r.ucUseOwnRange != 0 ? kFlag_UseOwnRange : 0) |
                        (r.ucObjective != 0 ? kFlag_Objective : 0) | (r.ucActivateWithHalo != 0 ? kFlag_ActivateWithHalo : 0));
    o.fOwnRange = r.fOwnRange;
    o.uiColourIndex = r.uiColourIndex;
    // The first comparison keeps the unsigned subtraction from wrapping for the lower indices.
    // With a colourCount of 3, kFirstTableColour + 2 is the last index kept; the next one falls
    // back to 0 and is reported through clamped.
    if (r.uiColourIndex >= kFirstTableColour && r.uiColourIndex - kFirstTableColour >= colourCount) {
        o.uiColourIndex = 0;
        if (clamped != nullptr) *clamped = true;
    }
    o.fAlphaScale = std::isfinite(r.afColour[3]) ? r.afColour[3] : 1.0f;
    if (index != nullptr) *index = muiCount;
    ++muiCount;
    return kRegistered;
}

// Zones hold table indices as bytes, not handles, so RemoveAt has to renumber them whenever an
// entry moves.
Zone_e Table::AddToZone(uint32_t zone, uint32_t index) {
    for (uint32_t z = 0; z < muiZoneCount; ++z) {
        ZoneToWatch& w = maZones[z];
        if (w.hZone != zone) continue;
        for (uint32_t s = 0; s < w.uiCount; ++s) {
            if (w.aucObjects[s] == index) return kZoneHoldsIt;
        }
        if (w.uiCount >= kZoneSlots) return kZoneFull;
        w.aucObjects[w.uiCount++] = uint8_t(index);
        return kZoneAppended;
    }
    if (muiZoneCount >= kMaxZones) return kZonesFull;
    ZoneToWatch& w = maZones[muiZoneCount++];
    w = ZoneToWatch();
    w.hZone = zone;
    w.aucObjects[0] = uint8_t(index);
    w.uiCount = 1;
    return kZoneAdded;
}

// The slot must be below uiCount: an empty zone would wrap uiCount - 1. A zone that loses its last
// object keeps its entry in maZones.
void Table::DropZoneReference(uint32_t zone, uint32_t slot) {
    ZoneToWatch& w = maZones[zone];
    for (uint32_t s = slot; s + 1 < w.uiCount; ++s) w.aucObjects[s] = w.aucObjects[s + 1];
    w.aucObjects[w.uiCount - 1] = kEmptySlot;
    --w.uiCount;
}

// A null list means every zone, while a non-null list with a count of 0 touches none. The result
// tells whether some other zone still holds the object.
bool Table::RemoveFromZones(uint32_t index, const uint32_t* zones, uint32_t zoneCount) {
    for (uint32_t z = 0; z < muiZoneCount; ++z) {
        bool named = zones == nullptr;
        for (uint32_t n = 0; !named && n < zoneCount; ++n) named = zones[n] == maZones[z].hZone;
        if (!named) continue;
        for (uint32_t s = 0; s < maZones[z].uiCount;) {
            if (maZones[z].aucObjects[s] == index) {
                // The next reference slides into s, so s must not advance here.
                DropZoneReference(z, s);
            } else {
                ++s;
            }
        }
    }
    return HeldByZone(index);
}

bool Table::HeldByZone(uint32_t index) const {
    for (uint32_t z = 0; z < muiZoneCount; ++z) {
        for (uint32_t s = 0; s < maZones[z].uiCount; ++s) {
            if (maZones[z].aucObjects[s] == index) return true;
        }
    }
    return false;
}

void Table::RemoveAt(uint32_t index) {
    if (index >= muiCount) return;
    // This must come before the renumbering. Removing 1 of 5 entries drops the references to 1,
    // moves entry 4 into place 1, then turns references to 4 into 1; stale references to 1 would
    // otherwise point at the moved object.
    RemoveFromZones(index, nullptr, 0);
    const uint32_t last = muiCount - 1;
    if (index != last) {
        maObjects[index] = maObjects[last];
        for (uint32_t z = 0; z < muiZoneCount; ++z) {
            for (uint32_t s = 0; s < maZones[z].uiCount; ++s) {
                if (maZones[z].aucObjects[s] == last) maZones[z].aucObjects[s] = uint8_t(index);
            }
        }
    }
    maObjects[last] = AffectedObj();
    --muiCount;
}

uint32_t Table::RemoveFlagged(void (*removed)(uint32_t object, void* context), void* context) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < muiCount;) {
        if ((maObjects[i].ucFlags & kFlag_Delete) == 0) {
            ++i;
            continue;
        }
        // Called while the entry is still in the table, so the callback must not reorder entries:
        // RemoveAt below relies on i.
        if (removed != nullptr) removed(maObjects[i].hObject, context);
        RemoveAt(i);  // the entry moved into i is examined next
        ++n;
    }
    return n;
}

void Table::Clear() {
    for (AffectedObj& o : maObjects) o = AffectedObj();
    for (ZoneToWatch& z : maZones) z = ZoneToWatch();
    muiCount = 0;
    muiZoneCount = 0;
}

// With fade 0.5 and hold 1, t = 0.25 gives 0.5, t from 0.5 up to 1.5 gives 1, t = 1.75 gives 0.5,
// and from 2 on the final clamp keeps it at 0.
float HaloAlpha(float t, float fade, float hold) {
    if (!std::isfinite(t) || t < 0.0f) return 0.0f;
    if (!std::isfinite(fade) || fade < 0.0f) fade = 0.0f;
    if (!std::isfinite(hold) || hold < 0.0f) hold = 0.0f;
    float a;
    if (t < fade) {
        a = t / fade;
    } else if (t < fade + hold) {
        // With a fade of 0 the first branch cannot be taken, and the next one catches the end of
        // the hold, so neither division sees a zero fade.
        a = 1.0f;
    } else if (fade <= 0.0f) {
        a = 0.0f;
    } else {
        a = 1.0f - (t - fade - hold) / fade;
    }
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

// The range is a diameter: 20 with a reveal time of 2 gives a maximum radius of 10 and a speed of
// 5. A reveal time that is zero, negative or not finite gives infinite speed.
void Wave::Setup(float range, float revealTime) {
    fMaxRadius = std::isfinite(range) && range > 0.0f ? range * 0.5f : 0.0f;
    fSpeed = std::isfinite(revealTime) && revealTime > 0.0f ? fMaxRadius / revealTime : INFINITY;
    fRadius = 0.0f;
}

// The step that reaches the maximum still returns true; false comes from the next call on, or at
// once when the maximum is 0.
bool Wave::Grow(float dt) {
    if (fRadius >= fMaxRadius) return false;
    // Infinite speed is handled apart because a dt of 0 times infinity is NaN; the wave then
    // reaches full radius in one call.
    fRadius = fSpeed == INFINITY ? fMaxRadius : std::fmin(fRadius + dt * fSpeed, fMaxRadius);
    return true;
}

}  // namespace velkarsense
