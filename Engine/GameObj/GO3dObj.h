// GO3dObj: the game object (type 258) that shows a model: it joins a geometry resource and,
// for articulated models, a hierarchy resource to per-object data (bone frames, skinning
// matrices, morph weights, per-material slots), or shares another 3D object's data as its
// instance. Children can hang on its bones.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "BaseUtils/Math/BUSphere.h"
#include "Engine/GameObj/GO3dObjFrame.h"
#include "Engine/GameObj/GO3dObjSourceInfo.h"
#include "Engine/GameObj/GOGameObj.h"
#include "Engine/Hud/HUDHandles.h"
#include "Engine/Graphics/GRClippableObj.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Graphics/GRMaterial.h"
#include "Engine/UpdateFrequencyParams.h"

class ANAnimationHandler;
class GRCamera;
class GRMotionTrail;
struct GRMotionTrailLoadInfo;
class GROctree;
struct GRProjShadowCache;
class GR3dObjShadowCasterInfos;
struct GetObjParams;
struct RZGeomLOD;
struct RZGeomPrimitive;

// The text a text material shows.
struct GO3dObjText {
    static constexpr uint32_t kCapacity = 128;
    static constexpr uint32_t kAlternateColours = 4;
    GO3dObjText() = default;
    GO3dObjText(const GO3dObjText&) = delete;
    GO3dObjText& operator=(const GO3dObjText&) = delete;
    ~GO3dObjText() {
        if (pStyle) pStyle->Release();
    }
    uint32_t uiLength = 0;  // characters, without the terminating 0
    wchar_t awText[kCapacity] = {};
    RZResource* pStyle = nullptr;  // text style, one reference held
    ResourceHandle hStyle = kInvalidResourceHandle;
    uint8_t aaucAlternateColours[kAlternateColours][4] = {};  // red, green, blue, alpha
};

// A soft-body particle as the soft-body mesh hands it for skinning: position and pin weight (0:
// moved by the bones), up to four bones with weights in 255ths (a zero weight ends the list).
struct SBMeshDynamicParticle {
    float afPosition[3];
    float fWeight;
    uint8_t aucBones[4];
    uint8_t aucWeights[4];
};

// Draw paths of Render.
enum GO3dObjRenderPaths_e : uint32_t {
    kRenderPath_Normal = 0,
    kRenderPath_HaloCasters = 1,
    kRenderPath_HaloHiders = 2,
    kRenderPath_ShadowCasters = 3,
};

// Render flags of the renderer's passes.
enum : uint32_t {
    kRenderFlag_Children = 0x1,
    kRenderFlag_ShadowCasters = 0x4,
    kRenderFlag_Opaque = 0x8,
    kRenderFlag_Transparent = 0x20,
    kRenderFlag_Emitters = 0x40,
    kRenderFlag_InstancesOnly = 0x40000,
};

// What Render fills once and hands to RenderPrim for each primitive.
struct GO3DObjRenderPrimRunTimeParams {
    const RZGeomPrimitive* pPrimitive = nullptr;
    RZGeometry* pGeometry = nullptr;
    const RZGeomLOD* pLOD = nullptr;
    GRCamera* pCamera = nullptr;
    uint32_t uiRenderFlags = 0;
    uint32_t uiLOD = 0;
    uint32_t uiPrimitiveIndex = 0;
    const uint8_t* pMaterialColour = nullptr;
    float fAlpha = 1.0f;
    const BUMatrix* pFaceCamMatrix = nullptr;
    const void* pLightSelection = nullptr;
    uint8_t ucSpecialPass = 0;
    uint8_t ucPassMode = 0;
    uint32_t uiDrawMode = 0;
    uint32_t uiColour = 0;
};

// Per-object block sizes: the documented 32-bit layout (pointer slots of 4 bytes) and the host
// layout actually allocated (pointer slots of the host's size).
struct GO3dObjBlockSizes {
    uint32_t uiGeometry32;
    uint32_t uiGeometryHost;
    uint32_t uiHierarchy32;
    uint32_t uiHierarchyHost;
};

