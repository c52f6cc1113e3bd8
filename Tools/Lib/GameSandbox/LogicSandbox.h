// The logic sandbox: runs game logic classes on real objects of generated packages, on the
// real logic, game-object and HUD managers of a headless engine with a manual clock, while
// every other facade table holds recording entries answered by overrides and a fake world.
// Everything the classes do is written to one trace:
//   F<frame> call GLAPIAudio.PlayCue <args>
//   F<frame> send|post q<n>|delayed <message> -> <target> <payload hex>
//   F<frame> recv <message> <payload hex> = <result>
//   F<frame> state <from> -> <to>
//   F<frame> [game] <line of the game channel>, F<frame> [trace] <line of the trace channel>
// One sandbox at a time (the engine is global). Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Tools/Lib/GameSandbox/GLAPIRecord.h"
#include "Tools/Lib/GameSandbox/SandboxWorld.h"

class BaseObject;

class GLLogicInstance;
namespace tools {
class PakWriter;
}

namespace sandbox {

// Where a spawned object lives.
struct SpawnOptions {
    uint32_t package = 2;      // package index (1 is the sandbox's main package: not allowed)
    uint32_t group = 0;        // group identifier; 0 keeps the engine's (the name CRC)
    uint32_t groupMask = 0;    // group mask bits added once loaded (0x20: hittable)
    std::string name;          // object name (found by its CRC; 0xHHHHHHHH: that CRC); empty: the class name
    bool active = true;        // the package is activated after loading
    // Resource chunks (strings, fonts, HUD windows) written into the object's package before its
    // objects, and their streamed data after the package's streamed start (empty: none).
    std::function<void(tools::PakWriter&)> resources;
    std::function<void(tools::PakWriter&)> streamed;
    uint32_t type = 257;       // object type; 262 places a zone (a 2 m square, 2 m high, at the origin)
    bool objectActive = true;  // the object is placed active (0x1 of its placement flags)
};

// A spawned object: its index in the sandbox.
struct Obj {
    uint32_t id = 0xFFFFFFFFu;
    bool Valid() const { return id != 0xFFFFFFFFu; }
};

// One recorded call.
struct Call {
    std::string table;   // "APIAudio"
    std::string entry;   // "PlayCue"
    std::string args;    // comma-separated text
    uint32_t frame = 0;
    std::vector<Value> values;
};

// An override: answers a call, or nothing to leave it to the world.
using Override = std::function<std::optional<Value>(const Call&)>;

class LogicSandbox {
public:
    // The generated packages go into a new directory below `tempDir` (empty: $TMPDIR, else
    // /tmp), removed again at the end.
    explicit LogicSandbox(const std::string& tempDir = {});
    ~LogicSandbox();
    LogicSandbox(const LogicSandbox&) = delete;
    LogicSandbox& operator=(const LogicSandbox&) = delete;

    // Places an object of a logic class with a parameter block holding `params` (none when
    // empty). Before the first Step (or Send, Post, Handle) objects are only noted and all load
    // together, one package per index; afterwards each spawn loads a package of its own at once
    // (at its index when that package is a free role package, else at an index from 900). An
    // invalid Obj for package 0, 1 (the sandbox's main package) or 4096 and above, when no
    // index is left, or when the package does not load.
    Obj Spawn(const std::string& className, const std::vector<uint8_t>& params = {},
              const SpawnOptions& options = {});
    // Places a partner object without logic, found by the CRC of its name.
    Obj SpawnHelper(const std::string& name, uint32_t package = 2);
    // The spawned object of that name (the latest one); invalid when none.
    Obj Find(const std::string& name) const;

    // Starts the engine and loads the objects noted so far (done by the first Step, Send, Post
    // or Handle). False when the engine or a package does not start.
    bool Start();
    bool Started() const { return mbStarted; }

    // Unloads the package of a spawned object with every object in it (their Obj become
    // invalid); its index may then be used again. False when the package does not go.
    bool Unload(Obj o);
    // Forgets the trace and the recorded calls so far (long runs such as the fuzz target).
    void ClearRecord();
    // Off: no trace lines, no recorded calls and the game's log channels off, while calls are
    // still answered (benchmarks measuring the classes without the sandbox's own bookkeeping).
    // On by default. Main thread.
    void SetTracing(bool on);
    bool Tracing() const { return mbTracing; }

