// Facade table APIEmitter: the entry bodies.
#include "Engine/GameLogic/GLAPIEmitter.h"

// Carries out game calls on emitters and on particle types. Emitter entries resolve a handle and
// its GetObjParams to objects: changes go through ForEach, while queries take their answer from
// ForFirst, which is given a fallback value. Particle-type entries use a resource handle and run
// inside TypeDo, which holds a reference for the length of the call. Description and emission
// records must pass RecordOk before their contents are used. Group indices and field slots count
// from 0.
#define VK_API_SERVICE Emitter
#include "Engine/GameLogic/GLAPITableImpl.h"

#include <cfloat>
#include <cstring>

#include "Engine/GameLogic/GLAPIResolve.h"
#include "Engine/GameObj/GOEmitter.h"
#include "Engine/GameObj/GOEmitterData.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/KNUpdateFrequencyData.h"
#include "Engine/Resources/RZParticleType.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

constexpr uint32_t kEmitterFlag_Frozen = 0x10;
// Field slots are bits of the emitter's field mask, so a slot must stay below 32 for the shift in
// IsFieldEnabled to be valid.
constexpr uint32_t kMaxFieldSlots = 32;

// The header words of a caller's record: the tag must match and the size word reach `size`.
bool RecordOk(const void* record, uint32_t tag, uint32_t size, const char* entry) {
    if (record == nullptr) return false;
    uint32_t head[2];
    // Copies the two leading words out, so records of different types can share this check without
    // a cast to one of them.
    std::memcpy(head, record, sizeof(head));
    // A size above the minimum is accepted, which is how an emission record with rotation passes a
    // check against the size without rotation.
    if (head[0] == tag && head[1] >= size) return true;
    platform::Log("api", "%s: record refused (tag 0x%08X size %u)", entry, head[0], head[1]);
    return false;
}

// Runs fn on the particle type of a handle with a reference held; `none` when it names none.
template <class R, class Fn>
R TypeDo(ResourceHandle h, R none, Fn fn) {
    // The type of `none` fixes the result type R. Entries with nothing to report pass 0 and have
    // their function return 0 to fit.
    RZResource* r = gpResourceMgrPtr != nullptr ? gpResourceMgrPtr->GetResourceByHandle(h) : nullptr;
    if (r == nullptr) return none;
    R result = none;
    if (r->GetType() == kRes_ParticleType) result = fn(*static_cast<RZParticleType*>(r));
    // Released after fn has run, so the particle type stays alive during the call; fn must not
    // keep a pointer to it. A resource of another type skips fn but is released as well.
    r->Release();
    return result;
}

}  // namespace

void GLAPIEmitter::AddFlags(GameObjHandle h, GetObjParams* p, uint32_t bits) {
    ForEach<GOEmitter>(h, p, [bits](GOEmitter& e) { e.SetEmitterFlags(e.GetEmitterFlags() | bits); });
}

void GLAPIEmitter::RemoveFlags(GameObjHandle h, GetObjParams* p, uint32_t bits) {
    ForEach<GOEmitter>(h, p, [bits](GOEmitter& e) { e.SetEmitterFlags(e.GetEmitterFlags() & ~bits); });
}

uint32_t GLAPIEmitter::GetFlags(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOEmitter>(h, p, 0u, [](GOEmitter& e) { return e.GetEmitterFlags(); });
}

void GLAPIEmitter::ParticleAddFlags(ResourceHandle type, uint32_t bits) {
    TypeDo(type, 0, [bits](RZParticleType& t) {
        // The bits change on the particle type itself rather than on one emitter, so they hold for
        // whatever uses that type.
        t.GetParams().uiFlags |= bits;
        return 0;
    });
}

void GLAPIEmitter::ParticleRemoveFlags(ResourceHandle type, uint32_t bits) {
    TypeDo(type, 0, [bits](RZParticleType& t) {
        t.GetParams().uiFlags &= ~bits;
        return 0;
    });
}

uint32_t GLAPIEmitter::ParticleGetFlags(ResourceHandle type) {
    return TypeDo(type, 0u, [](RZParticleType& t) { return t.GetFlags(); });
}

void GLAPIEmitter::SimulateUpdate(GameObjHandle h, GetObjParams* p, uint32_t steps, float stepTime) {
    ForEach<GOEmitter>(h, p, [&](GOEmitter& e) {
        // Leaves the lambda for this emitter alone; the remaining emitters are still simulated.
        if (e.GetEmitterFlags() & kEmitterFlag_Frozen) return;
        // Ten steps of 0.1 make ten separate updates, not one update of 1.0. Zero steps change
        // nothing.
        for (uint32_t i = 0; i < steps; ++i) e.UpdateParticles(stepTime, true);
    });
}

void GLAPIEmitter::KillParticles(GameObjHandle h, GetObjParams* p) {
    ForEach<GOEmitter>(h, p, [](GOEmitter& e) { e.KillParticles(); });
}