class GO3dObj;

// The shadow volume of a 3D object as the clipping manager's shadow box list sees it.
class GO3dObjShadow : public GRClippableObj {
public:
    GO3dObj* mpOwner = nullptr;
    bool mbRegistered = false;
    // Registers with the shadow box list or leaves it (nothing when unchanged).
    void Register(bool on);
    // The box of the owner's shadow into the clip entry (the box list's updater).
    void UpdateClippingBoundingVolume();
};

class GO3dObj : public GOGameObj, public GRClippableObj {
    BU_POOLED_CLASS(GO3dObj, 16)

public:
    static constexpr uint32_t kMaxTrails = 32;
    // A pointer of this value given to AllocateGeometryHierarchy keeps the current resource.
    static RZGeometry* const kKeepGeometry;
    static RZHierarchy* const kKeepHierarchy;

    // 3D flags.
    enum : uint32_t {
        k3dFlag_BonesChanged = 0x1,
        k3dFlag_AccurateSphere = 0x2,
        k3dFlag_Instance = 0x4,
        k3dFlag_InstanceSource = 0x8,
        k3dFlag_SignedMaterial = 0x10,
        k3dFlag_OnlyWhenVisible = 0x20,
        k3dFlag_MaterialColour = 0x40,
        k3dFlag_RenderFirst = 0x400,
        k3dFlag_Chunk4 = 0x800,
        k3dFlag_Chunk800 = 0x1000,
        k3dFlag_Dome = 0x4000,
        k3dFlag_FaceCamera = 0x10000,
        k3dFlag_Updated = 0x2000,
        k3dFlag_ThroughOther = 0x100000,
        k3dFlag_MaterialAnimEveryFrame = 0x200000,
        k3dFlag_Cleared400000 = 0x400000,
        k3dFlag_Chunk400 = 0x800000,
        k3dFlag_SecondFade = 0x1000000,
        k3dFlag_StaticHierarchy = 0x4000000,
        k3dFlag_SceneDeletion = 0x10000000,
        k3dFlag_LightShadowCaster = 0x2000000,  // registered with the light-shadows manager
        k3dFlag_ShadowReceiver = 0x8000000,     // registered as a receiver of object shadows
        k3dFlag_NoOwnShadow = 0x80000000,       // casts no shadow of its own this frame
        k3dFlag_ShadowGrouped = 0xC0000000,
        k3dFlag_ShadowForbidden = 0x126000,     // any of these: never a shadow
        k3dFlag_CopyMask = 0xA15F62,
    };

    // Makes the class pool's first chunk (512 objects, then chunks of 16). Once. Main thread.
    static void StaticInit();

    explicit GO3dObj(uint32_t identifier);
    // Releases the instance source's count (unless deleted with the whole scene) or frees the
    // own data and its resource references.
    ~GO3dObj() override;

    // A new 3D object copying this one for the package: an instance of it (instance true) or
    // an object with its own data from the same resources. Null when no object can be made or
    // the package index is 4,096 or more. Main or loading thread.
    GOGameObj* Copy(void* logicCopyContext, bool instance, unsigned package, GOGameObj* target) override;
    // The base answer, and an object with its own data may not go while instances use it.
    bool CanBeDeleted() const override;
    void Register() override;
    void Unregister() override;

    // Builds (or rebuilds) the per-object data from the resources: kKeepGeometry /
    // kKeepHierarchy keep the current one, null removes it. Children hung on bones move to the
    // bone of the same index in the new hierarchy. False (and the object without data) when a
    // block cannot be allocated. Does nothing on an instance. Loading or main thread.
    bool AllocateGeometryHierarchy(RZGeometry* geometry, RZHierarchy* hierarchy);
    // Free the per-object data of one resource and release it (nothing without own data).
    void GeometryFree();
    void HierarchyFree();
    // The sizes of the blocks AllocateGeometryHierarchy makes for these resources.
    static GO3dObjBlockSizes BlockSizes(const RZGeometry* geometry, const RZHierarchy* hierarchy);

