// The emitter object: groups and their records, fields, copies and instances, registration,
// accessors and the culling box.
#include "Engine/GameObj/GOEmitterBC.h"

#include <cmath>
#include <cstring>
#include <new>

#include "BaseUtils/Stream/BUStream.h"
#include "Engine/GameLogic/GLLogicInstance.h"
#include "Engine/GameObj/CMChunkBytes.h"
#include "Engine/GameObj/GOGameObjMgr.h"
#include "Engine/GameObj/GOSpline.h"
#include "Engine/Graphics/GRClippingMgrBC.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Holds an emitter's particle groups and fields, from parsing their records to freeing their
// arrays. A record passes from the stream through Load and LoadRecord into a group; RegisterBC
// then allocates the particle arrays and runs the warm-up. An emitter either owns its arrays or is
// an instance borrowing those of its source, and the instance flag decides who may free them. The
// source counts its instances and is deactivated when the last one leaves. After a change to the
// groups, UpdateClipDistance and UpdateUpdFreqOverride must run again, as they derive emitter-wide
// values from them.
BU_POOLED_CLASS_DEFINE(GOEmitterData, 128);

namespace {

// The emitter list's per-frame volume refresh.
void GOEmitterClipVolume(GRClippableObj* o) { static_cast<GOEmitterBC*>(o)->UpdateClippingBoundingVolume(); }

// A rate the emission loop can use: negative and not-a-number rates become 0 (no emission).
float SaneRate(float rate) { return rate > 0.0f ? rate : 0.0f; }

// Zeroing alone is not enough, because an age of 0 counts as a live particle, so each slot is then
// marked free. Returns null without memory.
APIParticleData* AllocParticleArray(uint32_t count) {
    void* p = MMGlobalAlloc(size_t(count) * sizeof(APIParticleData), 16, -1);
    APIParticleData* particles = static_cast<APIParticleData*>(p);
    if (particles) {
        std::memset(static_cast<void*>(particles), 0, size_t(count) * sizeof(APIParticleData));
        for (uint32_t i = 0; i < count; ++i) particles[i].fAge = kParticleFree;
    }
    return particles;
}

// Gives back the group's reference on its particle type. The pointer is cleared, so a second call
// does nothing.
void ReleaseType(GOEmitterData* g) {
    if (g->pType) g->pType->Release();
    g->pType = nullptr;
}

}  // namespace

// The size check at the top is the only guard for the fixed offsets below. A version 8 record is
// shorter and carries no matrix, so the local matrix stays the identity. A refused record returns
// before any member is written.
bool CMChunkEmitterData::Read(const uint8_t* d, uint32_t size, uint16_t version) {
    const uint32_t need = version == 8 ? kSizeV8 : kSize;
    if (d == nullptr || size < need) return false;
    uiFlags = CMReadLe32(d + 0x00);
    uiParticleTypeCRC = CMReadLe32(d + 0x04);
    fWarmUp = CMReadLeF32(d + 0x08);
    fRate = CMReadLeF32(d + 0x0C);
    fScale = CMReadLeF32(d + 0x10);
    fPitchMin = CMReadLeF32(d + 0x14);
    fPitchMax = CMReadLeF32(d + 0x18);
    fYawMin = CMReadLeF32(d + 0x1C);
    fYawMax = CMReadLeF32(d + 0x20);
    fSpeedMin = CMReadLeF32(d + 0x24);
    fSpeedMax = CMReadLeF32(d + 0x28);
    vExtents = CMReadLeVec3(d + 0x2C);
    vPosition = CMReadLeVec3(d + 0x38);
    uiMaxParticles = CMReadLe32(d + 0x44);
    fStartDelay = CMReadLeF32(d + 0x48);
    fDuration = CMReadLeF32(d + 0x4C);
    fFarDistance = CMReadLeF32(d + 0x50);
    fFarFade = CMReadLeF32(d + 0x54);
    CMReadUpdateFrequencyCurve(d + 0x58, mFrequency.mVisible);
    CMReadUpdateFrequencyCurve(d + 0x7C, mFrequency.mHidden);
    uiSplineCRC = CMReadLe32(d + 0xA0);
    uiExtraTypeFlags = CMReadLe32(d + 0xA4);
    fNearDistance = CMReadLeF32(d + 0xA8);
    fNearFade = CMReadLeF32(d + 0xAC);
    mLocal.SetIdentity();
    if (version != 8) {
        // Sixteen floats, row by row: i = 6 reads offset 0xC8 into m[1][2].
        for (uint32_t i = 0; i < 16; ++i) mLocal.m[i / 4][i % 4] = CMReadLeF32(d + 0xB0 + 4 * i);
    }
    return true;
}

void GOEmitterData::StaticInit() {
    static bool sbDone = false;
    if (sbDone) return;
    sbDone = sPool.StaticInit(768, 128);
}

GOEmitterData::GOEmitterData() { mLocal.SetIdentity(); }

GOEmitterBC::GOEmitterBC(uint32_t identifier) : GOGameObj(identifier, kGOType_Emitter) {
    GOEmitterData::StaticInit();
}

// Leaves the source first, and the last instance to leave deactivates it. Then each group gives
// back its type, and its particles if this emitter owns them, before the group itself is deleted.
GOEmitterBC::~GOEmitterBC() {
    if (mpSource) {
        GOEmitterBC* source = mpSource;
        mpSource = nullptr;
        if (source->muiInstanceCount > 0 && --source->muiInstanceCount == 0) source->DeActivate(true);
    }
    const bool instance = (muiEmitterFlags & kEmitterFlag_Instance) != 0;
    for (GOEmitterData*& g : mapGroups) {
        if (g == nullptr) continue;
        g->pSpline = nullptr;
        ReleaseType(g);
        // An instance's array belongs to its source; freeing it here would leave the source and
        // its other instances with a dangling pointer.
        if (!instance) FreeParticles(g);
        delete g;
        g = nullptr;
    }
    for (GOEmitterBaseField*& f : mapFields) {
        delete f;
        f = nullptr;
    }
}