    // The object's handle (-1 when it did not load).
    uint32_t Handle(Obj o);
    // fn(T&) on the logic object of `o` with its logic instance current, as the engine runs a
    // logic call (its own handle resolves); false, and fn not called, when `o` has no logic.
    template <class T, class F>
    bool WithLogic(Obj o, F&& fn) {
        BaseObject* logic = EnterLogic(o);
        if (logic == nullptr) return false;
        fn(*static_cast<T*>(logic));
        LeaveLogic();
        return true;
    }
    // The two halves of WithLogic: the logic object made current (null when there is none), and
    // the previous one restored after a non-null EnterLogic.
    BaseObject* EnterLogic(Obj o);
    void LeaveLogic();
    // Sends a message at once (traced as `recv` with the payload as the handler left it and the
    // answer, which is returned).
    int32_t Send(Obj o, uint32_t message, std::vector<uint8_t> payload = {});
    // The same, giving back in *payload what the handler wrote into it (queries).
    int32_t SendQuery(Obj o, uint32_t message, std::vector<uint8_t>* payload);
    // Posts a message on a queue (0, 1, 2; -1 automatic).
    void Post(Obj o, int32_t queue, uint32_t message, const std::vector<uint8_t>& payload = {});
    // Posts a message delayed by a number of frames.
    void PostDelayed(Obj o, uint32_t message, const std::vector<uint8_t>& payload, uint32_t frames);

    // Opens the next frame: the frame number the trace shows moves on and the world's messages
    // due are posted. Actions between BeginFrame and Step belong to that frame.
    void BeginFrame();
    // Runs one frame of dt seconds (opening it first unless BeginFrame did); the world's
    // GetDeltaTime answers from dt and the time scale. False when the engine asked to quit.
    bool Step(float dt = 1.0f / 30.0f);
    void SetTimeScale(float scale);
    uint32_t Frame() const { return muiFrame; }

    // Calls recorded for "APIAudio.SetSFXPitch" (or "GLAPIAudio.SetSFXPitch"); every call for "".
    std::vector<Call> Calls(const std::string& key) const;
    // Answers every call of an entry ("APIAudio.PlayCue") with `fn` (before the world).
    void Answer(const std::string& key, Override fn);
    // Answers every call of an entry with one value.
    void AnswerValue(const std::string& key, Value value);
    // False when no recorded table has that entry.
    static bool IsRecordedEntry(const std::string& key);

    FakeWorld& World() { return mWorld; }
    // The trace lines so far.
    const std::vector<std::string>& Trace() const;
    std::string TraceText() const;
    // Adds a line of the caller's own to the trace.
    void Note(const std::string& line);

    // Names of objects for the trace (spawned ones are known already).
    std::string TargetName(uint32_t handle) const;
    // The message's name for the trace ("0x%08X" when unknown).
    static std::string MessageName(uint32_t message);

    // Used by the recording entries and the engine hooks.
    sandbox::Answer Record(CallIn& call);
    void OnMessage(void* instance, uint32_t message, void* data, int32_t result);
    void OnState(GLLogicInstance* logic, uint32_t layer, uint32_t from, uint32_t to);
    void OnLogicCall(const char* kind, uint32_t target, uint32_t message, const void* data, uint32_t size);
    void OnLogLine(const char* channel, const char* line);

private:
    struct Impl;
    struct Spawned {
        std::string className;
        std::string name;
        std::vector<uint8_t> params;
        SpawnOptions options;
        uint32_t handle = 0xFFFFFFFFu;
        bool loaded = false;
    };
    bool LoadPackage(uint32_t index, const std::vector<size_t>& objects);
    void ResolveHandles();
    // The spawned object of the class under test when `logic` is its logic; else null.
    const Spawned* Watched(GLLogicInstance* logic) const;
    std::string Prefix() const;

    std::unique_ptr<Impl> mImpl;
    std::string mTempBase;
    FakeWorld mWorld;
    std::vector<Spawned> mObjects;
    std::vector<Call> mCalls;
    std::vector<std::pair<std::string, Override>> mOverrides;
    std::vector<uint32_t> mLoadedPackages;
    std::vector<uint32_t> mFreeLate;  // late package indices unloaded again
    uint32_t muiFrame = 0;
    uint32_t muiNextLate = 0;
    bool mbStarted = false;
    bool mbFailed = false;
    bool mbFrameOpen = false;
    bool mbTracing = true;
};

// Gives the object's package the game HUD's strings, font and windows (the transition screen's
// and the button help bar's), for the HUD classes that find their windows by CRC; `labels`
// replace label strings by CRC.
void AddGameHudResources(SpawnOptions& options,
                         const std::vector<std::pair<uint32_t, std::u16string>>& labels = {});

// Payload bytes as contiguous lowercase hex, "-" when empty.
std::string PayloadHex(const void* data, uint32_t size);

}  // namespace sandbox