    // Makes this object an instance of source (an instance of an instance becomes an instance
    // of that instance's source). False when source is null, this object or has no data.
    bool InstanciateFrom(GO3dObj* source);
    // Gives an instance its own data again from its source's resources.
    void Uninstanciate();
    void SetAsInstanceSource() { mui3dFlags |= k3dFlag_InstanceSource; }

    // The first primitive of LOD 0 (all groups) with soft-body data drawn with the material,
    // whose first flags word has 0x40000; -1 when none (an instance has none). vertexCount
    // receives its vertex count.
    int32_t FindPrimInfoFromMaterialID(unsigned materialIndex, unsigned& vertexCount);
    // Soft-body meshes need a platform mesh object this platform does not supply: always -1.
    int32_t CreateDynamicMesh(unsigned materialIndex, unsigned param);

    // Hangs child on a bone: nothing unless the run-time data has a hierarchy with that bone.
    void AddChild(GOGameObj* child, unsigned boneIndex);
    using GOGameObj::AddChild;
    // The bone a child of this object hangs on (its frame's bone of the run-time data, or its
    // kept bone index), kNoBone when it hangs on none or is not a child.
    unsigned GetChildBone(GOGameObj* child) const;
    // Bone i of the run-time data in world space (false, out unchanged, when there is none).
    bool GetBoneWorldMat(unsigned boneIndex, BUMatrix& out) const;
    bool GetBoneLocalMat(unsigned boneIndex, BUMatrix& out) const;

    // The record operations on per-object data use: the own data, an empty record for an
    // instance, or null before the first allocation.
    GO3dObjSourceInfo* GetSourceInfo();
    // The record used for drawing and animation (the source's for an instance).
    GO3dObjSourceInfo* GetRunTimeSourceInfo() const { return mpRunTimeSourceInfo; }
    GO3dObjSourceInfo* GetOwnSourceInfo() const { return mpOwnSourceInfo; }
    RZGeometry* GetGeometry() const { return mpRunTimeSourceInfo ? mpRunTimeSourceInfo->pGeometry : nullptr; }
    RZHierarchy* GetHierarchy() const { return mpRunTimeSourceInfo ? mpRunTimeSourceInfo->pHierarchy : nullptr; }
    GO3dObj* GetInstanceSource() const { return mpInstanceSource; }

    // Stores the curves of the animation's update frequency in the run-time record, normalised.
    void AnimSetUpdateFrequencyParams(const UpdateFrequencyParams& params);
    // Replaces the shadow parameters of the own record (the previous texture reference is
    // released; the new one is taken over).
    void SetShadowSourceParams(const GOShadowSourceParams& params);
    // The object's slot in the motion trail manager (-1: none).
    int32_t GetMotionTrailSlot() const { return miTrailSlot; }

    uint32_t Get3dFlags() const { return mui3dFlags; }
    void Add3dFlags(uint32_t bits) { mui3dFlags |= bits; }
    void Remove3dFlags(uint32_t bits) { mui3dFlags &= ~bits; }
    uint32_t GetLightMask() const { return muiLightMask; }
    void SetLightMask(uint32_t mask) { muiLightMask = mask; }
    // Clip distances: clip, fade start, second fade start and end.
    void SetClipDistances(float clip, float fade, float secondStart, float secondEnd);
    float GetClipDistance() const { return mfClipDistance; }
    float GetFadeDistance() const { return mfFadeDistance; }
    float GetSecondFadeStart() const { return mfSecondFadeStart; }
    float GetSecondFadeEnd() const { return mfSecondFadeEnd; }
    // Halo colour and flags (four bytes as stored) and intensity.
    void SetHaloParams(const uint8_t rgbf[4], float intensity);
    const uint8_t* GetHaloParams() const { return maucHalo; }
    float GetHaloIntensity() const { return mfHaloIntensity; }
    // Levels of detail: the LOD for a camera distance (-1 when not drawn: inactive, out of
    // range or without geometry), per-LOD distance overrides (< 0: the geometry's), transitions.
    int32_t GetLOD(float distance) const;
    void SetLODDistanceOverride(unsigned lod, float distance);
    void ResetTransition(unsigned slot);
    // Resets the transitions of every live 3D object in a slot (the camera manager's hook).
    static void ResetAllTransitions(unsigned slot);
    const LODTransitionInfo& GetTransition(unsigned slot) const { return maTransitions[slot & 1]; }
    uint8_t GetTransitionMask() const { return mucTransitionMask; }
    // Starts a cross-fade to a LOD in a slot (a renderer that cross-fades LODs calls it).
    void StartTransition(unsigned slot, uint8_t targetLOD);