// Combines the group's local matrix with the emitter's world matrix. The result is computed anew
// on each call, so loops over particles take it once beforehand.
BUMatrix GOEmitterBC::GroupWorld(const GOEmitterData* group) const {
    BUMatrix w;
    group->mLocal.Multiply(w, GetWorldMatrix());
    return w;
}

// Creates the groups below n and resets every existing one to its defaults, including those past
// n, which stay allocated. The instance flag must be right before the call, as it tells whether
// the arrays may be freed; CopyBC and CreateInstance therefore set the flags first.
void GOEmitterBC::InitEmissionData(unsigned n) {
    const unsigned count = n < kMaxGroups ? n : kMaxGroups;
    for (unsigned i = 0; i < kMaxGroups; ++i) {
        if (i < count && mapGroups[i] == nullptr) mapGroups[i] = new GOEmitterData;
        if (mapGroups[i] != nullptr) {
            GOEmitterData* g = mapGroups[i];
            ReleaseType(g);
            if ((muiEmitterFlags & kEmitterFlag_Instance) == 0) FreeParticles(g);
            *g = GOEmitterData();
        }
        mauiLiveCounts[i] = 0;
    }
}

void GOEmitterBC::FreeParticles(GOEmitterData* group) {
    if (group->pParticles) MMGlobalFree(group->pParticles);
    group->pParticles = nullptr;
}

// Does nothing when the group already has an array, so a repeated call keeps the particles; to
// resize, call FreeParticles first. When memory runs out the array stays null, which users of the
// group must check.
void GOEmitterBC::AllocateParticles(unsigned group) {
    GOEmitterData* g = GetGroup(group);
    if (g == nullptr || g->pParticles != nullptr || g->uiMaxParticles == 0) return;
    g->pParticles = AllocParticleArray(g->uiMaxParticles);
    if (g->pParticles == nullptr) {
        VK_LOG("emitter", "emitter %08X group %u: no memory for %u particles", GetNameCRC(), group, g->uiMaxParticles);
    }
    g->uiLiveCount = 0;
    g->uiNextSlot = 0;
}

// Reads at most kSize bytes: the tail of a longer record is ignored, and a shorter one is left for
// Read to judge by its size. The chunk is skipped even after a failed read, before the refusal
// returns.
bool GOEmitterBC::Load(LDChunk& chunk, BUStream& stream, unsigned group) {
    uint8_t bytes[CMChunkEmitterData::kSize] = {};
    const uint32_t want = chunk.GetSize() < CMChunkEmitterData::kSize ? chunk.GetSize() : CMChunkEmitterData::kSize;
    const bool read = stream.Read(bytes, want) == want && !stream.Fail();
    chunk.Skip(stream);
    CMChunkEmitterData record;
    if (!read || !record.Read(bytes, want, chunk.GetVersion())) {
        VK_LOG("emitter", "emitter %08X: emitter-data record of %u bytes (version %u) refused", GetNameCRC(),
               chunk.GetSize(), chunk.GetVersion());
        return false;
    }
    return LoadRecord(record, group);
}