void GLAPIEmitter::GetParticleTypeDesc(ResourceHandle type, ParticleTypeDesc& desc) {
    if (!RecordOk(&desc, kParticleTypeDescTag, kParticleTypeDescSize, "APIEmitter.GetParticleTypeDesc")) return;
    TypeDo(type, 0, [&desc](RZParticleType& t) {
        // Starts from the caller's record, so fields that GetDesc does not write go back with the
        // values they came with.
        ParticleTypeDesc out = desc;
        t.GetDesc(&out);
        // Tag and size word are put back after GetDesc, so the caller's record still passes
        // RecordOk and can be handed to SetParticleTypeDesc.
        out.auiLeading[0] = kParticleTypeDescTag;
        out.auiLeading[1] = desc.auiLeading[1];
        desc = out;
        return 0;
    });
}

void GLAPIEmitter::SetParticleTypeDesc(ResourceHandle type, const ParticleTypeDesc& desc) {
    if (!RecordOk(&desc, kParticleTypeDescTag, kParticleTypeDescSize, "APIEmitter.SetParticleTypeDesc")) return;
    const ParticleTypeDesc in = desc;
    TypeDo(type, 0, [&in](RZParticleType& t) {
        t.SetDesc(&in);
        return 0;
    });
}

uint32_t GLAPIEmitter::GetEmissionCount(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOEmitter>(h, p, 0u, [](GOEmitter& e) { return e.GetGroupCount(); });
}

// A group at or past the count names nothing.
ResourceHandle GLAPIEmitter::GetEmissionParticleType(GameObjHandle h, GetObjParams* p, uint32_t group) {
    // The all-ones handle covers three cases: no emitter found, no such group, or a group without
    // a particle type.
    return ForFirst<GOEmitter>(h, p, 0xFFFFFFFFu, [group](GOEmitter& e) -> ResourceHandle {
        const GOEmitterData* g = e.GetGroup(group);
        return g != nullptr && g->pType != nullptr ? g->pType->GetHandle() : 0xFFFFFFFFu;
    });
}

void GLAPIEmitter::GetEmissionParams(GameObjHandle h, GetObjParams* p, uint32_t group, EmissionParams& params) {
    // The smaller size is the minimum, so records with and without rotation are both accepted.
    if (!RecordOk(&params, EmissionParams::kTag, EmissionParams::kSizeWithoutRotation, "APIEmitter.GetEmissionParams")) {
        return;
    }
    ForFirst<GOEmitter>(h, p, 0, [&](GOEmitter& e) {
        e.GetEmissionParams(group, &params);
        return 0;
    });
}

void GLAPIEmitter::SetEmissionParams(GameObjHandle h, GetObjParams* p, uint32_t group,
                                     const EmissionParams& params) {
    if (!RecordOk(&params, EmissionParams::kTag, EmissionParams::kSizeWithoutRotation, "APIEmitter.SetEmissionParams")) {
        return;
    }
    // Only the bytes the size word covers are read: a 96-byte record leaves the rotation rows.
    EmissionParams in;
    // Just the exact size with rotation selects the long copy. Another accepted size, even a
    // larger one, copies the short form, and the copy never exceeds the local record.
    const uint32_t bytes = params.uiSize == EmissionParams::kSizeWithRotation ? EmissionParams::kSizeWithRotation
                                                                               : EmissionParams::kSizeWithoutRotation;
    std::memcpy(static_cast<void*>(&in), &params, bytes);
    ForEach<GOEmitter>(h, p, [&](GOEmitter& e) { e.SetEmissionParams(group, &in); });
}

void GLAPIEmitter::SetRenderCamMask(GameObjHandle h, GetObjParams* p, uint32_t mask) {
    ForEach<GOEmitter>(h, p, [mask](GOEmitter& e) {
        e.SetRenderCamMask(mask);
        // Both clip distances go to the largest float along with each mask change. An emitter
        // without a clip entry just takes the mask.
        if (GRClipObjEntry* c = e.GetClipEntry()) c->afDistances[0] = c->afDistances[1] = FLT_MAX;
    });
}

uint32_t GLAPIEmitter::GetRenderCamMask(GameObjHandle h, GetObjParams* p) {
    return ForFirst<GOEmitter>(h, p, 0u, [](GOEmitter& e) { return e.GetRenderCamMask(); });
}

void GLAPIEmitter::AddParticle(GameObjHandle h, GetObjParams* p, uint32_t group, const BUVector3& position) {
    const BUVector3 at = position;
    ForEach<GOEmitter>(h, p, [&](GOEmitter& e) {
        // The group is checked per emitter because their counts can differ: with three groups, 0
        // to 2 emit and 3 is skipped.
        if (group < e.GetGroupCount()) e.Emit(0.0f, group, &at, nullptr);
    });
}