    // Per-frame update from the manager's 3D pass: thinning of the animation by distance,
    // visibility and load factor, material animations, LOD transitions.
    void Update(float dt);
    void UpdateObj(float dt);
    void UpdateAnims(float dt);
    void UpdateInstance();
    void UpdateStatic();
    void ComputeScreenspaceUVTransform();
    // The object's animation: without one, UpdateAnims does nothing. An object with an animation
    // handler is posed by it, once per sub-step; without one the step callback is called instead.
    using AnimStepFn = void (*)(GO3dObj* obj, float step, unsigned index, unsigned count);
    void SetAnimated(bool on) { mbAnimated = on; }
    void SetAnimHandler(ANAnimationHandler* handler) { mpAnimHandler = handler; }
    // Gives the object a handler it owns from now on (deleted with the object).
    void AdoptAnimHandler(ANAnimationHandler* handler);
    ANAnimationHandler* GetAnimHandler() const { return mpAnimHandler; }
    void SetAnimSpeed(float speed) { mfAnimSpeed = speed; }
    static AnimStepFn spfnAnimStep;
    // The object counts as driven by a cutscene: its time step replaces dt.
    void SetCutsceneDeltaT(const float* deltaT) { mpfCutsceneDeltaT = deltaT; }
    uint32_t GetAnimUpdateCount() const { return muiAnimUpdates; }
    float GetLastAnimTime() const { return mfLastAnimTime; }
    uint32_t GetLastSubStepCount() const { return muiLastSubSteps; }
    // The clipping manager's record: visibility bits and camera distance. Registered objects
    // read their clip entry; SetClipState stands in for one where no clipping manager runs.
    void SetClipState(uint32_t visibility, float distance, bool registered);
    bool HasClipRecord() const { return mbClipRegistered || GetClipEntry(); }
    float GetClipCamDistance() const { return GetClipEntry() ? GetClipEntry()->afDistances[1] : mfClipCamDistance; }
    // The visible camera distance of the clip entry (FLT_MAX while the object has none).
    float GetVisibleCamDistance() const { return GetClipEntry() ? GetClipEntry()->afDistances[0] : 3.40282347e+38f; }
    // Whether a cutscene drives the object now.
    bool IsDrivenByCutscene() const { return mpfCutsceneDeltaT != nullptr; }
    uint32_t GetClipVisibility() const { return GetClipEntry() ? GetClipEntry()->uiVisibility : muiClipVisibility; }
    // The clip entry's sphere (the clipping manager's sphere list updater).
    void UpdateClippingBoundingVolume();
    void SetOpacity(float opacity) { mfOpacity = opacity; }
    void SetMaterialColour(const uint8_t rgba[4]);
    bool IsVisibleForUpdate() const;
    void SetScreenspaceUVTransform(const BUMatrix& m);
    const float* GetScreenspaceValues() const { return mpScreenspace ? mpScreenspace + 16 : nullptr; }

