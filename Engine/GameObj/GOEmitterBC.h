// GOEmitterBC (object type 259): the portable part of a particle emitter: up to 8 particle
// groups, up to 32 force fields, creation from level data, copies and instances (which draw
// their source's particles in their own frame), the per-frame update gate, the particle update
// and emission, and the culling box.
//
// Maximum draw distance: a group's far distance of 0 in level data means "unlimited" and is
// stored as the largest float, and so is the emitter's clip distance; the renderer's emitter
// pass, which tests "maximum draw distance above 0 and below the distance", reads this clip
// distance, so the largest float is the one meaning of "no limit" (0 is never stored).
#pragma once

#include <cfloat>
#include <cstdint>

#include "BaseUtils/Math/BUMatrix.h"
#include "BaseUtils/Math/BUVector3.h"
#include "Engine/GameObj/GOEmitterData.h"
#include "Engine/GameObj/GOEmitterField.h"
#include "Engine/GameObj/GOEmitterTypes.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/KNUpdateFrequencyData.h"

class BUStream;
class LDChunk;
class RZParticleType;

// A group's particles kept across a reload of its record.
struct GOEmitterDataBackup {
    APIParticleData* pParticles = nullptr;  // owned copy (memory manager), null when none
    uint32_t uiMaxParticles = 0;
    uint32_t uiNextSlot = 0;
};

// Main thread, except while a package loading thread builds the emitter.
class GOEmitterBC : public GOGameObj, public GRClippableObj {
public:
    static constexpr uint32_t kMaxGroups = 8;
    static constexpr uint32_t kMaxFields = 32;
    static constexpr uint32_t kBatchSize = 64;
    static constexpr uint32_t kAllGroups = 0xFFFFFFFFu;  // "the next group" / "the current group"

    explicit GOEmitterBC(uint32_t identifier);
    // Lowers the source's instance count (deactivating it at 0), releases the types, frees
    // the particle arrays unless shared, deletes the fields and returns the groups (null
    // slots skipped).
    ~GOEmitterBC() override;

    // Makes min(n, 8) cleared groups (replacing any there were) and clears the live counts.
    void InitEmissionData(unsigned n);
    // Reads one emitter-data record (sub-chunk 513) into group `group`, or appends it for
    // kAllGroups. False (nothing changed) for a record too short for its version, or when the
    // group is not below the group count (appending: when all 8 groups exist). Loading thread.
    bool Load(LDChunk& chunk, BUStream& stream, unsigned group);
    bool LoadRecord(const CMChunkEmitterData& record, unsigned group);
    // Reads one field sub-chunk (514) into slot `slot`: its kind identifier (1700 to 1705) and
    // record. False (slot unchanged) for another identifier, a slot of 32 or more or a short
    // record. Loading thread.
    bool LoadField(LDChunk& chunk, BUStream& stream, unsigned slot);
    bool LoadFieldBytes(const uint8_t* data, uint32_t size, unsigned slot);

    // Keep a group's particles across a reload of its record: Preload copies them (with the
    // old maximum and next slot), Postload puts them back into the reloaded group
    // (RepositionParticles) and frees the copy. Both do nothing for kAllGroups or a group at or
    // above the group count.
    void Preload(unsigned group, GOEmitterDataBackup& backup);
    void Postload(unsigned group, GOEmitterDataBackup& backup);
    // Copies min(new, old maximum) particles into the group, counting the live ones and
    // recomputing their axes; the next slot is the old one when below that count, else 0.
    void RepositionParticles(unsigned group, const APIParticleData* copy, uint32_t oldMax, uint32_t oldNext);

    // Looks the group splines up among the spline objects (type 263).
    void ResolveCRC() override;
    // Frees the particle arrays of an emitter that shares none, forgets an instance's arrays.
    void Unregister() override;
    // True only while no instance uses this emitter's particles.
    bool CanBeDeleted() const override;

    // Particle update of every group for a step (see GOEmitterUpdate.cpp). Returns 1.
    int UpdateParticles(float dt, bool);
    // One particle into `group` (kAllGroups: the current group); position and velocity
    // override the drawn values when given. dt is the step the emission belongs to.
    void Emit(float dt, unsigned group, const BUVector3* position, const BUVector3* velocity);

    // Emission parameters of a group (the rotation rows only for the 132-byte record); false
    // for a group at or above the group count or a null record. SetEmissionParams holds a
    // negative or not-a-number rate to 0 (no emission).
    bool GetEmissionParams(unsigned group, EmissionParams* params) const;
    bool SetEmissionParams(unsigned group, const EmissionParams* params);
    // Restarts a group's timing; false for a group at or above the group count.
    bool Reset(unsigned group);

    // Field slots: the kind (-1 for an empty slot or a slot of 32 or more); the field's record
    // (0 for a null record, a bad or empty slot); a slot's record (an empty slot first gets a
    // field of the record's kind; 0 for a null record or a bad slot).
    int GetFieldType(unsigned slot) const;
    int GetFieldParams(unsigned slot, APIEmitterField_Base* rec) const;
    int SetFieldParams(unsigned slot, const APIEmitterField_Base* rec);
    void SetFieldEnabled(unsigned slot, bool enabled);