// Turns a raw record into a usable group: plain values first, then limits taken from the particle
// type, then the timers and distances that depend on them. With kAllGroups the record is appended
// as a new group, otherwise it rewrites an existing one. A missing particle type is only logged,
// so a group can end up with a null type.
bool GOEmitterBC::LoadRecord(const CMChunkEmitterData& r, unsigned group) {
    GOEmitterData* g = nullptr;
    if (group == kAllGroups) {
        if (muiGroupCount >= kMaxGroups) {
            VK_LOG("emitter", "emitter %08X: emitter-data record beyond %u groups ignored", GetNameCRC(), kMaxGroups);
            return false;
        }
        GOEmitterData::StaticInit();
        if (mapGroups[muiGroupCount] == nullptr) mapGroups[muiGroupCount] = new GOEmitterData;
        g = mapGroups[muiGroupCount];
        if (g == nullptr) return false;
        g->pParticles = nullptr;
        g->uiLiveCount = 0;
        g->pType = nullptr;
        // From here on the variable holds a real index, which the log and AllocateParticles below
        // need in place of kAllGroups.
        group = muiGroupCount++;
    } else {
        g = GetGroup(group);
        if (g == nullptr) {
            VK_LOG("emitter", "emitter %08X: group %u of %u refused", GetNameCRC(), group, muiGroupCount);
            return false;
        }
    }
    g->uiFlags = r.uiFlags;
    g->fWarmUp = r.fWarmUp;
    g->fRate = SaneRate(r.fRate);
    g->fScale = r.fScale;
    g->fPitchMin = r.fPitchMin;
    g->fPitchMax = r.fPitchMax;
    g->fYawMin = r.fYawMin;
    g->fYawMax = r.fYawMax;
    g->fSpeedMin = r.fSpeedMin;
    g->fSpeedMax = r.fSpeedMax;
    g->vExtents = r.vExtents;
    g->vPosition = r.vPosition;
    // With a limit of 0 AllocateParticles would skip the group, so at least one slot is kept.
    g->uiMaxParticles = r.uiMaxParticles == 0 ? 1 : r.uiMaxParticles;
    g->fStartDelay = r.fStartDelay;
    g->fDuration = r.fDuration;
    g->fFarDistance = r.fFarDistance;
    g->fFarFade = r.fFarFade;
    g->uiSplineCRC = r.uiSplineCRC;
    g->pSpline = nullptr;
    g->uiExtraTypeFlags = r.uiExtraTypeFlags;
    g->fNearDistance = r.fNearDistance;
    g->fNearFade = r.fNearFade;
    g->mLocal = r.mLocal;

    const BUMatrix w = GroupWorld(g);
    w.TransformPoint(g->vWorldPoint, g->vPosition);
    // Both points start equal, so the group shows no movement left over from an earlier position.
    g->vPrevWorldPoint = g->vWorldPoint;

    ReleaseType(g);
    RZResource* res = gpResourceMgrPtr ? gpResourceMgrPtr->GetResourceByCRC(kRes_ParticleType, r.uiParticleTypeCRC) : nullptr;
    g->pType = static_cast<RZParticleType*>(res);
    if (g->pType != nullptr) {
        const GOParticleType& t = g->pType->GetParams();
        // These bits are only added here, so the emitter gathers them from the types of all the
        // groups it loads.
        muiEmitterFlags |= (t.uiFlags & kPTFlag_EmitterFlag800) ? kEmitterFlag_Type800 : kEmitterFlag_Type200;
        if (t.uiFlags & kPTFlag_EmitterFlag400) muiEmitterFlags |= kEmitterFlag_Type400;
        if (t.uiFlags & kPTFlag_MergeExtraFlags) muiExtraTypeFlags |= r.uiExtraTypeFlags;
        // At a steady rate, no more particles are alive than are emitted during the longest life:
        // a rate of 10 and a life of 2.5 need 25 slots, even if the record asks for 100. A result
        // below 1, as with a rate of 0, is ignored.
        const float cap = std::ceil(g->fRate * t.fLifeMax);
        if (cap >= 1.0f && cap < float(g->uiMaxParticles)) g->uiMaxParticles = uint32_t(cap);
        // Slows the emission to what the slots can sustain over the shorter of life and duration.
        // With 10 slots, a shortest life of 2 and a duration of 5, the limit is 10 / 2 = 5, so a
        // rate of 8 becomes 5.
        if (t.fLifeMin > 0.0f && g->fDuration > 0.0f) {
            const float shortest = t.fLifeMin < g->fDuration ? t.fLifeMin : g->fDuration;
            const float limit = float(g->uiMaxParticles) / shortest;
            if (limit < g->fRate) g->fRate = limit;
        }
    } else {
        VK_LOG("emitter", "emitter %08X group %u: particle type %08X not loaded", GetNameCRC(), group,
               r.uiParticleTypeCRC);
    }
    // Must follow the limits above, since it needs the final rate. A rate of 0 gives an infinite
    // interval.
    g->fInterval = 1.0f / g->fRate;
    g->fTimer = g->fStartDelay;
    g->fTimeLeft = g->fStartDelay + g->fDuration;
    g->uiNextSlot = 0;

    // A far distance of 0 means no limit and becomes FLT_MAX. A real distance without a fade gets
    // a fade of 0.001 and moves out by the same amount, so 50 becomes 50.001 and the fade width is
    // not zero.
    if (g->fFarDistance == 0.0f) {
        g->fFarDistance = FLT_MAX;
        if (g->fFarFade == 0.0f) g->fFarFade = FLT_MAX;
    } else if (g->fFarFade == 0.0f) {
        g->fFarFade = 0.001f;
        g->fFarDistance += 0.001f;
    }
    // The negated test also catches a not-a-number fade, which switches the near limit off like 0
    // or a negative one.
    if (!(g->fNearFade > 0.0f)) {
        g->fNearDistance = 0.0f;
        g->fNearFade = 0.0f;
    }
    // The warm-up may not outlast the emission: 8 with a duration of 5 becomes 5. A duration of 0
    // sets no such bound.
    if (g->fDuration > 0.0f && r.fWarmUp > g->fDuration) g->fWarmUp = g->fDuration;

    const uint32_t running = kGOFlag_Active | kGOFlag_InRange;
    // Loading into a running emitter may change the slot count, so the array is made anew and
    // starts empty; Preload and Postload carry the old particles across. An emitter that is not
    // running gets its array in RegisterBC.
    if ((GetFlags() & running) == running && (muiEmitterFlags & kEmitterFlag_Instance) == 0) {
        FreeParticles(g);
        AllocateParticles(group);
    }
    UpdateClipDistance();
    SetUpdateFrequencyParams(r.mFrequency);
    UpdateUpdFreqOverride();
    return true;
}

// The buffer holds the 4-byte kind and up to 92 bytes of parameters. The number of bytes really
// read goes along, so the zeroed rest is not taken for data.
bool GOEmitterBC::LoadField(LDChunk& chunk, BUStream& stream, unsigned slot) {
    uint8_t bytes[4 + 92] = {};
    const uint32_t want = chunk.GetSize() < sizeof(bytes) ? chunk.GetSize() : uint32_t(sizeof(bytes));
    const bool read = stream.Read(bytes, want) == want && !stream.Fail();
    chunk.Skip(stream);
    return read && LoadFieldBytes(bytes, want, slot);
}