    // Drawing: one LOD (15: the last) for one camera and pass.
    void Render(unsigned lod, GRCamera* camera, float alpha, unsigned renderFlags, GO3dObjRenderPaths_e path);
    void RenderPrim(GO3DObjRenderPrimRunTimeParams& params);
    void UpdateFaceCamMtx(GRCamera* camera, unsigned lod);
    void SetupSourceSkinMatrices();
    void SetupSourceMorph(unsigned lod);
    void SetupMorphBuffers(RZGeometry* geometry, RZHierarchy* hierarchy);
    const BUMatrix& GetFaceCamMatrix(unsigned lod) const { return maFaceCam[lod & 3]; }
    uint32_t GetSkinStampCount() const { return muiSkinComputations; }
    uint32_t GetMorphStampCount() const { return muiMorphComputations; }
    uint32_t GetFaceCamStampCount() const { return muiFaceCamComputations; }
    // Sub-mesh draws handed to the mesh renderer since the object was made.
    uint32_t GetSubMeshDrawCount() const { return muiSubMeshDraws; }
    // The morph vertex buffer of a LOD for this frame (null when none).
    const uint8_t* GetMorphVertices(unsigned lod) const;
    void ComputeBSphere(BUSphere& out) const;
    // Skins soft-body particles with the bones, then transforms them by matrix. With pinned, the
    // particles whose weight is not 0 keep their output. Without a hierarchy the outputs are 0.
    void SkinDynamicParticles(BUVector3* out, unsigned count, const SBMeshDynamicParticle* particles,
                              const BUMatrix& matrix, bool pinned) const;

    // Bones.
    void BoneSetLocalPos(unsigned i, const BUVector3* yAxis, const BUVector3* zAxis, const BUVector3* position);
    void BoneSetWorldPos(unsigned i, const BUVector3* yAxis, const BUVector3* zAxis, const BUVector3* position,
                         bool flag);
    // Recomputes the model-space frames of the bones from bone start on and moves the children.
    void UpdateHierarchy(unsigned startBone, bool edited);
    void UpdateChilds();
    // Puts every bone back in its bind pose; clearModified also clears the edited-bones flag.
    void ResetHierarchy(bool clearModified);
    int32_t FindConstraintGroupIDFromCRC(unsigned crc) const;
    void MorphsReset();
    bool SetMorphWeight(unsigned target, float weight);
    void GetBoundingSphere(BUVector3* centre, float* radius) const;
    void BSphereActivate(bool on);
    // A hierarchy update for edited bones asks for an accurate sphere until the next switch.
    bool HasTemporaryAccurateSphere() const { return mbTempAccurateSphere; }

    // Materials and texts. Out-of-range indices, instances and objects without data answer null
    // and change nothing.
    MaterialInfo* GetMaterialInfo(unsigned m);
    bool SetFormatedText(unsigned m, const wchar_t* text);
    // Formats the localised string (its first sub-string) with args into the material's text.
    bool SetText(unsigned m, StringHandle string, va_list args);
    // Copies at most capacity - 1 characters and a terminating 0; false (out untouched) when
    // there is no text or capacity is 0.
    bool GetText(unsigned m, wchar_t* out, unsigned capacity);
    // Material animations of the own materials (instances and objects without geometry do
    // nothing; getters answer 0). Play makes the material's player on first use.
    void MaterialAnimPlay(unsigned m, MaterialAnimHandle handle, GRMaterialAnimation* animation, unsigned flags,
                          GameObjHandle target, GetObjParams* params);
    // The animation named by the handle: entry (handle & 0xFFFF) of material (handle >> 16).
    void MaterialAnimPlay(unsigned m, MaterialAnimHandle handle, unsigned flags, GameObjHandle target,
                          GetObjParams* params);
    void MaterialAnimStop(unsigned m);
    void MaterialAnimPause(unsigned m, bool pause);
    float MaterialAnimGetTime(unsigned m);
    void MaterialAnimSetTime(unsigned m, float t);
    float MaterialAnimGetDuration(unsigned m);
    void MaterialAnimSetSpeedScale(unsigned m, float s);
    float MaterialAnimGetSpeedScale(unsigned m) const;
    // Starts, for each material, the first of its animations that plays by itself.
    void MaterialAnimAutoPlay();
    // The streamed data (textures) of material m of the run-time geometry: requested at high
    // priority, released, or asked whether all of it is in (false for an index out of range).
    void MaterialLoadDiscardableData(unsigned m, bool queued);
    void MaterialUnloadDiscardableData(unsigned m);
    bool MaterialIsDiscardableDataLoaded(unsigned m) const;
    void Set3dObjFlagsRecursive(unsigned bits);
    void Remove3dObjFlagsRecursive(unsigned bits);

