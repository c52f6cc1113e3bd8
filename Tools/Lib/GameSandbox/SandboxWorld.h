// The logic sandbox's fake world: what the recorded facade tables answer when no override
// does. Packages with their states, dependencies, paused masks and load latency; the frame
// time and time scale; a string table; logic input values and the applied input mask; handles
// of sounds, cameras, physics and movies (with fake movies of a length in frames); an
// in-memory save service whose results arrive as messages on the next frame, with faults to
// inject; lenses that keep their field of view, clips and aspect ratio; object velocities and
// boxes that sphere casts hit; cue resources of a length, whose plays tell their notify object
// 124 (started) on the next frame and 12 (ended) at their end, reason 0, or on the frame after a
// stop, reason 1; splines made at run time (APIBSpline.Create) are the engine's own spline
// objects, read and edited through the real spline entries. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Engine/GameLogic/GLAPILight.h"
#include "Engine/GameLogic/GLParamBlock.h"
#include "Engine/GameObj/GOCamera.h"
#include "Tools/Lib/GameSandbox/GLAPIRecord.h"

namespace sandbox {

struct FakePackage {
    bool bLoaded = false;
    bool bActive = false;
    bool bUnloading = false;
    bool bLoading = false;
    uint32_t uiReadyFrame = 0;           // loading: the frame the load completes
    std::vector<uint16_t> dependencies;  // parents, as the package list gives them
    uint32_t uiPausedMask = 0;
    uint32_t uiLatency = 0;              // frames a load takes
};

// Faults of the in-memory save service.
enum class SaveFault : uint8_t {
    None,
    Full,          // saves fail with device state 6
    Unusable,      // every operation fails with device state 1
    Damaged,       // loads answer result 3
    ShortFile,     // loads find a file of 4 bytes: result 3
    WrongVersion,  // loads succeed with the first word of the data changed
};

// A message the world sends to an object at the start of a frame.
struct WorldMessage {
    uint32_t uiFrame = 0;
    uint32_t uiMovie = 0;  // movie handle + 1 for the movie service's messages
    uint32_t hTarget = 0;
    uint32_t uiMessage = 0;
    std::vector<uint8_t> payload;
};

class FakeWorld {
public:
    FakeWorld();

    // Answers a recorded call from the world; false when the world has no answer for it.
    bool Answer(const CallIn& call, sandbox::Answer* out);
    // Starts a frame: loads that complete, input values of the previous frame, and the
    // messages due (moved to *due).
    void BeginFrame(uint32_t frame, std::vector<WorldMessage>* due);

