// GRMotionTrailBC: one motion trail: an object trail following 1 to 4 points on bones of its
// owner, a copy showing another object's trail moved to its own owner, or a game-made trail
// whose head game code places. Drives the trail system once per frame and publishes its box
// to clipping; answers the super-sample frequency, pause by distance, opacity and section.
#pragma once

#include <cstdint>

#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/Graphics/GRTrailSystem.h"

class GO3dObj;
class GRCamera;
class RZMotionTrail;

// Main thread (the manager's update, animation sub-steps, the render pass read-only). What
// reads the definition or the arrays sized after it runs under the definitions' lock
// (RZMotionTrail::DefinitionsLock: the manager's update, setters and super-samples, the
// render pass); GetSampleFreqForSS and IsPausedByDistance take it themselves.
class GRMotionTrailBC : public GRClippableObj, public GRTrailSystem {
public:
    // Flags of the settings record.
    enum : uint32_t {
        kFlag_Enabled = 0x1,
        kFlag_FollowAnim = 0x2,
        kFlag_Copy = 0x4,
        kFlag_NewHeadPos = 0x8,
    };

    GRMotionTrailBC();
    // Lowers the source's copy count, unregisters from clipping, frees the arrays and
    // releases the definition.
    ~GRMotionTrailBC();

    // Resolves the definition handle (taking a reference) and sizes the arrays; nothing for a
    // copy or a handle of -1.
    void InitFromRez();
    // Ring and positions for `capacity` frames (reset: freed and rebuilt, clock restarted).
    void AllocArrays(unsigned capacity, bool reset);
    // The same after the definition loaded again (on a loading thread): the owner's matrix is
    // taken at the trail's next update on the main thread.
    void ResizeForDefinition(unsigned capacity, bool reset);
    void Enable();
    void Disable();
    void SetPause(bool pause);
    void AddGLPosition(const BUVector3& position);
    float GetSampleFreqForSS() const;
    bool IsPausedByDistance() const;
    // Distance fade through a render game camera and the length fade.
    float GetOpacity(const RZMotionTrail* definition, const GRCamera* camera, float distance) const;
    // The colour section (0 to 2) of an age fraction and the factor within it.
    void GetColorFactorAndSection(float age, float& factor, unsigned& section) const;

    // The driver: PreUpdate decides whether the trail samples this frame (and may change the
    // step); Update samples; UpdateGLTrail drives a game-made trail.
    bool PreUpdate(float& step);
    void Update(float step, GRMotionTrailUpdateParams* params);
    void UpdateGLTrail(float step);
    void SuperSample(float frameStep, unsigned subStepIndex, float subStepTime);

    bool IsEnabled() const { return (mSettings.uiFlags & kFlag_Enabled) != 0; }
    bool IsCopy() const { return (mSettings.uiFlags & kFlag_Copy) != 0; }
    GRMotionTrailBC* GetSource() const { return mpSource; }
    // The trail whose frames are drawn: the source for a copy (null for a detached copy).
    const GRMotionTrailBC* GetDrawn() const { return IsCopy() ? mpSource : this; }
    RZMotionTrail* GetDefinition() const { return mpDefinition; }
    const GRTrailDef& GetDef() const { return mDef; }
    int GetCopyCount() const { return miCopyCount; }
    GO3dObj* GetOwner() const { return mpOwner; }
    float GetLength() const { return mfLength; }
    // The trail's clipping box (the unit box while it has no clipping entry).
    GRMotionTrailBox GetClipBox() const;

    // Set up by the manager.
    void SetOwner(GO3dObj* owner) { mpOwner = owner; }
    void SetSource(GRMotionTrailBC* source) { mpSource = source; }
    void AddCopy() { ++miCopyCount; }
    void RemoveCopy() { --miCopyCount; }
    // A trail whose level data named a bone the owner does not have: it never samples.
    void SetRefused() { mbRefused = true; }
    bool IsRefused() const { return mbRefused; }

    // The engine frame counter the trails stamp with (the engine's, or a value tests set).
    static uint32_t EngineFrame();
    static uint32_t suiTestFrame;
    static bool sbUseTestFrame;

protected:
    bool ResolveDefinition();
    // The definition's values and the ring and positions for `capacity` frames.
    void ResizeArrays(unsigned capacity, bool reset);
    // The owner's matrix as the stored one after ResizeForDefinition (main thread).
    void TakePendingOwnerWorld();
    void OwnerMatrices(GRMotionTrailUpdateParams& p) const;
    bool OwnerActive() const;
    bool OwnerAnimUpdatedThisFrame();
    void PublishBox(const GRMotionTrailBox& box);

    GO3dObj* mpOwner = nullptr;
    RZMotionTrail* mpDefinition = nullptr;
    GRTrailDef mDef;
    GRMotionTrailBC* mpSource = nullptr;
    int miCopyCount = 0;
    BUVector3 mvHeadPos{0.0f, 0.0f, 0.0f};
    bool mbRefused = false;
    bool mbOwnerWorldPending = false;
    uint32_t muiAnimCountSeen = 0;
    uint32_t muiAnimFrameSeen = 0xFFFFFFFFu;
};