    // Motion trails, held by the trail manager in the object's slot. A new set replaces the
    // object's trails: copies of from's when given, else of the instance source's for an
    // instance, else trails made from the records. An object gets a slot only when there is
    // something to hold, and none without the manager.
    void AddMotionTrails(uint32_t count, const GRMotionTrailLoadInfo* infos, GO3dObj* from);
    GRMotionTrail* GetMotionTrail(unsigned i) const;
    uint32_t GetMotionTrailCount() const;
    float GetMotionTrailTimeScale() const;
    void SetMotionTrailTimeScale(float scale);
    // Index 0xFFFFFFFF: every trail of the object.
    void SetTrailEnable(bool on, unsigned i);
    void SetTrailPause(bool on, unsigned i);
    void SetTrailFollowAnim(bool on, unsigned i);

    // Shadows.
    static constexpr uint32_t kShadowCaches = 5;
    // How the shadow volume gets the caster record of an object that has none (null: none is
    // made) and the record's light direction (false or null: straight down).
    using CreateCasterInfosFn = GR3dObjShadowCasterInfos* (*)(GO3dObj* obj);
    using CasterLightDirectionFn = bool (*)(const GR3dObjShadowCasterInfos* infos, BUVector3& direction);
    static CreateCasterInfosFn spfnCreateCasterInfos;
    static CasterLightDirectionFn spfnCasterLightDirection;
    GR3dObjShadowCasterInfos* GetShadowCasterInfos() const { return mpShadowCasterInfos; }
    void SetShadowCasterInfos(GR3dObjShadowCasterInfos* infos) { mpShadowCasterInfos = infos; }
    void UpdateShadowClipping();
    bool IsShadowRegistered() const { return mShadow.mbRegistered; }
    GO3dObjShadow& GetShadowClippable() { return mShadow; }
    bool ShadowShouldShow() const;
    ShadowLODInfo& GetShadowLODInfo(unsigned slot) { return maShadowLOD[slot & 1]; }
    // Advances the shadow fade of a shadow camera slot for this frame (the shadow manager's
    // per-camera step) and logs a fade in progress on "obj3d".
    void UpdateShadowLOD(unsigned slot);
    // Links obj at the end of this object's shadow group; false when obj is null, this object
    // or already in the chain.
    bool SetShadowGroupNext(GO3dObj* obj);
    GO3dObj* GetShadowGroupNext() const { return mpShadowGroupNext; }
    void ClearShadowGroupNext() { mpShadowGroupNext = nullptr; }
    void FlagChildrenAsShadowGrouped();
    void ComputeBSphereWithChildren(BUSphere& out) const;
    void ComputeShadowBSphere(BUSphere& out) const;
    // The shadow volume: the bounding sphere pushed along the light direction by half the far
    // distance.
    void ComputeShadowBBox(const BUVector3& lightDirection, BUVector3& centre, BUVector3& halfExtents) const;
    // What the shadow managers keep on the object (made by them on demand, freed with the
    // object): the projected shadow caches of up to five octrees and the caster record.
    GRProjShadowCache** GetShadowCaches() { return mapShadowCaches; }
    GR3dObjShadowCasterInfos*& ShadowCasterInfos() { return mpShadowCasterInfos; }