// Builds the new field completely before touching the slot, so a refused record leaves the old
// field in place. The first 4 bytes give the kind, counted from kEmitterFieldChunkIdBase, and the
// rest goes to the field itself.
bool GOEmitterBC::LoadFieldBytes(const uint8_t* data, uint32_t size, unsigned slot) {
    if (slot >= kMaxFields || data == nullptr || size < 4) return false;
    const uint32_t id = CMReadLe32(data);
    if (id < kEmitterFieldChunkIdBase || id > kEmitterFieldChunkIdBase + kEmitterField_Vortex) {
        VK_LOG("emitter", "emitter %08X: field kind %u skipped", GetNameCRC(), id);
        return false;
    }
    GOEmitterBaseField* field = GOEmitterBaseField::Create(id - kEmitterFieldChunkIdBase);
    bool enabled = false;
    if (field == nullptr || !field->LoadFromRecord(data + 4, size - 4, &enabled)) {
        VK_LOG("emitter", "emitter %08X: field record %u of %u bytes refused", GetNameCRC(), id, size - 4);
        delete field;
        return false;
    }
    delete mapFields[slot];
    mapFields[slot] = field;
    if (enabled) muiFieldMask |= 1u << slot;
    return true;
}

// Call this before loading a group again, because LoadRecord frees the array of a running emitter.
// The backup owns its own copy of the particles. It stays empty for kAllGroups or an unknown
// group, and has a null array when memory runs out; Postload then restores no particles.
void GOEmitterBC::Preload(unsigned group, GOEmitterDataBackup& backup) {
    backup = GOEmitterDataBackup();
    const GOEmitterData* g = group == kAllGroups ? nullptr : GetGroup(group);
    if (g == nullptr) return;
    backup.uiMaxParticles = g->uiMaxParticles;
    backup.uiNextSlot = g->uiNextSlot;
    if (g->pParticles && g->uiMaxParticles) {
        backup.pParticles = static_cast<APIParticleData*>(
            MMGlobalAlloc(size_t(g->uiMaxParticles) * sizeof(APIParticleData), 16, -1));
        if (backup.pParticles)
            std::memcpy(static_cast<void*>(backup.pParticles), g->pParticles, size_t(g->uiMaxParticles) * sizeof(APIParticleData));
    }
}

// Frees the backup's array even when there is no group to restore into, and clears the backup so
// that a second call cannot free it twice.
void GOEmitterBC::Postload(unsigned group, GOEmitterDataBackup& backup) {
    if (group != kAllGroups && GetGroup(group) != nullptr) {
        RepositionParticles(group, backup.pParticles, backup.uiMaxParticles, backup.uiNextSlot);
    }
    if (backup.pParticles) MMGlobalFree(backup.pParticles);
    backup = GOEmitterDataBackup();
}

// Restores the slots that fit both sizes: going from 100 slots to 50 loses the upper 50. A saved
// next slot of 80 would then be out of range and becomes 0, while 30 is kept. The live count is
// added to, not set, so it must be 0 on entry, as AllocateParticles leaves it.
void GOEmitterBC::RepositionParticles(unsigned group, const APIParticleData* copy, uint32_t oldMax, uint32_t oldNext) {
    GOEmitterData* g = GetGroup(group);
    if (g == nullptr) return;
    const uint32_t n = g->uiMaxParticles < oldMax ? g->uiMaxParticles : oldMax;
    if (copy && g->pParticles) {
        const BUMatrix w = GroupWorld(g);
        for (uint32_t i = 0; i < n; ++i) {
            g->pParticles[i] = copy[i];
            if (!IsFreeSlot(copy[i])) ++g->uiLiveCount;
            // The axes are derived again because the reload may have changed the group's matrix.
            SetParticleAxes(g, w, g->pParticles[i]);
        }
        mauiLiveCounts[group] = g->uiLiveCount;
    }
    g->uiNextSlot = oldNext < n ? oldNext : 0;
    UpdateUpdFreqOverride();
}

// Turns each group's spline CRC into a pointer, so the splines must already be known to the object
// manager. The pointer is cleared first, so a failed lookup leaves null instead of an old spline.
// A CRC of 0xFFFFFFFF is not looked up.
void GOEmitterBC::ResolveCRC() {
    GOGameObj::ResolveCRC();
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        GOEmitterData* g = mapGroups[i];
        if (g == nullptr) continue;
        g->pSpline = nullptr;
        if (g->uiSplineCRC == 0xFFFFFFFFu || gpGameObjMgrPtr == nullptr) continue;
        const GameObjHandle h = gpGameObjMgrPtr->FindGameObjFromCRC(kGOType_Spline, g->uiSplineCRC, false);
        if (h == 0x80000006u) continue;
        GOGameObj* o = GOGameObjMgrBC::GetObj(h, nullptr, nullptr, kGOType_Spline);
        // The type is tested before the cast, since static_cast checks nothing at run time.
        if (o != nullptr && o->GetType() == kGOType_Spline) g->pSpline = static_cast<GOSpline*>(o);
        else VK_LOG("emitter", "emitter %08X group %u: spline %08X not found", GetNameCRC(), i, g->uiSplineCRC);
    }
}

// An owner needs its arrays before the warm-up update can fill them. An instance first has its
// source allocate whatever is missing, then borrows the pointers group by group; it runs no
// warm-up of its own.
void GOEmitterBC::RegisterBC() {
    if ((muiEmitterFlags & kEmitterFlag_Instance) == 0 || mpSource == nullptr) {
        for (uint32_t i = 0; i < muiGroupCount; ++i) AllocateParticles(i);
        miUpdateCounter = 0;
        if ((muiEmitterFlags & kEmitterFlag_Instance) == 0) UpdateParticles(0.0f, true);
    } else {
        for (uint32_t i = 0; i < mpSource->muiGroupCount; ++i) mpSource->AllocateParticles(i);
        for (uint32_t i = 0; i < muiGroupCount; ++i) {
            if (mapGroups[i] && i < mpSource->muiGroupCount && mpSource->mapGroups[i])
                mapGroups[i]->pParticles = mpSource->mapGroups[i]->pParticles;
        }
    }
    GOGameObj::Register();
    UpdateClippingBBox();
    // The renderer's emitter pass reads the emitters the clipping manager found visible.
    if (gpClippingMgrPtr && !GetClipEntry()) {
        gpClippingMgrPtr->SetVolumeUpdater(kClipList_Emitters, &GOEmitterClipVolume);
        if (gpClippingMgrPtr->RegisterEmitter(this)) UpdateClippingBoundingVolume();
    }
}

