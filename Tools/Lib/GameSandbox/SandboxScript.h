// Scenario scripts and parameter files of the logic sandbox, shared by logicsandbox and the
// tests. A script holds one action per line ('#' starts a comment):
//   <frame> send|post0|post1|post2 <message name|0xHEX> [payload hex]
//   <frame> delayed <frames> <message name|0xHEX> [payload hex]
//   <frame> input <logic input> <value>
//   <frame> mask <bits>
//   <frame> gamemask <bits> <priority>   (an entry pushed on the game's input-mask stack, as a
//                                          level control's gameplay mask is)
//   <frame> flag busy|pause <kind> add|remove      (remove drops the latest entry of the kind)
//   <frame> package <index> loaded|active|unloaded
//   <frame> spawn <class|name> [package <index>] [group <id>] [gmask <bits>] [type <n>] [as <name>] [params <hex>]
//                 (a name 0xHHHHHHHH names the object by that CRC; type: the object type, 263
//                 an empty spline that answers through the recorded spline table)
//                 [u32@<offset> <value>] [f32@<offset> <value>]...
//                 (params: the class's parameter block after its size word; u32@/f32@: words at
//                 byte offsets of the block, its size word at 0, the bytes between 0)
//   <frame> sendto <name> <message name|0xHEX> [payload hex]   (to a spawned object by name)
//   <frame> postto <name> <message name|0xHEX> [payload hex]   (the same, delivered in the frame's pass)
//   <frame> pose <name> <x> <y> <z> [at <x> <y> <z>]   (places a spawned object, up +Y, looking
//                                                       at the point or along +Z)
//   <frame> pos <name> <x> <y> <z>        (the same without a point looked at)
//   <frame> kill <name>                   (the spawned object of that name is killed)
//   <frame> controlled <name> [spawned]   (the spawned object becomes universe 0's hero: the
//                                          controlled object listeners and distances use;
//                                          spawned: the hero is in play, spawn status 2, and
//                                          aimed at by its position, aim bone 255)
//   <frame> velocity <name> <vx> <vy> <vz>   (what GetLinearVelocity answers for the object)
//   <frame> wall <x0> <y0> <z0> <x1> <y1> <z1>   (a box that sphere casts hit)
//   <frame> pattern loader <name> <package> <kind> <class>[,<class>...] <event time>
//                                   (a pattern loader with one pattern: a role per class, one act
//                                    event per role at the time)
//   <frame> pattern enter <bank> <class> <band>   (a bank awaits orders in combat: the combat
//                                   manager's counts and band lists, the pattern manager told)
//   <frame> pattern update <seconds>   (kMsg_UpdatePatterns)
//   <frame> pattern unload <name>      (the loader's package goes with every object in it)
// A payload word @<name> stands for the handle of the spawned object of that name (4 bytes).
//   <frame> action [to <name>] <action name|0xHEX> [parameter words hex]
//                                   (kMsg_DoAction with the record {0, action, 0, words})
//   <frame> actionto <name> <action name|0xHEX> [parameter words hex]   (the same to a spawned
//                                   object by name)
//   <frame> answer <Table.Entry> [when <i> <v>] <value>...   (values answer the calls in turn,
//                                   the last one then stays; with "when", only the calls whose
//                                   argument i (from 0) is the integer v)
//   <frame> timescale <scale>
//   <frame> multivalue <index> <value>   (the logic's shared value of that index; 0 is the
//                                         difficulty)
//   <frame> pad [A|B|X|Y|R|L|SELECT|START|DX|DY|CX|CY|TX|TY|TOUCH[=value]]...
//                                   (one input update, message 11, with those pad values)
//   <frame> movie <file> <frames>                   (a movie the fake movie service knows)
//   <frame> cue <name> <seconds>                    (a cue resource the fake sound knows, its length)
//   <frame> fog <lens> <priority> <start> <end> <r> <g> <b> <a> <seconds>
//                                   (a fog request to the post-effect manager on a spawned lens,
//                                    blended in over the seconds)
//   <frame> clearfog <lens> <priority> fade|cut <seconds>   (its clear, faded out or at once)
//   <frame> surface <kind>|miss     (rays from now on hit a surface of that kind, or nothing)
//   <frame> navmesh <fixture>       (a navmeshwriter fixture loaded as a nav mesh of its own and
//                                   registered with the path finder, which reads it from now on)
//   <frame> path <x> <y> <z> <x> <y> <z> [radius <r>] [prio <p>] [cost <max>]
//                                   (a path request from the first point to the second, by a
//                                   probe agent of its own; one refused for nodes or for another
//                                   mesh is asked again at once, and waits out its retry delay)
//   <frame> lock <x0> <z0> <x1> <z1> <type>   (the triangles whose centres lie in the rectangle
//                                   locked by the sandbox, on every registered mesh)
//   <frame> decal <texture CRC hex>...   (kMsg_RequestDecal to the target: a description with
//                                   one default set of those textures, depth 1, size 0.5, fade
//                                   2 s, and a placement at (0, 1, 5) facing -z)
//   <frame> resource <name|0xCRC> <file>   (a binary data resource, type 6, of the bytes of a
//                                   parameter file; logicsandbox reads the file relative to the
//                                   script)
// Actions of frame F run before frame F is stepped (frame 0: after the objects are placed).
// A parameter file holds the parameter block's bytes, one group per line:
//   u8|u16|u32|i32|f32 <value>...   or   hex <bytes>
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tools/Lib/GameSandbox/LogicSandbox.h"