    uint16_t GetDomeIndex() const { return musDomeIndex; }
    void SetDomeIndex(uint16_t index) { musDomeIndex = index; }
    uint32_t GetRenderCameraMask() const { return GetRenderCamMask(); }
    // Slot with the clipping manager (-1 while not registered with it).
    int32_t GetClipSlot() const { return int32_t(GRClippableObj::GetClipSlot()); }
    float GetSoftBodyInterpolation() const { return mfSoftBodyInterpolation; }
    void SetSoftBodyInterpolation(float f) { mfSoftBodyInterpolation = f; }
    // The LOD the scene pass chose last and the engine frame it chose it in (a change is
    // logged on "obj3d").
    uint16_t GetCurrentLOD() const { return musCurrentLOD; }
    uint32_t GetCurrentLODFrame() const { return muiCurrentLODFrame; }
    void SetCurrentLOD(uint16_t lod);
    float GetOpacity() const { return mfOpacity; }
    const float* GetColorKeyIndices() const { return mpfColorKeys; }
    float* GetColorKeyIndices() { return mpfColorKeys; }
    const uint8_t* GetMaterialColour() const { return maucMaterialColour; }

private:
    void FreeMaterialInfos(GO3dObjSourceInfo& info);
    // Gives the shadow caches and the caster record back to the shadow managers.
    void FreeShadowData();
    // The player of own material m (null: none, or no own data).
    ANMaterialAnim* MaterialAnimOf(unsigned m) const;
    // Step of the frame update: the listed materials' players advance by t.
    void UpdateMaterialAnims(float t);
    void RegisterClipping();
    void UnregisterClipping();
    void RefreshCubeMapInstances();
    GO3dObj* DataOwner() { return mpInstanceSource && (mui3dFlags & k3dFlag_Instance) ? mpInstanceSource : this; }
    void ReleaseOwnData();
    // The instance list of a source: an instance links itself in while it shares the data.
    void LinkToSource(GO3dObj* source);
    void UnlinkFromSource();
    void MakeColorKeys();
    void FreeTrails();
    // Where the children hung on bones go while the bone frames are rebuilt.
    void DetachBoneChildren(BUFrame* oldFrames);
    void ReattachBoneChildren();

    uint32_t mui3dFlags;
    float mfOpacity;
    float mfSoftBodyInterpolation;
    float mfFadeDistance;
    float mfClipDistance;
    float mfSecondFadeStart;
    float mfSecondFadeEnd;
    GO3dObj* mpInstanceSource;
    GO3dObj* mpFirstInstance;  // instances sharing this object's data
    GO3dObj* mpNextInstance;   // next instance of the same source
    uint16_t musCubeMapCount;
    uint16_t musCurrentLOD;
    GO3dObjSourceInfo* mpOwnSourceInfo;
    GO3dObjSourceInfo* mpRunTimeSourceInfo;
    uint8_t maucHalo[4];
    float mfHaloIntensity;
    uint8_t maucMaterialColour[4];
    int32_t miTrailSlot;
    uint32_t muiLightMask;
    float* mpfColorKeys;  // 16 values, owned
    uint16_t musDomeIndex;

    // Per-frame state.
    LODTransitionInfo maTransitions[2];
    uint8_t mucTransitionMask = 0;
    bool mbAnimated = false;
    ANAnimationHandler* mpAnimHandler = nullptr;
    bool mbOwnsAnimHandler = false;
    bool mbClipRegistered = false;
    bool mbTempAccurateSphere = false;
    bool mbMorphBuffersSet = false;
    float mfAnimSpeed = 1.0f;
    const float* mpfCutsceneDeltaT = nullptr;
    uint32_t muiAnimUpdates = 0;
    float mfLastAnimTime = 0.0f;
    uint32_t muiLastSubSteps = 0;
    uint32_t muiClipVisibility = 0;
    float mfClipCamDistance = 3.40282347e+38f;
    float* mpScreenspace = nullptr;  // owned: matrix, then six values per screen
    uint32_t muiCubeMapInstanceCount = 0;
    void** mppCubeMapInstances = nullptr;  // owned
    uint16_t mausFaceCamStamp[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    BUMatrix maFaceCam[4];
    uint16_t musSkinStamp = 0xFFFF;
    uint32_t muiSkinComputations = 0;
    uint32_t muiMorphComputations = 0;
    uint32_t muiFaceCamComputations = 0;
    uint32_t muiSubMeshDraws = 0;
    uint32_t muiCurrentLODFrame = 0;
    ShadowLODInfo maShadowLOD[2];
    GO3dObj* mpShadowGroupNext = nullptr;
    GO3dObjShadow mShadow;
    GRProjShadowCache* mapShadowCaches[kShadowCaches] = {};
    GR3dObjShadowCasterInfos* mpShadowCasterInfos = nullptr;
};