// An instance only drops its borrowed pointers. A source that has been instanced keeps its arrays,
// because instances may still hold the same pointers. Any other emitter frees them and zeroes its
// counts.
void GOEmitterBC::Unregister() {
    if (gpClippingMgrPtr && GetClipEntry()) gpClippingMgrPtr->UnregisterEmitter(this);
    const bool instance = (muiEmitterFlags & kEmitterFlag_Instance) != 0;
    const bool instanced = (muiEmitterFlags & kEmitterFlag_Instanced) != 0;
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        GOEmitterData* g = mapGroups[i];
        if (g == nullptr) continue;
        if (instance) {
            g->pParticles = nullptr;
        } else if (!instanced) {
            FreeParticles(g);
            g->uiLiveCount = 0;
            mauiLiveCounts[i] = 0;
        }
    }
    GOGameObj::Unregister();
}

// Instances reach their source through a plain pointer, so the source must outlive them.
bool GOEmitterBC::CanBeDeleted() const { return muiInstanceCount == 0 && GOGameObj::CanBeDeleted(); }

// The Instanced flag turns later copies into instances too, even when sharing is not asked for.
// Otherwise the copy is independent: fresh empty arrays, its own reference on each type and cloned
// fields.
GOEmitterBC* GOEmitterBC::CopyBC(GOEmitterBC* e, bool share, unsigned) {
    if (e == nullptr) return nullptr;
    if (share || (muiEmitterFlags & kEmitterFlag_Instanced) != 0) {
        muiEmitterFlags |= kEmitterFlag_Instanced;
        return CreateInstance(e);
    }
    const uint32_t count = muiGroupCount < kMaxGroups ? muiGroupCount : kMaxGroups;
    e->muiEmitterFlags = muiEmitterFlags;
    e->muiUpdateOverride = muiUpdateOverride;
    e->muiExtraTypeFlags = muiExtraTypeFlags;
    e->SetRenderCamMask(GetRenderCamMask());
    e->InitEmissionData(count);
    e->muiGroupCount = count;
    e->mFrequency = mFrequency;
    // The copy counts as already updated once, so it waits out a delay instead of updating at
    // once, and it keeps the copied delays until that update.
    e->mFrequency.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
    for (uint32_t i = 0; i < count; ++i) {
        const GOEmitterData* src = mapGroups[i];
        GOEmitterData* g = e->mapGroups[i];
        if (src == nullptr || g == nullptr) continue;
        *g = *src;
        g->uiFlags &= ~uint32_t(kGroupFlag_WorldPointSet);
        g->uiNextSlot = 0;
        // The assignment above also copied the array pointer; were it kept, both emitters would
        // free the same array.
        g->pParticles = nullptr;
        // The pointer was copied without a reference, yet both groups will release it, so one is
        // added.
        if (g->pType) g->pType->Get();
        else g->uiLiveCount = 0;
        g->uiLiveCount = 0;
        if (g->uiMaxParticles > 0) g->pParticles = AllocParticleArray(g->uiMaxParticles);
        // GroupWorld runs on the original here, so the copy's points start at the original's
        // place.
        const BUMatrix w = GroupWorld(g);
        w.TransformPoint(g->vWorldPoint, g->vPosition);
        g->vPrevWorldPoint = g->vWorldPoint;
    }
    e->UpdateClipDistance();
    e->muiFieldMask = muiFieldMask;
    for (uint32_t s = 0; s < kMaxFields; ++s) {
        // The target may be an emitter that already has fields, so these are deleted before the
        // clones replace them.
        delete e->mapFields[s];
        e->mapFields[s] = mapFields[s] ? mapFields[s]->Clone() : nullptr;
    }
    return e;
}

// Makes `e` a view of this emitter's particles. It gets copies of the group records but no fields,
// since an instance is not simulated, and this emitter counts it until it is destroyed or made
// independent. The flags are set before InitEmissionData, which must see an instance.
GOEmitterBC* GOEmitterBC::CreateInstance(GOEmitterBC* e) {
    e->mpSource = this;
    ++muiInstanceCount;
    // Hidden and Instanced describe the source alone and are not handed on.
    e->muiEmitterFlags = (muiEmitterFlags & ~uint32_t(kEmitterFlag_Hidden | kEmitterFlag_Instanced)) | kEmitterFlag_Instance;
    const uint32_t count = muiGroupCount < kMaxGroups ? muiGroupCount : kMaxGroups;
    e->muiUpdateOverride = muiUpdateOverride;
    e->muiExtraTypeFlags = muiExtraTypeFlags;
    e->SetRenderCamMask(GetRenderCamMask());
    e->InitEmissionData(count);
    e->muiGroupCount = count;
    e->mFrequency = mFrequency;
    e->mFrequency.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
    for (uint32_t i = 0; i < count; ++i) {
        const GOEmitterData* src = mapGroups[i];
        GOEmitterData* g = e->mapGroups[i];
        if (src == nullptr || g == nullptr) continue;
        *g = *src;
        g->uiNextSlot = 0xFFFFFFFFu;
        if (g->pType) g->pType->Get();
        g->uiFlags |= kGroupFlag_Local;
        // This may still be null if the source has no arrays yet; RegisterBC fetches the pointer
        // again.
        g->pParticles = src->pParticles;
    }
    e->UpdateClipDistance();
    e->muiFieldMask = 0;
    for (GOEmitterBaseField*& f : e->mapFields) {
        delete f;
        f = nullptr;
    }
    return e;
}