    FakePackage& Package(uint32_t index) { return mPackages[index]; }
    const std::map<uint32_t, FakePackage>& Packages() const { return mPackages; }
    void SetString(uint32_t handle, const std::u16string& text) { mStrings[handle] = text; }
    void SetInput(uint32_t input, float value) { mInputs[input] = value; }
    float Input(uint32_t input) const;
    void SetInputMask(uint32_t mask) { muiInputMask = mask; }
    uint32_t InputMask() const { return muiInputMask; }
    // An object's linear velocity as GetLinearVelocity answers it.
    void SetVelocity(uint32_t handle, float vx, float vy, float vz) { mVelocities[handle] = {vx, vy, vz}; }
    // A box of the world that sphere casts (RayIntersect) hit (with ray flag 0x200 the hit point
    // is on the box's face).
    void AddWall(const float min[3], const float max[3]);
    void SetFrameTime(float dt) { mfDt = dt; }
    float FrameTime() const { return mfDt; }
    void SetTimeScale(float scale) { mfTimeScale = scale; }
    float TimeScale() const { return mfTimeScale; }
    uint32_t Frame() const { return muiFrame; }
    // A movie file the fake player knows, with its length in frames (30 per second).
    void SetMovie(const std::string& name, uint32_t frames) { mMovies[name] = frames; }
    // A cutscene resource found by the CRC of its name (type 11): `seconds` long, animating
    // `objects` objects (116 per object at play; 130 two frames after a prepare, 22 and 143 at
    // the end, a skip or a stop).
    void SetCutscene(const std::string& name, float seconds, uint32_t objects);
    // A cue resource found by the CRC of its name (type 12), playing for `seconds`; its resource
    // handle.
    uint32_t SetCue(const std::string& name, float seconds);
    // A binary data resource (type 6) found by its name CRC, holding `bytes`; its handle.
    uint32_t SetBinary(uint32_t crc, const std::vector<uint8_t>& bytes);
    // The audio handle's cue is playing (started, not ended nor stopped).
    bool IsPlaying(uint32_t audio) const;
    void SetSaveFault(SaveFault fault) { meSaveFault = fault; }
    // The save files ("data:" archive), by name.
    std::map<std::string, std::vector<uint8_t>>& SaveFiles() { return mFiles; }
    // The HOME menu's permission as AllowHomeMenu last set it (allowed at start).
    bool HomeMenuAllowed() const { return mbHomeMenuAllowed; }
    // A light as the fake light service keeps it, by object handle: its description (intensity
    // 1 at first) and its shadow-map casting record, read and written by the light entries.
    LightInfo& Light(uint32_t handle) { return Known(handle).info; }
    ShadowMapCast& LightCast(uint32_t handle) { return Known(handle).cast; }
    // The records a light starts with when the service first hears of it.
    void SetNewLight(const LightInfo& info, const ShadowMapCast& cast) { mNewLight = {info, cast}; }
    // When off, the world answers nothing (every recorded entry gives its `none`).
    void SetEnabled(bool on) { mbEnabled = on; }
    // A skeleton the 3D object entries answer from for every object (the bones found by name
    // CRC, read and written in world space; a bone written carries its children along). Bones
    // parents first, each placed by its parent's frame: the model stands at the world's origin
    // facing +Z. (SandboxSkeleton.cpp)
    struct SkeletonBone {
        uint32_t crc = 0;
        int32_t parent = -1;
        float offset[3] = {0.0f, 0.0f, 0.0f};
    };
    void SetSkeleton(const std::vector<SkeletonBone>& bones);
    // Turns bone `bone` by `angle` radians about its own x axis (a knee's or an elbow's bend).
    void BendBone(uint32_t bone, float angle);

private:
    struct Movie {
        bool bUsed = false;
        bool bPrepared = false;
        bool bPlaying = false;
        bool bPaused = false;
        uint32_t uiReadyFrame = 0;
        uint32_t uiStart = 0;
        uint32_t uiFrames = 0;
        uint32_t hOwner = 0xFFFFFFFFu;
    };
    // Posts a movie service message about movie h to its owner at `frame`.
    void PostMovieMessage(uint32_t h, uint32_t message, uint32_t frame);
    void DropMovieMessages(uint32_t h);
    bool AnswerEngine(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerInput(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerPackage(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    uint32_t LoadPackage(uint32_t index, uint32_t depth);
    bool AnswerString(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerMovie(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerSave(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerCamera(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerHandle(const std::string& table, const std::string& entry, sandbox::Answer* out);
    bool AnswerLens(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerLight(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerPhysic(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    // A ray against one object (RayIntersectVsGameObject): a ball about the object's position.
    bool AnswerObjectRay(const CallIn& call, sandbox::Answer* out);
    static constexpr float kObjectRayRadius = 0.5f;
    bool AnswerBones(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    void PlaceBones();
    struct PosedBone {
        SkeletonBone def;
        float local[4][3];  // rows: side, up, at, offset (in the parent's frame)
        float world[4][3];
    };
    std::vector<PosedBone> mBones;
    bool AnswerSpline(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerCueResource(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerBinaryResource(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerAudio(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerCutscene(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    bool AnswerCutsceneResource(const std::string& entry, const CallIn& call, sandbox::Answer* out);
    void PostCutsceneMessage(uint32_t instance, uint32_t message, uint32_t frame);
    void DropCutsceneMessages(uint32_t instance);
    void EndCutscene(uint32_t instance, uint32_t frame);
    struct FakeCutscene {
        uint32_t uiCRC = 0;
        float fSeconds = 0.0f;
        uint32_t uiObjects = 0;
    };
    struct CutsceneInstance {
        uint32_t uiResource = 0;  // index into mCutscenes
        uint32_t hOwner = 0xFFFFFFFFu;
        uint32_t uiReadyFrame = 0;
        uint32_t uiStart = 0;
        bool bPlaying = false;
        bool bEnded = false;
    };
    std::vector<FakeCutscene> mCutscenes;
    std::vector<CutsceneInstance> mCutsceneInstances;
    uint32_t StartCue(uint32_t cue, uint32_t owner, uint32_t notify, uint32_t audio = 0);
    void PostCueMessage(uint32_t audio, uint32_t message, uint32_t frame, uint8_t reason);
    void DropCueMessages(uint32_t audio, uint32_t message);
    void PostSaveResult(uint32_t message, uint8_t result, uint8_t device);

    bool mbEnabled = true;
    bool mbHomeMenuAllowed = true;
    uint32_t muiFrame = 0;
    float mfDt = 1.0f / 30.0f;
    float mfTimeScale = 1.0f;
    std::map<uint32_t, FakePackage> mPackages;
    std::map<uint32_t, std::u16string> mStrings;
    std::map<uint32_t, float> mInputs;
    std::map<uint32_t, float> mPrevious;
    uint32_t muiInputMask = 0xFFFFFFFFu;
    std::map<std::string, uint32_t> mHandles;  // next handle per table
    std::map<std::string, uint32_t> mMovies;
    // A lens as the fake camera service keeps it: 55 degrees, clips 0.1 and 100, 400 by 240.
    struct Lens {
        float afValues[4] = {0.9599311f, 0.1f, 100.0f, 400.0f / 240.0f};
    };
    std::map<uint32_t, Lens> mLenses;
    struct FakeLight {
        LightInfo info;
        ShadowMapCast cast;
    };
    std::map<uint32_t, FakeLight> mLights;
    FakeLight mNewLight;
    FakeLight& Known(uint32_t handle) { return mLights.try_emplace(handle, mNewLight).first->second; }
    struct Vec {
        float x, y, z;
    };
    std::map<uint32_t, Vec> mVelocities;
    struct Wall {
        float min[3], max[3];
    };
    std::vector<Wall> mWalls;
    std::vector<uint32_t> mSplines;  // handles of the splines Create made
    Movie mMoviePlayers[8];
    SaveFault meSaveFault = SaveFault::None;
    std::map<std::string, std::vector<uint8_t>> mFiles;
    uint32_t mhSaveTarget = 0xFFFFFFFFu;
    bool mbSavePending = false;
    uint8_t mucLastResult = 0;
    uint8_t mucDeviceState = 0;
    std::vector<uint8_t> mLoaded;
    std::vector<std::vector<uint8_t>> mAllocated;
    std::vector<WorldMessage> mPending;
    struct FakeCue {
        uint32_t uiCRC;
        float fSeconds;
    };
    std::vector<FakeCue> mCues;  // resource handle kCueHandleBase + index
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mBinaries;  // kBinaryHandleBase + index
    // The same bytes behind their size word, as a parameter block (type 21) answers them.
    std::vector<std::unique_ptr<GLParamBlock>> mBinaryBlocks;
    struct PlayingCue {
        uint32_t hCue = 0;
        uint32_t hOwner = 0;
        uint32_t hNotify = 0;
        uint32_t uiStart = 0;       // the frame it started
        uint32_t uiFrames = 0;      // its length in frames
        uint32_t uiPausedAt = 0;    // the frame a pause began
        uint32_t uiPausedFrames = 0;
        bool bPaused = false;
        bool bDone = false;
    };
    std::map<uint32_t, PlayingCue> mPlaying;
    // Cues prepared and not played yet: handle -> (cue, owner, notify).
    std::map<uint32_t, PlayingCue> mPrepared;
    // Cameras by handle: the post-effect records set last (nothing before the first set).
    struct FakeCamera {
        std::optional<PostFx_Fog> fog;
        std::optional<PostFx_HDR> bloom;
        std::optional<PostFx_Halo> halo;
    };
    std::map<uint32_t, FakeCamera> mCameras;  // by audio handle
    uint32_t muiNextAudio = 0;
};

}  // namespace sandbox