void GLAPIEmitter::SetUpdateFrequency(GameObjHandle h, GetObjParams* p, const UpdateFrequencyParams& params) {
    const UpdateFrequencyParams copy = params;
    ForEach<GOEmitter>(h, p, [&copy](GOEmitter& e) {
        e.SetUpdateFrequencyParams(copy);
        // Must follow the line above, so that the override is worked out from the new parameters.
        e.UpdateUpdFreqOverride();
    });
}

bool GLAPIEmitter::SetFieldParams(GameObjHandle h, GetObjParams* p, uint32_t slot,
                                  const APIEmitterField_Base* record) {
    if (record == nullptr || slot >= kMaxFieldSlots) return false;
    bool any = false;
    // The call stands left of the || so that it runs for each emitter. With the operands swapped,
    // the first success would keep the later emitters from getting the field.
    ForEach<GOEmitter>(h, p, [&](GOEmitter& e) { any = e.SetFieldParams(slot, record) != 0 || any; });
    return any;
}

bool GLAPIEmitter::GetFieldParams(GameObjHandle h, GetObjParams* p, uint32_t slot, APIEmitterField_Base* record) {
    if (record == nullptr || slot >= kMaxFieldSlots) return false;
    return ForFirst<GOEmitter>(h, p, false, [&](GOEmitter& e) { return e.GetFieldParams(slot, record) != 0; });
}

void GLAPIEmitter::SetUpdateFrequencyInitDelays(GameObjHandle h, GetObjParams* p, float first, float second,
                                                float third) {
    ForEach<GOEmitter>(h, p, [&](GOEmitter& e) {
        KNUpdateFrequencyData& data = e.GetUpdateFrequencyData();
        // The bits are added with OR, so other flags in the update data survive.
        data.muiFlags |= KNUpdateFrequencyData::kFlag_FirstUpdateDone | KNUpdateFrequencyData::kFlag_KeepDelays;
        data.mfFirstDelay = first;
        data.mfSecondDelay = second;
        // The third value is stored as elapsed time, not as a further delay.
        data.mfElapsed = third;
    });
}

bool GLAPIEmitter::IsCollidingWith(GameObjHandle h, GetObjParams* p, const EmitterCollideParams& params) {
    // Walks the matches by hand so that the first hit ends the search. GLAPINext starts from null,
    // then continues from the emitter it is given; with no emitter at all the answer is false.
    for (GOEmitter* e = GLAPINext<GOEmitter>(h, p, nullptr); e != nullptr; e = GLAPINext<GOEmitter>(h, p, e)) {
        if (e->IsCollidingWith(&params) != 0) return true;
    }
    return false;
}

void GLAPIEmitter::EnableField(GameObjHandle h, GetObjParams* p, uint32_t slot, bool on) {
    if (slot >= kMaxFieldSlots) return;
    ForEach<GOEmitter>(h, p, [&](GOEmitter& e) { e.SetFieldEnabled(slot, on); });
}

bool GLAPIEmitter::IsFieldEnabled(GameObjHandle h, GetObjParams* p, uint32_t slot) {
    if (slot >= kMaxFieldSlots) return false;
    // A mask of 4 has bit 2 set, so slot 2 answers true and slot 1 false.
    return ForFirst<GOEmitter>(h, p, false, [slot](GOEmitter& e) { return (e.GetFieldMask() >> slot) & 1u; });
}

int32_t GLAPIEmitter::GetFieldType(GameObjHandle h, GetObjParams* p, uint32_t slot) {
    // -1 is the answer when no emitter is found, hence the signed result.
    return ForFirst<GOEmitter>(h, p, -1, [slot](GOEmitter& e) { return int32_t(e.GetFieldType(slot)); });
}

void GLAPIEmitter::Reset(GameObjHandle h, GetObjParams* p, uint32_t group) {
    ForEach<GOEmitter>(h, p, [group](GOEmitter& e) { e.Reset(group); });
}

float GLAPIEmitter::GetEmissionOpacity(GameObjHandle h, GetObjParams* p, uint32_t group) {
    return ForFirst<GOEmitter>(h, p, 0.0f, [group](GOEmitter& e) {
        const GOEmitterData* g = e.GetGroup(group);
        // 0 also stands for a missing emitter or group, so it does not prove that a group is fully
        // transparent. GetEmissionCount tells whether the group exists.
        return g != nullptr ? g->fOpacity : 0.0f;
    });
}

void GLAPIEmitter::SetEmissionOpacity(GameObjHandle h, GetObjParams* p, uint32_t group, float opacity) {
    ForEach<GOEmitter>(h, p, [&](GOEmitter& e) {
        // The opacity is stored as given, without clamping. Emitters that lack this group are
        // passed over.
        if (GOEmitterData* g = e.GetGroup(group)) g->fOpacity = opacity;
    });
}