// Unlike after loading, the first emission waits at least one interval. A rate of 4 and a start
// delay of 0.1 set the timer to 0.25; with a duration of 2, the time left is 2.1.
void GOEmitterBC::RestartTiming(GOEmitterData* g) {
    g->fInterval = 1.0f / g->fRate;
    g->fTimer = g->fInterval > g->fStartDelay ? g->fInterval : g->fStartDelay;
    g->fTimeLeft = g->fStartDelay + g->fDuration;
}

bool GOEmitterBC::GetEmissionParams(unsigned group, EmissionParams* p) const {
    const GOEmitterData* g = GetGroup(group);
    if (g == nullptr || p == nullptr) return false;
    p->uiFlags = g->uiFlags;
    p->uiMaxParticles = g->uiMaxParticles;
    p->fRate = g->fRate;
    p->fPitchMin = g->fPitchMin;
    p->fPitchMax = g->fPitchMax;
    p->fYawMin = g->fYawMin;
    p->fYawMax = g->fYawMax;
    p->fSpeedMin = g->fSpeedMin;
    p->fSpeedMax = g->fSpeedMax;
    p->vExtents = g->vExtents;
    p->fFarDistance = g->fFarDistance;
    p->fFarFade = g->fFarFade;
    p->fScale = g->fScale;
    p->fStartDelay = g->fStartDelay;
    p->fDuration = g->fDuration;
    p->vPosition = g->vPosition;
    p->fNearDistance = g->fNearDistance;
    p->fNearFade = g->fNearFade;
    // The caller sets the size beforehand, and the nine rotation values are written only when it
    // says there is room for them. Value 5 comes from m[1][2].
    if (p->uiSize == EmissionParams::kSizeWithRotation) {
        for (uint32_t i = 0; i < 9; ++i) p->afRotation[i] = g->mLocal.m[i / 3][i % 3];
    }
    return true;
}

// Takes the values as given, except that an unusable rate becomes 0, and restarts the group's
// timing. The limits that LoadRecord takes from the particle type are not applied here.
bool GOEmitterBC::SetEmissionParams(unsigned group, const EmissionParams* p) {
    GOEmitterData* g = GetGroup(group);
    if (g == nullptr || p == nullptr) return false;
    const uint32_t oldMax = g->uiMaxParticles;
    g->uiFlags = p->uiFlags;
    g->uiMaxParticles = p->uiMaxParticles;
    g->fRate = SaneRate(p->fRate);
    g->fPitchMin = p->fPitchMin;
    g->fPitchMax = p->fPitchMax;
    g->fYawMin = p->fYawMin;
    g->fYawMax = p->fYawMax;
    g->fSpeedMin = p->fSpeedMin;
    g->fSpeedMax = p->fSpeedMax;
    g->vExtents = p->vExtents;
    g->fFarDistance = p->fFarDistance;
    g->fFarFade = p->fFarFade;
    g->fScale = p->fScale;
    g->fStartDelay = p->fStartDelay;
    g->fDuration = p->fDuration;
    g->vPosition = p->vPosition;
    g->fNearDistance = p->fNearDistance;
    g->fNearFade = p->fNearFade;
    if (p->uiSize == EmissionParams::kSizeWithRotation) {
        for (uint32_t i = 0; i < 9; ++i) g->mLocal.m[i / 3][i % 3] = p->afRotation[i];
    }
    RestartTiming(g);
    const uint32_t running = kGOFlag_Active | kGOFlag_InRange;
    // The existing array has the old length, so a changed count on a running owner needs a new
    // one. Its live particles are lost.
    if (oldMax != g->uiMaxParticles && (GetFlags() & running) == running &&
        (muiEmitterFlags & kEmitterFlag_Instance) == 0) {
        FreeParticles(g);
        AllocateParticles(group);
    }
    UpdateClipDistance();
    UpdateUpdFreqOverride();
    return true;
}

// Starts the group's timing over and lets a finished group run again. Particles already alive are
// left alone.
bool GOEmitterBC::Reset(unsigned group) {
    GOEmitterData* g = GetGroup(group);
    if (g == nullptr) return false;
    RestartTiming(g);
    g->uiFlags &= ~uint32_t(kGroupFlag_Finished);
    UpdateClipDistance();
    UpdateUpdFreqOverride();
    return true;
}

int GOEmitterBC::GetFieldType(unsigned slot) const {
    if (slot >= kMaxFields || mapFields[slot] == nullptr) return -1;
    return int(mapFields[slot]->GetKind());
}

int GOEmitterBC::GetFieldParams(unsigned slot, APIEmitterField_Base* rec) const {
    if (rec == nullptr || slot >= kMaxFields || mapFields[slot] == nullptr) return 0;
    mapFields[slot]->GetParams(rec, true);
    return 1;
}

// An empty slot gets a new field of the record's kind. The enable mask is not touched, so a new
// field has to be switched on through SetFieldEnabled.
int GOEmitterBC::SetFieldParams(unsigned slot, const APIEmitterField_Base* rec) {
    if (rec == nullptr || slot >= kMaxFields) return 0;
    if (mapFields[slot] == nullptr) {
        mapFields[slot] = GOEmitterBaseField::Create(rec->uiKind);
        if (mapFields[slot] == nullptr) return 0;
    }
    mapFields[slot]->SetParams(rec, true);
    return 1;
}