class PathfindingModule;
class AIKnowledgeBank;
namespace tools {
class PathMeshWorld;
}

namespace sandbox {

struct ScriptLine {
    enum Kind : uint8_t { Send, Post, Delayed, Input, Mask, Flag, Package, Spawn, AnswerEntry, TimeScale, Movie, Pad, SendTo, Pose, Velocity, Wall, Cue, Action, Controlled, Fog, ClearFog, Cutscene, Surface, Decal, Resource, Skeleton, NavMesh, PathProbe, PathLock, Combat, Kill, Pattern, GameMask, PostTo, MultiValue };
    uint32_t frame = 0;
    Kind kind = Send;
    int32_t queue = 0;              // Post
    uint32_t count = 0;             // Delayed, Movie: frames; Input: logic input; Flag: kind; Package: index;
                                    // AnswerEntry: the "when" argument index + 1 (0 none);
                                    // Spawn: package
    uint32_t message = 0;           // Send, Post, Delayed, Action; Mask: bits; Spawn: group
    std::vector<uint8_t> payload;   // Spawn: the parameter block
    std::string word;               // Flag: busy|pause; Package: state; Spawn: class or name; AnswerEntry: key;
                                    // Movie: file; Cue: name
    bool add = false;               // Flag
    double value = 0.0;             // Input, AnswerEntry, TimeScale, Cue
    bool integer = false;           // AnswerEntry: the value has no fraction
    uint32_t lineNo = 0;
    std::string name;               // Spawn: the object's name (as); SendTo, Pose, Velocity, Controlled: the target
    std::vector<std::pair<uint32_t, std::string>> refs;  // payload offsets of @<name> handles
    float pose[6] = {0, 0, 0, 0, 0, 0};  // Pose: position, then the point looked at; Velocity:
                                         // the velocity; Wall: the two corners
    bool lookAt = false;            // Pose
    std::vector<Value> values;      // AnswerEntry: the values in turn
    int64_t whenValue = 0;          // AnswerEntry: the argument value answered (count: its index + 1, 0 any)
    uint32_t objectType = 257;      // Spawn: the object's type
    uint32_t groupMask = 0;         // Spawn: group mask bits added once loaded
    bool loaded = false;            // Resource: the file's bytes are in payload
};

// Reads the files of the script's resource lines (relative paths from `directory`) into their
// payloads. False with *error "<file>: <reason>" at the first that fails.
bool LoadScriptResources(std::vector<ScriptLine>* lines, const std::string& directory, std::string* error);

// Reads a script. False with *error "line N: <reason>: <text>" at the first malformed line.
bool ParseScript(const std::string& text, std::vector<ScriptLine>* lines, std::string* error);
// Reads a parameter file. False with *error as for scripts.
bool ParseParams(const std::string& text, std::vector<uint8_t>* bytes, std::string* error);

// Runs script lines against a sandbox whose class under test is `target`.
class ScriptRunner {
public:
    ScriptRunner(LogicSandbox& sandbox, Obj target);
    ~ScriptRunner();
    // Runs the lines of `frame`.
    void RunFrame(const std::vector<ScriptLine>& lines, uint32_t frame);
    void Apply(const ScriptLine& line);
    // The line's payload with the handles of its @<name> words.
    std::vector<uint8_t> Resolve(const ScriptLine& line);

private:
    LogicSandbox& mSandbox;
    Obj mTarget;
    std::vector<std::pair<uint32_t, uint32_t>> mBusy;   // (kind, handle), oldest first
    std::vector<std::pair<uint32_t, uint32_t>> mPause;
    static constexpr uint32_t kPadValueCount = 18;
    static constexpr uint32_t kLogicValueCount = 85;
    float mPad[kPadValueCount] = {};
    float* mPadPointer = nullptr;
    float mLogic[kLogicValueCount] = {};
    // The nav meshes of navmesh lines and the probe agents of path lines (asked again once).
    std::unique_ptr<tools::PathMeshWorld> mPathWorld;
    std::vector<std::unique_ptr<PathfindingModule>> mProbes;
    std::vector<bool> mProbeRetried;
    // The knowledge banks of combat lines, by their numbers.
    std::vector<std::unique_ptr<AIKnowledgeBank>> mCombatBanks;
    AIKnowledgeBank& CombatBank(uint32_t index);
    void RunPatternLine(const ScriptLine& line);
};

}  // namespace sandbox