    // Ends every particle at once.
    void KillParticles();
    // Stores the flags, except that 0x10 cannot be set on an emitter that is not an instance;
    // clearing 0x10 on an instance makes it independent first (Uninstanciate).
    void SetEmitterFlags(uint32_t flags);
    // Turns an instance into an independent emitter: the source's groups, a copy of its
    // particles (positions brought into this emitter's frame for world-space groups), its
    // update-frequency data and clones of its fields; the source loses the instance and is
    // deactivated when it was the last. Nothing for an emitter that is not an instance.
    void Uninstanciate();
    // 1 when a live particle of an active emitter touches the sphere of the record (its radius
    // grown by the particle's curve radius at its age), counting only particles at least as
    // opaque as the record's threshold when its option 0x2 asks; else 0.
    int IsCollidingWith(const EmitterCollideParams* params);
    uint32_t GetEmitterFlags() const { return muiEmitterFlags; }
    // Active, not dying, and the source (when any) can render too.
    bool CanRender(uint32_t cameraMask) const;

    void UpdateClipDistance();
    // Recomputes the box while the emitter's box is stale.
    void UpdateClippingBoundingVolume();
    void UpdateClippingBBox();
    void UpdateUpdFreqOverride();
    void SetUpdateFrequencyParams(const UpdateFrequencyParams& params);
    // The group's particle array (every slot free) when it has none and a maximum above 0.
    void AllocateParticles(unsigned group);

    // Accessors.
    uint32_t GetGroupCount() const { return muiGroupCount; }
    GOEmitterData* GetGroup(unsigned i) const { return i < muiGroupCount ? mapGroups[i] : nullptr; }
    uint32_t GetLiveCount(unsigned i) const { return i < kMaxGroups ? mauiLiveCounts[i] : 0; }
    float GetClipDistance() const { return mfClipDistance; }
    const BUVector3& GetClipBoxCentre() const { return mvClipCentre; }
    const BUVector3& GetClipBoxHalf() const { return mvClipHalf; }
    GOEmitterBC* GetSource() const { return mpSource; }
    uint32_t GetInstanceCount() const { return muiInstanceCount; }
    int32_t GetUpdateCounter() const { return miUpdateCounter; }
    uint32_t GetFieldMask() const { return muiFieldMask; }
    GOEmitterBaseField* GetField(unsigned slot) const { return slot < kMaxFields ? mapFields[slot] : nullptr; }
    const KNUpdateFrequencyData& GetUpdateFrequency() const { return mFrequency; }
    KNUpdateFrequencyData& GetUpdateFrequencyData() { return mFrequency; }
    uint32_t GetUpdateOverride() const { return muiUpdateOverride; }
    uint32_t GetExtraTypeFlags() const { return muiExtraTypeFlags; }
    void SetEmitterAxes(const BUVector3& first, const BUVector3& second) {
        mvAxis1 = first;
        mvAxis2 = second;
    }
    // The group's world frame: its local matrix combined with the emitter's world matrix.
    BUMatrix GroupWorld(const GOEmitterData* group) const;

    // The batch update of one group and of one new particle.
    void UpdateType(GOEmitterData* group, RZParticleType* type, float step);
    void UpdateTypeSinglePart(GOEmitterData* group, RZParticleType* type, float step, APIParticleData* particle);
    void RecalculateBoundingBoxAndAnim(GOEmitterData* group, bool withAnims, const RZParticleType* type);
    void UpdateTypeAnims(GOEmitterData* group, const RZParticleType* type);
    // The group's emission for one step after its particle update.
    void PostUpdateEmitterType(GOEmitterData* group, unsigned index, float step, bool hasLogic, bool finishedNow);

protected:
    // Copies of this emitter: an independent one, or an instance sharing its particles.
    GOEmitterBC* CopyBC(GOEmitterBC* target, bool share, unsigned packageIndex);
    GOEmitterBC* CreateInstance(GOEmitterBC* target);
    // Allocates arrays for every group (registration) and runs the warm-up update.
    void RegisterBC();
    // Interval from the rate, timer max(interval, start delay), time left delay + duration.
    static void RestartTiming(GOEmitterData* group);
    // The particle's half-axes as emission sets them (from the type's or the emitter's axes).
    void SetParticleAxes(const GOEmitterData* group, const BUMatrix& w, APIParticleData& p) const;
    // Frees a group's particle array (not shared ones).
    void FreeParticles(GOEmitterData* group);
    // The emission timing of a group; true when it finished in this step.
    bool RunEmissionTiming(GOEmitterData* group, float step);
    // Sends one of the emitter messages to the logic (nothing without logic).
    void SendToLogic(uint32_t message, void* data);

    uint32_t muiEmitterFlags = 0;
    float mfClipDistance = FLT_MAX;
    uint32_t muiGroupCount = 0;
    GOEmitterData* mapGroups[kMaxGroups] = {};
    uint32_t mauiLiveCounts[kMaxGroups] = {};
    uint32_t muiCurrentGroup = 0;
    int32_t miUpdateCounter = -1;
    uint32_t muiLastUpdateFrame = 0;
    BUVector3 mvAxis1{0.0f, 1.0f, 0.0f};
    BUVector3 mvAxis2{1.0f, 0.0f, 0.0f};
    KNUpdateFrequencyData mFrequency;
    GOEmitterBC* mpSource = nullptr;
    uint32_t muiInstanceCount = 0;
    float mfParentSyncTime = 0.0f;
    uint32_t muiExtraTypeFlags = 0;
    GOEmitterBaseField* mapFields[kMaxFields] = {};
    uint32_t muiFieldMask = 0;
    uint32_t muiFieldCount = 0;
    uint32_t muiUpdateOverride = 0;
    BUVector3 mvClipCentre{0.0f, 0.0f, 0.0f};
    BUVector3 mvClipHalf{0.0f, 0.0f, 0.0f};
};