// The mask is independent of the fields themselves, so the bit of an empty slot can be set in
// advance.
void GOEmitterBC::SetFieldEnabled(unsigned slot, bool enabled) {
    if (slot >= kMaxFields) return;
    if (enabled) muiFieldMask |= 1u << slot;
    else muiFieldMask &= ~(1u << slot);
}

// Marks the slots free and keeps the arrays allocated. Through an instance this empties the
// source's slots as well, since the array is the same.
void GOEmitterBC::KillParticles() {
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        GOEmitterData* g = mapGroups[i];
        if (g == nullptr || g->pParticles == nullptr || g->uiLiveCount == 0) continue;
        for (uint32_t s = 0; s < g->uiMaxParticles; ++s) g->pParticles[s].fAge = kParticleFree;
    }
}

// The Instance bit cannot be switched on here, because that needs a source. Removing it from an
// instance first gives the emitter its own data through Uninstanciate; the flags passed in then
// replace those it set.
void GOEmitterBC::SetEmitterFlags(uint32_t flags) {
    if ((muiEmitterFlags & kEmitterFlag_Instance) == 0) {
        flags &= ~uint32_t(kEmitterFlag_Instance);
    } else if ((flags & kEmitterFlag_Instance) == 0) {
        Uninstanciate();
        flags &= ~uint32_t(kEmitterFlag_Instance);
    }
    muiEmitterFlags = flags;
}

// Makes an instance independent by copying the source's groups, particles, delays and fields. The
// borrowed array pointers are overwritten, not freed, as the source still owns them. It does
// nothing without a source.
void GOEmitterBC::Uninstanciate() {
    GOEmitterBC* source = mpSource;
    if ((muiEmitterFlags & kEmitterFlag_Instance) == 0 || source == nullptr) return;
    const uint32_t count = source->muiGroupCount < kMaxGroups ? source->muiGroupCount : kMaxGroups;
    for (uint32_t i = 0; i < count; ++i) {
        const GOEmitterData* src = source->mapGroups[i];
        if (src == nullptr) continue;
        if (mapGroups[i] == nullptr) mapGroups[i] = new GOEmitterData;
        GOEmitterData* g = mapGroups[i];
        if (g == nullptr) continue;
        // The combined matrix of this emitter's own group, taken before the record changes.
        const BUMatrix w = GroupWorld(g);
        ReleaseType(g);
        *g = *src;
        if (g->pType) g->pType->Get();
        g->uiNextSlot = 0;
        g->pParticles = g->uiMaxParticles ? AllocParticleArray(g->uiMaxParticles) : nullptr;
        if (g->pParticles && src->pParticles) {
            std::memcpy(static_cast<void*>(g->pParticles), src->pParticles, size_t(g->uiMaxParticles) * sizeof(APIParticleData));
            // Particles that are not local to the source are moved by this emitter's matrix, so
            // they stay where the instance showed them.
            if ((src->uiFlags & kGroupFlag_Local) == 0) {
                for (uint32_t k = 0; k < g->uiMaxParticles; ++k) w.TransformPoint(g->pParticles[k].vPosition, g->pParticles[k].vPosition);
            }
        }
        mauiLiveCounts[i] = g->uiLiveCount;
    }
    muiGroupCount = count;
    mFrequency = source->mFrequency;
    muiFieldMask = source->muiFieldMask;
    for (uint32_t s = 0; s < kMaxFields; ++s) {
        delete mapFields[s];
        mapFields[s] = source->mapFields[s] ? source->mapFields[s]->Clone() : nullptr;
    }
    // Instanced is cleared too, as it describes the source; otherwise copies of this emitter would
    // become instances.
    muiEmitterFlags = source->muiEmitterFlags & ~uint32_t(kEmitterFlag_Instance | kEmitterFlag_Instanced);
    mpSource = nullptr;
    if (source->muiInstanceCount > 0 && --source->muiInstanceCount == 0) source->DeActivate(true);
}

// Tests a sphere against each live particle and stops at the first hit. An emitter that is not
// both active and in range never collides.
int GOEmitterBC::IsCollidingWith(const EmitterCollideParams* params) {
    const uint32_t running = kGOFlag_Active | kGOFlag_InRange;
    if (params == nullptr || (GetFlags() & running) != running) return 0;
    // Without option 0x2, or with a threshold of 1 or more, the limit is -1, which opacities of 0
    // and above all pass.
    const float threshold =
        (params->uiOptions & 0x2) && params->fOpacityThreshold < 1.0f ? params->fOpacityThreshold : -1.0f;
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        GOEmitterData* g = mapGroups[i];
        if (g == nullptr || g->uiLiveCount == 0 || g->pParticles == nullptr || g->pType == nullptr) continue;
        const float* table = g->pType->ComputeParticleCurveSample();
        if (table == nullptr) continue;
        const BUMatrix w = GroupWorld(g);
        for (uint32_t k = 0; k < g->uiMaxParticles; ++k) {
            const APIParticleData& p = g->pParticles[k];
            if (!(p.fAge >= 0.0f)) continue;
            BUVector3 pos = p.vPosition;
            // An instance reads its source's particles, so their positions need its own matrix to
            // reach world space.
            if (muiEmitterFlags & kEmitterFlag_Instance) w.TransformPoint(pos, pos);
            // The share of life already spent picks a pair of curve values: 8.6 gives j = 8, so
            // table[16] widens the reach and table[17] is compared with the threshold. Ages past
            // the end use pair 31, and a life of 0 uses pair 0.
            const float f = p.fLife > 0.0f ? p.fAge / p.fLife * float(RZParticleTypeBC::kCurveSamples) : 0.0f;
            const uint32_t j = f >= 31.0f ? 31u : (f > 0.0f ? uint32_t(f) : 0u);
            if (table[2 * j + 1] < threshold) continue;
            const float reach = params->fRadius + table[2 * j];
            // Compares squares to avoid a square root. Spheres that just touch do not count as a
            // hit.
            if ((pos - params->vCentre).LengthSq() < reach * reach) return 1;
        }
    }
    return 0;
}

// Bits 0x80 and 0x01 must be set and 0x20000000 clear, so 0x81 passes and 0x20000081 does not. An
// instance also needs its source to be renderable, and so on up the chain; the mask is only handed
// along.
bool GOEmitterBC::CanRender(uint32_t cameraMask) const {
    if ((GetFlags() & 0x20000081u) != 0x81u) return false;
    return mpSource == nullptr || mpSource->CanRender(cameraMask);
}

// The emitter stays in view as far as its farthest group: 50 and 80 give 80. One group with 0
// means no limit, so the loop stops there, and an emitter without groups has no limit either.
void GOEmitterBC::UpdateClipDistance() {
    float d = 0.0f;
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        const GOEmitterData* g = mapGroups[i];
        if (g == nullptr) continue;
        if (g->fFarDistance == 0.0f) {
            d = 0.0f;
            break;
        }
        if (g->fFarDistance > d) d = g->fFarDistance;
    }
    mfClipDistance = d == 0.0f ? FLT_MAX : d;
}

// Starts from 0 each time, so the override disappears when its last such group changes. One group
// with a type and the flag is enough to make Update run the particles every frame.
void GOEmitterBC::UpdateUpdFreqOverride() {
    muiUpdateOverride = 0;
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        const GOEmitterData* g = mapGroups[i];
        if (g && g->pType && (g->uiFlags & kGroupFlag_ParentAnimSync)) muiUpdateOverride = 0x10;
    }
}

void GOEmitterBC::SetUpdateFrequencyParams(const UpdateFrequencyParams& params) { mFrequency.SetParams(params); }

// Recomputes the box only when Update has marked it stale, then hands it to the clipping entry if
// there is one. RegisterBC calls it right after joining, which fills the new entry.
void GOEmitterBC::UpdateClippingBoundingVolume() {
    if (muiEmitterFlags & kEmitterFlag_ClipBoxStale) {
        UpdateClippingBBox();
        muiEmitterFlags &= ~uint32_t(kEmitterFlag_ClipBoxStale);
    }
    if (GRClipObjBoxEntry* e = GetClipBoxEntry()) {
        e->vCenter = mvClipCentre;
        e->vHalfExtents = mvClipHalf;
    }
}

// An instance takes its source's largest half size on each axis and centres it on its own
// position, while an owner joins the boxes of its groups.
void GOEmitterBC::UpdateClippingBBox() {
    const BUVector3 pos = GetWorldPosition();
    if ((muiEmitterFlags & kEmitterFlag_Instance) && mpSource) {
        BUVector3 h(0.0f, 0.0f, 0.0f);
        for (uint32_t i = 0; i < mpSource->muiGroupCount; ++i) {
            const GOEmitterData* g = mpSource->mapGroups[i];
            if (g == nullptr) continue;
            h.x = g->vBoxHalf.x > h.x ? g->vBoxHalf.x : h.x;
            h.y = g->vBoxHalf.y > h.y ? g->vBoxHalf.y : h.y;
            h.z = g->vBoxHalf.z > h.z ? g->vBoxHalf.z : h.z;
        }
        const BUMatrix& w = GetWorldMatrix();
        mvClipCentre = pos;
        // Absolute matrix values give the upright box around the turned one. After a quarter turn
        // about z, half sizes of (1, 2, 3) become (2, 1, 3).
        mvClipHalf.x = std::fabs(w.m[0][0]) * h.x + std::fabs(w.m[1][0]) * h.y + std::fabs(w.m[2][0]) * h.z;
        mvClipHalf.y = std::fabs(w.m[0][1]) * h.x + std::fabs(w.m[1][1]) * h.y + std::fabs(w.m[2][1]) * h.z;
        mvClipHalf.z = std::fabs(w.m[0][2]) * h.x + std::fabs(w.m[1][2]) * h.y + std::fabs(w.m[2][2]) * h.z;
        return;
    }
    // Starting from the emitter's position keeps that point inside the box and leaves a box of
    // size 0 when there are no groups. Bounds of -1 and 3 give a centre of 1 and a half size of 2.
    BUVector3 lo = pos, hi = pos;
    for (uint32_t i = 0; i < muiGroupCount; ++i) {
        const GOEmitterData* g = mapGroups[i];
        if (g == nullptr) continue;
        const BUVector3 a = g->vBoxCentre - g->vBoxHalf, b = g->vBoxCentre + g->vBoxHalf;
        lo.x = a.x < lo.x ? a.x : lo.x;
        lo.y = a.y < lo.y ? a.y : lo.y;
        lo.z = a.z < lo.z ? a.z : lo.z;
        hi.x = b.x > hi.x ? b.x : hi.x;
        hi.y = b.y > hi.y ? b.y : hi.y;
        hi.z = b.z > hi.z ? b.z : hi.z;
    }
    mvClipCentre = (lo + hi) * 0.5f;
    mvClipHalf = (hi - lo) * 0.5f;
}

// Without a logic instance the message is dropped.
void GOEmitterBC::SendToLogic(uint32_t message, void* data) {
    if (mpLogicInstance) mpLogicInstance->SendMessage(message, data);
}
