// Scenario scripts and parameter files of the logic sandbox.
#include "Tools/Lib/GameSandbox/SandboxScript.h"
#include "Tools/Lib/GameSandbox/SandboxClasses.h"

#include "Engine/EngineMessages.h"
#include "Engine/Input/InputUpdate_MsgData.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "Engine/EngineMessages.h"
#include "Engine/Input/InputUpdate_MsgData.h"

#include "BaseUtils/BUCrc.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPILogic.h"
#include "Engine/GameLogic/GLGetLogicFn.h"
#include "Engine/GameLogic/PSPhysicParams.h"
#include "Engine/Physic/PSRequestUtils.h"
#include "GameAssets/GameLogic/BaseEnemies/Brain/AIKnowledgeBank.h"
#include "GameAssets/GameLogic/BaseEnemies/Control/CombatManager.h"
#include "GameAssets/GameLogic/Common/FX/FXDecalManager.h"
#include "GameAssets/GameLogic/Common/Manager/GameManager.h"
#include "GameAssets/GameLogic/Common/Manager/UniverseManager.h"
#include "GameAssets/GameLogic/Common/Misc/PostFXManager.h"
#include "Tools/Lib/animwriter/HeroModel.h"
#include "GameAssets/GameLogic/Common/PC/PlayerData.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingConflictManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingManager.h"
#include "GameAssets/GameLogic/Common/Pathfinding/PathfindingModule.h"
#include "Tools/Lib/pathmesh/PathMesh.h"
#include "Tools/Lib/GameObjFixtures/ParamBlockBuilder.h"
#include "Tools/Lib/PakWriter/HostFile.h"
#include "Tools/Lib/GameSandbox/SandboxFlags.h"
#include "Tools/Lib/GameSandbox/SandboxMessages.h"

namespace sandbox {
namespace {

// The holder of the triangle locks of lock lines.
constexpr GameObjHandle kSandboxLocker = 0x7FFF0001u;

}  // namespace

namespace {

// The bends the skeleton command gives the hero model's knees and elbows (radians about the
// bones' x axes): the side the hero's limb solve bends them to.
constexpr float kSandboxKneeBend = 0.3f, kSandboxElbowBend = 0.3f;

// Cuts the line at the first '#', even in the middle of a word, and splits the rest at white
// space. A line with only a comment gives no words, which EachLine skips.
std::vector<std::string> Words(const std::string& line) {
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The names of the pad's hardware values, by index.
constexpr const char* kPadNames[] = {"A",  "B",  "X",  "Y", "R", "L", "SELECT", "START", "DX", "DY",
                                     "CX", "CY", "-",  "-", "-", "TX", "TY",    "TOUCH"};
// A name's position in the array is the index stored for the pad value, so the dashes have to
// stay: they keep TX at index 15.
constexpr uint32_t kPadNameCount = sizeof(kPadNames) / sizeof(kPadNames[0]);

// Accepts decimal, 0x hex and, through base 0, octal: "010" is 8. Signs are refused up front
// because strtoull would turn "-1" into a huge value. On failure *out is left alone.
bool Unsigned(const std::string& s, uint32_t* out) {
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
    if (*end != 0 || errno != 0 || v > 0xFFFFFFFFull) return false;
    *out = uint32_t(v);
    return true;
}

// Reads a value and also tells how it was spelled: "2" and "0x10" count as integers, "2.0" and
// "2e3" don't. Answer lines use that to choose the value's type. A double holds every 32-bit
// integer exactly, so hex values lose nothing.
bool Number(const std::string& s, double* out, bool* integer) {
    if (s.empty()) return false;
    char* end = nullptr;
    // The strto functions set errno on failure but don't clear it on success, so an older error
    // would otherwise look like a bad number.
    errno = 0;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const unsigned long long v = std::strtoull(s.c_str(), &end, 16);
        if (*end != 0 || errno != 0 || v > 0xFFFFFFFFull) return false;
        *out = double(v);
        *integer = true;
        return true;
    }
    const double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "inf" and "nan"; isfinite keeps them out.
    if (*end != 0 || errno != 0 || !std::isfinite(v)) return false;
    *out = v;
    *integer = s.find_first_of(".eE") == std::string::npos;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex bytes from the words from `first` on (written together or apart).
// A word @<name> stands for a spawned object's handle: 4 bytes noted in *refs (when given).
bool Hex(const std::vector<std::string>& words, size_t first, std::vector<uint8_t>* out,
         std::vector<std::pair<uint32_t, std::string>>* refs = nullptr) {
    // Collects digits across words, so a byte may even be split between two: "1 2" gives the
    // single byte 0x12.
    std::string all;
    // Turns the digits gathered so far into bytes, and fails on an odd count or a character that
    // isn't hex. Bytes already appended to *out stay there on failure.
    auto flush = [&]() {
        if (all.size() % 2 != 0) return false;
        for (size_t i = 0; i < all.size(); i += 2) {
            const int hi = HexDigit(all[i]);
            const int lo = HexDigit(all[i + 1]);
            if (hi < 0 || lo < 0) return false;
            out->push_back(uint8_t(hi * 16 + lo));
        }
        all.clear();
        return true;
    };
    // A single dash spells out an empty payload.
    if (words.size() == first + 1 && words[first] == "-") return true;
    for (size_t i = first; i < words.size(); ++i) {
        // Without a refs list the word counts as digits, and its '@' then makes flush fail. That
        // is how commands that can't carry handles refuse them.
        if (refs != nullptr && words[i].size() > 1 && words[i][0] == '@') {
            // The digits before the name must be bytes already, because the size of *out is the
            // handle's offset. An odd digit here is an error and isn't joined with digits after
            // the name.
            if (!flush()) return false;
            refs->emplace_back(uint32_t(out->size()), words[i].substr(1));
            // Keeps room for the handle, which Resolve fills in. "01 @Talker 02" gives 01 FF FF FF
            // FF 02 with a reference at offset 1.
            out->insert(out->end(), 4, 0xFF);
            continue;
        }
        all += words[i];
    }
    return flush();
}

bool Real(const std::string& s, float* out) {
    double v = 0.0;
    bool integer = false;
    if (!Number(s, &v, &integer) || !std::isfinite(v)) return false;
    *out = float(v);
    return true;
}

// Writes a 32-bit word at a byte offset of a parameter block (its size word at 0: the bytes
// kept start at 4).
bool PutParam(std::vector<uint8_t>* bytes, uint32_t offset, uint32_t word) {
    // Offsets count from the size word, so 4 is the lowest one and lands on byte 0 of the vector.
    // Only whole words up to offset 4096 are taken.
    if (offset < 4 || offset > 4096 || offset % 4 != 0) return false;
    const size_t at = offset - 4;
    // Grows the block as needed and fills the gap with zeros; a block that is already longer keeps
    // its tail. Writing offset 12 into an empty block makes 12 bytes and sets the last four.
    if (bytes->size() < at + 4) bytes->resize(at + 4, 0);
    for (uint32_t b = 0; b < 4; ++b) (*bytes)[at + b] = uint8_t(word >> (8 * b));
    return true;
}

// Returns false every time, so that a parser can build its message and leave in one return
// statement.
bool Fail(std::string* error, uint32_t lineNo, const char* reason, const std::string& text) {
    *error = "line " + std::to_string(lineNo) + ": " + reason + ": " + text;
    return false;
}

// Calls fn(line number, line, words) for each line with words; stops at the first false.
template <class Fn>
bool EachLine(const std::string& text, Fn fn) {
    // Blank and comment lines are counted though fn doesn't see them, so the number matches what
    // an editor shows. The trailing carriage return is dropped for files with CRLF line ends.
    std::istringstream in(text);
    uint32_t lineNo = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        const std::vector<std::string> w = Words(raw);
        if (!w.empty() && !fn(lineNo, raw, w)) return false;
    }
    return true;
}

}  // namespace

// Turns each line into one ScriptLine and stops at the first bad one, leaving the earlier lines in
// *lines. The fields are shared between commands: count, message, value, pose, word and name mean
// something different for each kind, so a change here needs the same change in Apply. Frames may
// come in any order, because RunFrame looks through all lines.
bool ParseScript(const std::string& text, std::vector<ScriptLine>* lines, std::string* error) {
    return EachLine(text, [&](uint32_t lineNo, const std::string& raw, const std::vector<std::string>& w) {
        ScriptLine l;
        l.lineNo = lineNo;
        if (!Unsigned(w[0], &l.frame)) return Fail(error, lineNo, "bad frame number", raw);
        if (w.size() < 2) return Fail(error, lineNo, "missing action", raw);
        const std::string& a = w[1];
        if (a == "send" || a == "post0" || a == "post1" || a == "post2") {
            l.kind = a == "send" ? ScriptLine::Send : ScriptLine::Post;
            // The digit in the action's name is the queue: "post2" has '2' at index 4 and gives 2.
            l.queue = a == "send" ? 0 : a[4] - '0';
            if (w.size() < 3 || !MessageFromName(w[2].c_str(), &l.message)) {
                return Fail(error, lineNo, "unknown message", raw);
            }
            // Payload words are optional; without them the message goes out empty.
            if (!Hex(w, 3, &l.payload, &l.refs)) return Fail(error, lineNo, "bad payload hex", raw);
        } else if (a == "sendto" || a == "postto") {
            l.kind = a == "sendto" ? ScriptLine::SendTo : ScriptLine::PostTo;
            if (w.size() < 4 || !MessageFromName(w[3].c_str(), &l.message)) {
                return Fail(error, lineNo, "expected: sendto|postto <name> <message> [payload hex]", raw);
            }
            l.name = w[2];
            if (!Hex(w, 4, &l.payload, &l.refs)) return Fail(error, lineNo, "bad payload hex", raw);
        } else if (a == "pose" || (a == "pos" && w.size() == 6)) {
            // "pos" is taken as another spelling of pose, but only in its six-word form.
            l.kind = ScriptLine::Pose;
            const bool plain = w.size() == 6, at = w.size() == 10 && w[6] == "at";
            if (!plain && !at) return Fail(error, lineNo, "expected: pose <name> <x> <y> <z> [at <x> <y> <z>]", raw);
            l.name = w[2];
            l.lookAt = at;
            for (size_t k = 0; k < (at ? 6u : 3u); ++k) {
                // Skips the word "at" at index 6: k 0 to 2 reads words 3 to 5, and k 3 to 5 reads
                // words 7 to 9.
                if (!Real(w[k < 3 ? 3 + k : 4 + k], &l.pose[k])) {
                    return Fail(error, lineNo, "expected: pose <name> <x> <y> <z> [at <x> <y> <z>]", raw);
                }
            }
        } else if (a == "velocity" || a == "wall") {
            const bool wall = a == "wall";
            l.kind = wall ? ScriptLine::Wall : ScriptLine::Velocity;
            // A wall has no name, so its six numbers start at word 2; a velocity names its object
            // there and has three numbers from word 3.
            const size_t first = wall ? 2 : 3, count = wall ? 6 : 3;
            const char* usage = wall ? "expected: wall <x0> <y0> <z0> <x1> <y1> <z1>" : "expected: velocity <name> <vx> <vy> <vz>";
            if (w.size() != first + count) return Fail(error, lineNo, usage, raw);
            if (!wall) l.name = w[2];
            for (size_t k = 0; k < count; ++k) {
                if (!Real(w[first + k], &l.pose[k])) return Fail(error, lineNo, usage, raw);
            }
        } else if (a == "fog") {
            l.kind = ScriptLine::Fog;
            const char* usage = "expected: fog <lens> <priority> <start> <end> <r> <g> <b> <a> <seconds>";
            // count holds the priority, pose takes start, end and the four colour values in that
            // order, and value takes the seconds.
            if (w.size() != 11 || !Unsigned(w[3], &l.count)) return Fail(error, lineNo, usage, raw);
            l.name = w[2];
            for (size_t k = 0; k < 6; ++k) {
                if (!Real(w[4 + k], &l.pose[k])) return Fail(error, lineNo, usage, raw);
            }
            bool integer = false;
            if (!Number(w[10], &l.value, &integer) || l.value < 0.0) return Fail(error, lineNo, usage, raw);
        } else if (a == "clearfog") {
            l.kind = ScriptLine::ClearFog;
            const char* usage = "expected: clearfog <lens> <priority> fade|cut <seconds>";
            bool integer = false;
            if (w.size() != 6 || !Unsigned(w[3], &l.count) || (w[4] != "fade" && w[4] != "cut") ||
                !Number(w[5], &l.value, &integer) || l.value < 0.0) {
                return Fail(error, lineNo, usage, raw);
            }
            l.name = w[2];
            // add is borrowed as the fade flag; "cut" leaves it false.
            l.add = w[4] == "fade";
        } else if (a == "surface") {
            // What the rays hit from now on: count = the surface kind, add = a hit at all.
            l.kind = ScriptLine::Surface;
            l.add = w.size() == 3 && w[2] != "miss";
            if (w.size() != 3 || (l.add && !Unsigned(w[2], &l.count))) return Fail(error, lineNo, "expected: surface <kind>|miss", raw);
        } else if (a == "navmesh") {
            l.kind = ScriptLine::NavMesh;
            if (w.size() != 3) return Fail(error, lineNo, "expected: navmesh <fixture>", raw);
            l.word = w[2];
        } else if (a == "path") {
            l.kind = ScriptLine::PathProbe;
            const char* usage = "expected: path <x> <y> <z> <x> <y> <z> [radius <r>] [prio <p>] [cost <max>]";
            // Eight words are required, and the options after them come as a name and a value, so
            // the rest must be even.
            if (w.size() < 8 || (w.size() - 8) % 2 != 0) return Fail(error, lineNo, usage, raw);
            for (size_t k = 0; k < 6; ++k) {
                if (!Real(w[2 + k], &l.pose[k])) return Fail(error, lineNo, usage, raw);
            }
            // Defaults for options left out: radius 0.5, priority 2 and a cost limit of 1000. The
            // limit sits in values[0], since value already holds the radius.
            l.value = 0.5;
            l.count = 2;
            l.values.assign(1, Value::Float(1000.0f));
            for (size_t k = 8; k < w.size(); k += 2) {
                float v = 0.0f;
                if (!Real(w[k + 1], &v) || v < 0.0f) return Fail(error, lineNo, usage, raw);
                // Later pairs overwrite earlier ones. A priority of 256 or more matches no branch
                // and ends in the usage error, because Apply narrows it to a byte.
                if (w[k] == "radius") l.value = v;
                else if (w[k] == "prio" && v < 256.0f) l.count = uint32_t(v);
                else if (w[k] == "cost") l.values[0] = Value::Float(v);
                else return Fail(error, lineNo, usage, raw);
            }
        } else if (a == "combat") {
            // Sandbox knowledge banks with the combat manager: enter (kMsg_CombatEnter with the
            // wanted row), insert (InsertEnemyInRow), leave, and the closest available slot to
            // a direction from the target.
            l.kind = ScriptLine::Combat;
            const char* usage = "expected: combat enter|insert <bank> <row> | leave <bank> | closest <row> <x> <z>";
            if (w.size() < 4) return Fail(error, lineNo, usage, raw);
            l.word = w[2];
            if (l.word == "closest") {
                if (w.size() != 6 || !Unsigned(w[3], &l.count) || !Real(w[4], &l.pose[0]) || !Real(w[5], &l.pose[1])) {
                    return Fail(error, lineNo, usage, raw);
                }
            } else if (l.word == "enter" || l.word == "insert") {
                // count is the bank and message the row. The bank number is limited to 255 because
                // CombatBank makes its vector as long as the highest number used.
                if (w.size() != 5 || !Unsigned(w[3], &l.count) || !Unsigned(w[4], &l.message) || l.count > 255) {
                    return Fail(error, lineNo, usage, raw);
                }
            } else if (l.word == "leave") {
                if (w.size() != 4 || !Unsigned(w[3], &l.count) || l.count > 255) return Fail(error, lineNo, usage, raw);
            } else {
                return Fail(error, lineNo, usage, raw);
            }
        } else if (a == "pattern") {
            l.kind = ScriptLine::Pattern;
            const char* usage =
                "expected: pattern loader <name> <package> <kind> <class>[,<class>...] <time> | enter <bank> <class> <band> | "
                "update <seconds> | unload <name>";
            if (w.size() < 4) return Fail(error, lineNo, usage, raw);
            l.word = w[2];
            if (l.word == "loader") {
                // count holds the package, message the kind and pose[0] the time; the class list
                // goes into payload, one byte for each class.
                if (w.size() != 8 || !Unsigned(w[4], &l.count) || !Unsigned(w[5], &l.message) || !Real(w[7], &l.pose[0])) {
                    return Fail(error, lineNo, usage, raw);
                }
                l.name = w[3];
                size_t at = 0;
                // The test includes the end of the word so that a trailing comma still yields an
                // empty last piece. Unsigned refuses empty pieces, so "3," and "3,,5" are errors
                // while "3,5" gives the bytes 3 and 5.
                while (at <= w[6].size()) {
                    const size_t comma = w[6].find(',', at);
                    uint32_t c = 0;
                    if (!Unsigned(w[6].substr(at, comma == std::string::npos ? std::string::npos : comma - at), &c) || c > 255) {
                        return Fail(error, lineNo, usage, raw);
                    }
                    l.payload.push_back(uint8_t(c));
                    if (comma == std::string::npos) break;
                    at = comma + 1;
                }
            } else if (l.word == "enter") {
                float band = 0.0f;
                // RunPatternLine uses the class and the band as array indices without checking
                // them again, so both ranges have to be enforced here.
                if (w.size() != 6 || !Unsigned(w[3], &l.count) || !Unsigned(w[4], &l.message) || !Real(w[5], &band) ||
                    l.count > 255 || l.message >= CombatManager::kClasses || band < 0.0f || band >= float(CombatManager::kBands)) {
                    return Fail(error, lineNo, usage, raw);
                }
                l.pose[0] = band;
            } else if (l.word == "update") {
                if (w.size() != 4 || !Real(w[3], &l.pose[0]) || l.pose[0] < 0.0f) return Fail(error, lineNo, usage, raw);
            } else if (l.word == "unload") {
                if (w.size() != 4) return Fail(error, lineNo, usage, raw);
                l.name = w[3];
            } else {
                return Fail(error, lineNo, usage, raw);
            }
        } else if (a == "lock") {
            l.kind = ScriptLine::PathLock;
            const char* usage = "expected: lock <x0> <z0> <x1> <z1> <type>";
            // pose gets x0, z0, x1, z1 in the order written, which is the layout the lock loop in
            // Apply compares against.
            if (w.size() != 7 || !Unsigned(w[6], &l.count) || l.count > 3) return Fail(error, lineNo, usage, raw);
            for (size_t k = 0; k < 4; ++k) {
                if (!Real(w[2 + k], &l.pose[k])) return Fail(error, lineNo, usage, raw);
            }
        } else if (a == "skeleton") {
            // The game ROM's hero model's skeleton for every object's bones, knees and elbows a
            // little bent.
            l.kind = ScriptLine::Skeleton;
            if (w.size() != 3 || w[2] != "hero") return Fail(error, lineNo, "expected: skeleton hero", raw);
        } else if (a == "decal") {
            l.kind = ScriptLine::Decal;
            // Each texture CRC takes four bytes, so a payload that isn't a multiple of four has an
            // incomplete one.
            if (w.size() < 3 || !Hex(w, 2, &l.payload) || l.payload.size() % 4 != 0) {
                return Fail(error, lineNo, "expected: decal <texture CRC hex>...", raw);
            }
        } else if (a == "action" || a == "actionto") {
            // A trigger action record {0, action, 0, parameter words} delivered as kMsg_DoAction.
            // "action to <name> ..." and "actionto <name> ..." deliver it to another object of the
            // scenario.
            l.kind = ScriptLine::Action;
            // at is the index of the action's name: 2 for the plain form, 3 for "actionto <name>"
            // and 4 for "action to <name>". An empty name later means the object under test.
            size_t at = 2;
            if (a == "actionto" && w.size() > 2) {
                l.name = w[2];
                at = 3;
            } else if (w.size() > 3 && w[2] == "to") {
                l.name = w[3];
                at = 4;
            }
            if (w.size() <= at || !MessageFromName(w[at].c_str(), &l.message)) {
                return Fail(error, lineNo, "unknown action", raw);
            }
            // No references are passed, so an @name is refused in action parameters, unlike in
            // sent messages.
            if (!Hex(w, at + 1, &l.payload)) return Fail(error, lineNo, "bad payload hex", raw);
        } else if (a == "delayed") {
            l.kind = ScriptLine::Delayed;
            if (w.size() < 4 || !Unsigned(w[2], &l.count)) return Fail(error, lineNo, "bad frame delay", raw);
            if (!MessageFromName(w[3].c_str(), &l.message)) return Fail(error, lineNo, "unknown message", raw);
            if (!Hex(w, 4, &l.payload)) return Fail(error, lineNo, "bad payload hex", raw);
        } else if (a == "input") {
            l.kind = ScriptLine::Input;
            if (w.size() != 4 || !Unsigned(w[2], &l.count) || !Number(w[3], &l.value, &l.integer)) {
                return Fail(error, lineNo, "expected: input <logic input> <value>", raw);
            }
        } else if (a == "mask") {
            l.kind = ScriptLine::Mask;
            if (w.size() != 3 || !Unsigned(w[2], &l.message)) return Fail(error, lineNo, "expected: mask <bits>", raw);
        } else if (a == "gamemask") {
            l.kind = ScriptLine::GameMask;
            if (w.size() != 4 || !Unsigned(w[2], &l.message) || !Unsigned(w[3], &l.count)) {
                return Fail(error, lineNo, "expected: gamemask <bits> <priority>", raw);
            }
        } else if (a == "flag") {
            l.kind = ScriptLine::Flag;
            if (w.size() != 5 || (w[2] != "busy" && w[2] != "pause") || !Unsigned(w[3], &l.count) ||
                (w[4] != "add" && w[4] != "remove")) {
                return Fail(error, lineNo, "expected: flag busy|pause <kind> add|remove", raw);
            }
            // Busy kinds run from 0 to 18 and pause kinds from 0 to 7. AddGameFlag casts the
            // number straight to the enum, so this is the check on its range.
            if (l.count >= (w[2] == "busy" ? 19u : 8u)) return Fail(error, lineNo, "no such flag kind", raw);
            l.word = w[2];
            l.add = w[4] == "add";
        } else if (a == "package") {
            l.kind = ScriptLine::Package;
            if (w.size() != 4 || !Unsigned(w[2], &l.count) ||
                (w[3] != "loaded" && w[3] != "active" && w[3] != "unloaded")) {
                return Fail(error, lineNo, "expected: package <index> loaded|active|unloaded", raw);
            }
            l.word = w[3];
        } else if (a == "spawn") {
            l.kind = ScriptLine::Spawn;
            // The package used when the line gives none.
            l.count = 2;
            // The frame, the action and the class make three words and each option adds two, so a
            // complete line has an odd count.
            if (w.size() < 3 || w.size() % 2 == 0) {
                return Fail(error, lineNo, "expected: spawn <class|name> [package <index>] [group <id>] [type <n>] [params <hex>]", raw);
            }
            l.word = w[2];
            for (size_t i = 3; i + 1 < w.size(); i += 2) {
                if (w[i] == "params") {
                    // These bytes are appended, whereas the f32@ and u32@ options write at a fixed
                    // offset. With both on a line, params has to come first, or its bytes land
                    // after the words already written.
                    if (!Hex({w[i + 1]}, 0, &l.payload)) return Fail(error, lineNo, "bad params hex", raw);
                    continue;
                }
                uint32_t v = 0;
                float f = 0.0f;
                // The name by which later lines find the object. Without it the class word serves
                // as the name.
                if (w[i] == "as") {
                    l.name = w[i + 1];
                    continue;
                }
                if (w[i].rfind("f32@", 0) == 0 || w[i].rfind("u32@", 0) == 0) {
                    uint32_t offset = 0;
                    const bool real = w[i][0] == 'f';
                    if (!Unsigned(w[i].substr(4), &offset) || (real ? !Real(w[i + 1], &f) : !Unsigned(w[i + 1], &v))) {
                        return Fail(error, lineNo, "bad parameter word", raw);
                    }
                    // Keeps the float's bit pattern: "f32@12 1.0" stores 0x3F800000, written low
                    // byte first as 00 00 80 3F at bytes 8 to 11.
                    if (real) std::memcpy(&v, &f, 4);
                    if (!PutParam(&l.payload, offset, v)) return Fail(error, lineNo, "bad parameter offset", raw);
                    continue;
                }
                if (!Unsigned(w[i + 1], &v)) return Fail(error, lineNo, "bad number", raw);
                // An unknown option and a value outside its range both fall through to the same
                // usage error. Packages 0 and 1 are refused, and types are limited to 256 to 263.
                if (w[i] == "package" && v != 1 && v != 0 && v < 4096) l.count = v;
                else if (w[i] == "group") l.message = v;
                else if (w[i] == "type" && v >= 256 && v < 264) l.objectType = v;
                else if (w[i] == "gmask") l.groupMask = v;
                else return Fail(error, lineNo, "expected: spawn <class|name> [package <index>] [group <id>] [type <n>] [params <hex>]", raw);
            }
        } else if (a == "answer") {
            l.kind = ScriptLine::AnswerEntry;
            static const char* const kAnswerUsage =
                "expected: answer <Table.Entry of a recorded table> [when <argument> <value>] <value>...";
            // "when <i> <v>": only calls whose argument i (from 0) is the integer v are answered.
            size_t first = 3;
            if (w.size() > 3 && w[3] == "when") {
                double index = 0.0, match = 0.0;
                bool whole = false, wholeMatch = false;
                if (w.size() < 7 || !Number(w[4], &index, &whole) || !whole || index < 0.0 || index > 15.0 ||
                    !Number(w[5], &match, &wholeMatch) || !wholeMatch) {
                    return Fail(error, lineNo, kAnswerUsage, raw);
                }
                // Stored one higher than written so that 0 can mean "no condition": "when 2 5"
                // gives count 3 and whenValue 5.
                l.count = uint32_t(index) + 1;
                l.whenValue = int64_t(match);
                first = 6;
            }
            // The first value is kept here on its own and again in values by the loop below. Apply
            // uses this copy when it is the only value and there is no condition.
            if (w.size() <= first || !LogicSandbox::IsRecordedEntry(w[2]) || !Number(w[first], &l.value, &l.integer)) {
                return Fail(error, lineNo, kAnswerUsage, raw);
            }
            l.word = w[2];
            // Further values answer the following calls in turn (the last one then stays).
            for (size_t i = first; i < w.size(); ++i) {
                double v = 0.0;
                bool integer = false;
                if (!Number(w[i], &v, &integer)) return Fail(error, lineNo, kAnswerUsage, raw);
                // The spelling picks the type: "1" answers with an integer and "1.0" with a float.
                l.values.push_back(integer ? Value::Int(int64_t(v)) : Value::Float(v));
            }
        } else if (a == "pad") {
            // Hardware values of the pad (names of the 18-value array, a value after '=' or 1).
            l.kind = ScriptLine::Pad;
            for (size_t k = 2; k < w.size(); ++k) {
                // Without '=' the position is npos, so substr returns the whole word and the value
                // stays 1.
                const size_t eq = w[k].find('=');
                const std::string name = w[k].substr(0, eq);
                double v = 1.0;
                bool integer = false;
                uint32_t index = 0;
                while (index < kPadNameCount && name != kPadNames[index]) ++index;
                if (index == kPadNameCount || (eq != std::string::npos && !Number(w[k].substr(eq + 1), &v, &integer))) {
                    return Fail(error, lineNo, "expected: pad [A|B|X|Y|R|L|SELECT|START|DX|DY|CX|CY|TX|TY|TOUCH[=value]]...", raw);
                }
                const float f = float(v);
                // Each entry becomes eight bytes, the index and then the float, and Apply unpacks
                // them in the same layout. For a name given twice, the later entry wins there.
                uint8_t bytes[8];
                std::memcpy(bytes, &index, 4);
                std::memcpy(bytes + 4, &f, 4);
                l.payload.insert(l.payload.end(), bytes, bytes + 8);
            }
        } else if (a == "timescale") {
            l.kind = ScriptLine::TimeScale;
            bool integer = false;
            if (w.size() != 3 || !Number(w[2], &l.value, &integer) || l.value < 0.0) {
                return Fail(error, lineNo, "expected: timescale <scale>", raw);
            }
        } else if (a == "multivalue") {
            l.kind = ScriptLine::MultiValue;
            // count is the index and message the value to set.
            if (w.size() != 4 || !Unsigned(w[2], &l.count) || !Unsigned(w[3], &l.message)) {
                return Fail(error, lineNo, "expected: multivalue <index> <value>", raw);
            }
        } else if (a == "movie") {
            l.kind = ScriptLine::Movie;
            if (w.size() != 4 || !Unsigned(w[3], &l.count)) {
                return Fail(error, lineNo, "expected: movie <file> <frames>", raw);
            }
            l.word = w[2];
        } else if (a == "cutscene") {
            l.kind = ScriptLine::Cutscene;
            bool integer = false;
            if (w.size() != 5 || !Number(w[3], &l.value, &integer) || l.value < 0.0 || !Unsigned(w[4], &l.count)) {
                return Fail(error, lineNo, "expected: cutscene <name> <seconds> <objects>", raw);
            }
            l.word = w[2];
        } else if (a == "kill") {
            l.kind = ScriptLine::Kill;
            if (w.size() != 3) return Fail(error, lineNo, "expected: kill <name>", raw);
            l.name = w[2];
        } else if (a == "controlled") {
            l.kind = ScriptLine::Controlled;
            // The optional word "spawned" is kept in add and makes Apply set the spawn status and
            // the aim bone as well.
            if (w.size() != 3 && !(w.size() == 4 && w[3] == "spawned")) return Fail(error, lineNo, "expected: controlled <name> [spawned]", raw);
            l.name = w[2];
            l.add = w.size() == 4;
        } else if (a == "resource") {
            l.kind = ScriptLine::Resource;
            if (w.size() != 4) return Fail(error, lineNo, "expected: resource <name|0xCRC> <file>", raw);
            char* end = nullptr;
            // Hex is used as the CRC itself and other text is hashed. end is set only on the hex
            // path, so the check below applies to hex alone; a bare "0x" counts as a name.
            l.message = w[2].rfind("0x", 0) == 0 && w[2].size() > 2 ? uint32_t(std::strtoul(w[2].c_str() + 2, &end, 16))
                                                                    : BUCRCGenerate(w[2].c_str());
            if (end != nullptr && *end != '\0') return Fail(error, lineNo, "expected: resource <name|0xCRC> <file>", raw);
            // Only the path is kept at this point. The bytes come from LoadScriptResources or,
            // failing that, are read when the line runs.
            l.word = w[3];
        } else if (a == "cue") {
            l.kind = ScriptLine::Cue;
            bool integer = false;
            if (w.size() != 4 || !Number(w[3], &l.value, &integer) || l.value < 0.0) {
                return Fail(error, lineNo, "expected: cue <name> <seconds>", raw);
            }
            l.word = w[2];
        } else {
            return Fail(error, lineNo, "unknown action", raw);
        }
        lines->push_back(std::move(l));
        return true;
    });
}

namespace {

// A parameter file's bytes.
bool ReadResourceFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    // The file is text in the ParseParams format, not raw bytes. The path is put before the reason
    // so that an error names both the file and its line.
    std::vector<uint8_t> raw;
    if (!tools::ReadHostFile(path.c_str(), raw)) {
        *error = path + ": cannot read";
        return false;
    }
    std::string reason;
    if (!ParseParams(std::string(raw.begin(), raw.end()), bytes, &reason)) {
        *error = path + ": " + reason;
        return false;
    }
    return true;
}

}  // namespace

bool LoadScriptResources(std::vector<ScriptLine>* lines, const std::string& directory, std::string* error) {
    for (ScriptLine& l : *lines) {
        if (l.kind != ScriptLine::Resource) continue;
        // A relative path is taken from the given directory; an absolute one, or an empty
        // directory, leaves it as written.
        const std::string path = l.word.empty() || l.word[0] == '/' || directory.empty() ? l.word : directory + "/" + l.word;
        if (!ReadResourceFile(path, &l.payload, error)) return false;
        // Tells Apply that payload is complete, so the line doesn't read the file again, and a
        // loaded file with no bytes still counts as loaded. Apply would look up the path without
        // the directory.
        l.loaded = true;
    }
    return true;
}

bool ParseParams(const std::string& text, std::vector<uint8_t>* bytes, std::string* error) {
    // Appends to *bytes line by line with no padding between values, so alignment is up to the
    // file. A failing line leaves the bytes of the earlier ones in place.
    return EachLine(text, [&](uint32_t lineNo, const std::string& raw, const std::vector<std::string>& w) {
        if (w[0] == "hex") return Hex(w, 1, bytes) || Fail(error, lineNo, "bad hex bytes", raw);
        uint32_t width = 0;
        if (w[0] == "u8") width = 1;
        else if (w[0] == "u16") width = 2;
        else if (w[0] == "u32" || w[0] == "i32" || w[0] == "f32") width = 4;
        else return Fail(error, lineNo, "expected: u8|u16|u32|i32|f32 <value>... or hex <bytes>", raw);
        // A type word alone is an error, though a bare "hex" line is accepted and adds nothing.
        if (w.size() < 2) return Fail(error, lineNo, "missing value", raw);
        for (size_t i = 1; i < w.size(); ++i) {
            uint32_t word = 0;
            double v = 0.0;
            bool integer = false;
            if (w[0] == "f32") {
                if (!Number(w[i], &v, &integer)) return Fail(error, lineNo, "bad number", raw);
                const float f = float(v);
                std::memcpy(&word, &f, 4);
            } else if (w[0] == "i32") {
                char* end = nullptr;
                errno = 0;
                // Unsigned refuses signs, so signed values have their own reading with the 32-bit
                // range checked by hand; -1 ends up as FF FF FF FF.
                const long long s = std::strtoll(w[i].c_str(), &end, 0);
                if (*end != 0 || errno != 0 || s < INT32_MIN || s > INT32_MAX) {
                    return Fail(error, lineNo, "bad number", raw);
                }
                word = uint32_t(int32_t(s));
            } else if (!Unsigned(w[i], &word) || (width < 4 && word >= (1u << (8 * width)))) {
                // The limit for narrow types is 1 << (8 * width), so u8 ends at 255 and u16 at
                // 65535. The width test comes first because shifting a 32-bit value by 32 is
                // undefined.
                return Fail(error, lineNo, "bad number", raw);
            }
            // Low byte first: "u16 258" appends 02 01.
            for (uint32_t b = 0; b < width; ++b) bytes->push_back(uint8_t(word >> (8 * b)));
        }
        return true;
    });
}

ScriptRunner::ScriptRunner(LogicSandbox& sandbox, Obj target) : mSandbox(sandbox), mTarget(target) {}

ScriptRunner::~ScriptRunner() {
    // The manager's tables forget the banks going away.
    if (!mCombatBanks.empty()) CombatManager::ClearAll();
    // The banks may go only after ClearAll, since the manager's lists hold plain pointers to them.
    mCombatBanks.clear();
    // The probes are destroyed before the mesh world their requests were made on, whatever order
    // the members are declared in.
    mProbes.clear();
    mPathWorld.reset();
}

// Retries come before the frame's lines, so a probe made by a line is first looked at in a later
// call. Lines of one frame run in script order. Nothing records that a line has run, so calling
// this twice with the same frame repeats its lines.
void ScriptRunner::RunFrame(const std::vector<ScriptLine>& lines, uint32_t frame) {
    // A probe refused for nodes or for another mesh asks again (once), as an agent would.
    for (size_t i = 0; i < mProbes.size(); ++i) {
        PathfindingModule& m = *mProbes[i];
        const bool retry = m.mucFailure == kPathResult_PoolExhausted || m.mucFailure == kPathResult_OtherMesh;
        if (mProbeRetried[i] || m.mucState != PathfindingModule::kState_NoPath || !retry) continue;
        // Marked before asking again, so that a second refusal is final.
        mProbeRetried[i] = true;
        m.RequestPath(m.mRequest);
    }
    for (const ScriptLine& l : lines) {
        if (l.frame == frame) Apply(l);
    }
}

std::vector<uint8_t> ScriptRunner::Resolve(const ScriptLine& l) {
    // Works on a copy, as the script line is constant. The name is looked up when the message is
    // sent, so an object spawned by an earlier line is found. A name with no object gives
    // 0xFFFFFFFF. Handle 0x00000012 is written as 12 00 00 00.
    std::vector<uint8_t> payload = l.payload;
    for (const auto& [offset, name] : l.refs) {
        const Obj o = mSandbox.Find(name);
        const uint32_t h = o.Valid() ? mSandbox.Handle(o) : 0xFFFFFFFFu;
        for (uint32_t b = 0; b < 4 && offset + b < payload.size(); ++b) payload[offset + b] = uint8_t(h >> (8 * b));
    }
    return payload;
}

AIKnowledgeBank& ScriptRunner::CombatBank(uint32_t index) {
    // Banks are made on first use. They are held by pointer so that growing the vector doesn't
    // move them, because CombatManager keeps their addresses. Using bank 3 first leaves entries 0
    // to 2 null, so loops over the vector have to check for that.
    if (mCombatBanks.size() <= index) mCombatBanks.resize(index + 1);
    if (!mCombatBanks[index]) {
        mCombatBanks[index] = std::make_unique<AIKnowledgeBank>();
        mCombatBanks[index]->mhOwner = kInvalidGameObjHandle;
    }
    return *mCombatBanks[index];
}

void ScriptRunner::RunPatternLine(const ScriptLine& l) {
    if (l.word == "loader") {
        // One pattern: a role per class (bands 0 to 5, no requirement), an act event per role.
        tools::ParamBlockBuilder b(20);
        // List returns the offsets of its elements. With a count of one, e is the offset of the
        // only pattern, and the fields and inner lists below are placed relative to it.
        const size_t e = b.List(12, 1, 64)[0];
        b.U32(e + 16, 1);
        b.U32(e + 40, l.message);
        b.F32(e + 44, 5.0f);
        // The role and event lists both have one element for each class on the line: "3,5" makes
        // roles for classes 3 and 5 and events numbered 0 and 1, both with the line's time.
        const std::vector<size_t> roles = b.List(e + 20, uint32_t(l.payload.size()), 24);
        for (size_t r = 0; r < roles.size(); ++r) b.U32(roles[r] + 12, l.payload[r]);
        const std::vector<size_t> events = b.List(e + 12, uint32_t(l.payload.size()), 48);
        for (size_t k = 0; k < events.size(); ++k) {
            b.U32(events[k] + 12, uint32_t(k));
            b.U32(events[k] + 16, 4);
            b.F32(events[k] + 20, l.pose[0]);
        }
        SpawnOptions options;
        options.package = l.count;
        options.name = l.name;
        mSandbox.Spawn("PatternLoader", b.Bytes(), options);
        return;
    }
    if (l.word == "unload") {
        const Obj loader = mSandbox.Find(l.name);
        // Covers both a name that isn't found and an unload that is refused; the test order keeps
        // Unload from being called with an invalid object.
        if (!loader.Valid() || !mSandbox.Unload(loader)) VK_LOG("combat", "no loader %s to unload", l.name.c_str());
        return;
    }
    if (l.word == "update") {
        const float dt = l.pose[0];
        // The payload is just the four bytes of the float.
        std::vector<uint8_t> payload(sizeof dt);
        std::memcpy(payload.data(), &dt, sizeof dt);
        mSandbox.Send(mTarget, kMsg_UpdatePatterns, payload);
        return;
    }
    // enter
    AIKnowledgeBank& bank = CombatBank(l.count);
    // A fractional band is cut down, so 2.7 means band 2.
    const uint32_t band = uint32_t(l.pose[0]), c = l.message;
    bank.meEnemyClass = c;
    // The bank's fields and the manager's tables are written directly here, while the combat lines
    // go through SetInCombat and InsertEnemyInRow. The bank therefore lands in exactly the band
    // the line names.
    bank.mbInCombat = 1;
    bank.mucCombatRow = bank.mucWantedRow = uint8_t(band);
    bank.mpTarget = &CombatManager::smPrimaryCombatTargetInfo;
    uint32_t& n = CombatManager::smuiEnemyRowClassCount[band][c];
    // n is both the length of the list and the next free place. When the list is full the bank
    // isn't added to it, but the two totals below still go up.
    if (n < CombatManager::kAvailablePerList) CombatManager::smppAvailableEnemiesByClass[band][c][n++] = &bank;
    ++CombatManager::smuiClassEnemyCount[c];
    ++CombatManager::smuiEnemyCount;
    VK_LOG("combat", "bank %u class %u enters band %u (%u of its class)", l.count, c, band, CombatManager::smuiClassEnemyCount[c]);
    // Sent last, so that the object under test finds the tables already changed when it reacts.
    mSandbox.Send(mTarget, kMsg_PatternEnemyEntered);
}

// Carries out one line, reading the fields as ParseScript filled them for that kind. Messages go
// through the sandbox, surroundings are set in its FakeWorld, and some kinds call the game's
// managers directly. A line that names a missing object leaves a note or does nothing, and the
// script goes on.
void ScriptRunner::Apply(const ScriptLine& l) {
    FakeWorld& world = mSandbox.World();
    switch (l.kind) {
        case ScriptLine::Send: mSandbox.Send(mTarget, l.message, Resolve(l)); break;
        case ScriptLine::SendTo: {
            const Obj o = mSandbox.Find(l.name);
            if (o.Valid()) mSandbox.Send(o, l.message, Resolve(l));
            else mSandbox.Note("no object " + l.name);
            break;
        }
        case ScriptLine::PostTo: {
            // Delivered in the frame's logic pass, as from another object's update.
            const Obj o = mSandbox.Find(l.name);
            if (o.Valid()) mSandbox.Post(o, -1, l.message, Resolve(l));
            else mSandbox.Note("no object " + l.name);
            break;
        }
        case ScriptLine::Velocity: {
            const Obj o = mSandbox.Find(l.name);
            if (o.Valid()) world.SetVelocity(mSandbox.Handle(o), l.pose[0], l.pose[1], l.pose[2]);
            else mSandbox.Note("no object " + l.name);
            break;
        }
        // pose holds the two corners one after the other, three numbers each.
        case ScriptLine::Wall: world.AddWall(&l.pose[0], &l.pose[3]); break;
        case ScriptLine::Skeleton: {
            const tools::ModelHierarchy h = tools::HeroSkeleton();
            const std::vector<uint32_t> crcs = tools::HeroBoneCRCs();
            std::vector<FakeWorld::SkeletonBone> bones;
            // Stops at the shorter of the two lists, so that every bone passed on has both a CRC
            // and a place in the hierarchy.
            for (size_t i = 0; i < h.bones.size() && i < crcs.size(); ++i) {
                FakeWorld::SkeletonBone b;
                b.crc = crcs[i];
                b.parent = h.bones[i].parent;
                // Takes only the translation of the bone's local matrix, elements 12 to 14; its
                // rotation isn't passed on.
                for (int k = 0; k < 3; ++k) b.offset[k] = h.bones[i].local.m[12 + k];
                bones.push_back(b);
            }
            world.SetSkeleton(bones);
            // The knees (shins) and the elbows (forearms) of the model's order bent by 0.3 rad.
            for (const uint32_t bone : {14u, 17u}) world.BendBone(bone, kSandboxKneeBend);
            for (const uint32_t bone : {6u, 10u}) world.BendBone(bone, kSandboxElbowBend);
            break;
        }
        case ScriptLine::Fog:
        case ScriptLine::ClearFog: {
            // The post-effect manager's fog requests, as level objects make them on a lens.
            const Obj o = mSandbox.Find(l.name);
            if (!o.Valid()) {
                mSandbox.Note("no object " + l.name);
                break;
            }
            if (l.kind == ScriptLine::Fog) {
                // The six numbers follow the order on the script line: start, end, then red,
                // green, blue and alpha.
                const PostFx_Fog fog = {{l.pose[0], l.pose[1], l.pose[2], l.pose[3], l.pose[4], l.pose[5]}, true,
                                        PostFXManager::kFogGamma};
                PostFXManager::SetupFog(mSandbox.Handle(o), fog, l.count, float(l.value));
            } else {
                PostFXManager::ClearFog(mSandbox.Handle(o), l.count, l.add, float(l.value));
            }
            break;
        }
        case ScriptLine::Pose: {
            const Obj o = mSandbox.Find(l.name);
            if (!o.Valid() || gpAPIGameObj == nullptr) {
                mSandbox.Note("no object " + l.name);
                break;
            }
            const BUVector3 pos(l.pose[0], l.pose[1], l.pose[2]);
            // The direction used when the line has no "at" point.
            BUVector3 front(0.0f, 0.0f, 1.0f);
            if (l.lookAt) {
                front = BUVector3(l.pose[3] - l.pose[0], l.pose[4] - l.pose[1], l.pose[5] - l.pose[2]);
                const float n = std::sqrt(front.x * front.x + front.y * front.y + front.z * front.z);
                // An "at" point equal to the position has no direction, and dividing by its length
                // would give invalid numbers, so the front falls back to +Z.
                if (n > 1e-6f) front = BUVector3(front.x / n, front.y / n, front.z / n);
                else front = BUVector3(0.0f, 0.0f, 1.0f);
            }
            // Up: world +Y made square to the front (or +Z when looking straight up or down).
            BUVector3 up(0.0f, 1.0f, 0.0f);
            // The dot product of world up and the front is simply front.y. Subtracting that share
            // of the front leaves an up vector square to it. For front (0, 0.6, 0.8) this gives
            // (0, 0.64, -0.48) with length 0.8, which is scaled to (0, 0.8, -0.6).
            const float d = front.y;
            up = BUVector3(-d * front.x, 1.0f - d * front.y, -d * front.z);
            const float un = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
            // Looking straight up or down leaves almost nothing of world up; +Z is square to both
            // of those directions.
            if (un > 1e-4f) up = BUVector3(up.x / un, up.y / un, up.z / un);
            else up = BUVector3(0.0f, 0.0f, 1.0f);
            gpAPIGameObj->SetPos(mSandbox.Handle(o), nullptr, &up, &front, &pos);
            break;
        }
        case ScriptLine::NavMesh: {
            // The first navmesh line creates and installs the world; later ones load their
            // fixtures into the same one.
            if (!mPathWorld) {
                mPathWorld = std::make_unique<tools::PathMeshWorld>();
                mPathWorld->Install();
            }
            const EnvironmentHandle e = mPathWorld->LoadFixture(l.word);
            // A fixture that can't be loaded registers nothing and shows in the log as 0 meshes.
            const uint32_t meshes = e == kPathNone ? 0 : mPathWorld->RegisterAll(e);
            VK_LOG("path", "navmesh %s: %u mesh(es) at environment %08X", l.word.c_str(), meshes, e);
            break;
        }
        case ScriptLine::PathProbe: {
            // The module is kept after the line because RunFrame looks at its outcome in later
            // frames. mProbeRetried is indexed in step with mProbes, so the two have to grow
            // together.
            mProbes.push_back(std::make_unique<PathfindingModule>());
            mProbeRetried.push_back(false);
            PathfindingModule& m = *mProbes.back();
            // Set before the request below, which is made with the module's settings.
            m.mfAgentRadius = float(l.value);
            PathRequestSettings r;
            r.vStart = BXVector3(l.pose[0], l.pose[1], l.pose[2]);
            r.vGoal = BXVector3(l.pose[3], l.pose[4], l.pose[5]);
            r.ePriority = uint8_t(l.count);
            r.fMaxCost = l.values.empty() ? 1000.0f : float(l.values[0].f);
            m.RequestPath(r);
            break;
        }
        case ScriptLine::PathLock: {
            uint32_t locked = 0;
            for (const NavMeshInformation& info : PathfindingManager::smNavMeshes) {
                if (!info.bRegistered) continue;
                for (uint32_t t = 0; t < info.uiTriCount; ++t) {
                    const BUVector3& c = info.pTriangles[t].vPosition;
                    // Tests only the triangle's own position, in x and z, with the borders
                    // included and the height ignored. A triangle that reaches into the rectangle
                    // from outside isn't locked. The first corner must hold the smaller values, or
                    // nothing matches.
                    if (c.x < l.pose[0] || c.x > l.pose[2] || c.z < l.pose[1] || c.z > l.pose[3]) continue;
                    PathfindingConflictManager::LockNode(kSandboxLocker, info.hMesh, t, uint8_t(l.count));
                    ++locked;
                }
            }
            VK_LOG("path", "lock sandbox tris %u type %u", locked, l.count);
            break;
        }
        case ScriptLine::Combat: {
            if (l.word == "closest") {
                BXVector3 out(0.0f, 0.0f, 0.0f);
                // The point is given in x and z only; its height is 0.
                const uint32_t slot = CombatManager::GetClosestAvailableSlotIdxFromPoint(
                    uint8_t(l.count), BXVector3(l.pose[0], 0.0f, l.pose[1]), nullptr, out, BXVector3(0.0f, 0.0f, 0.0f));
                VK_LOG("combat", "closest slot %u", slot);
                break;
            }
            AIKnowledgeBank& b = CombatBank(l.count);
            std::vector<uint32_t> before;
            // Notes each bank's place as row * 256 + slot, so row 2 slot 3 is 515. This follows
            // the CombatBank call, which may lengthen the vector; that way before[i] exists for
            // every bank in the loop below.
            for (const auto& other : mCombatBanks) before.push_back(other ? other->mucCombatRow * 256u + other->mucCombatSlot : 0u);
            if (l.word == "enter") {
                // The row is stored in a byte: 300 becomes 255 here, where a plain cast would turn
                // it into 44.
                b.mucWantedRow = uint8_t(l.message < 255 ? l.message : 255);
                b.SetInCombat(true);
            } else if (l.word == "insert") {
                CombatManager::InsertEnemyInRow(&b, l.message);
            } else {
                b.SetInCombat(false);
            }
            VK_LOG("combat", "bank %u %s row %u slot %u", l.count, l.word.c_str(), unsigned(b.mucCombatRow), unsigned(b.mucCombatSlot));
            // The others the action moved (hole filling).
            for (size_t i = 0; i < mCombatBanks.size(); ++i) {
                const AIKnowledgeBank* o = mCombatBanks[i].get();
                // The bank the line acted on is skipped, as its place has just been logged.
                if (o == nullptr || i == l.count || before[i] == o->mucCombatRow * 256u + o->mucCombatSlot) continue;
                VK_LOG("combat", "bank %zu moved row %u slot %u", i, unsigned(o->mucCombatRow), unsigned(o->mucCombatSlot));
            }
            break;
        }
        case ScriptLine::Pattern:
            RunPatternLine(l);
            break;
        case ScriptLine::Surface: {
            // Copied into locals so that the answers below can capture them by value; they are
            // called long after this line has run.
            const bool hit = l.add;
            const uint32_t kind = l.count;
            mSandbox.Answer("APIPhysic.RayIntersect", [hit](const Call& c) -> std::optional<Value> {
                if (!hit) return Value::Int(0);
                // The second argument is where the caller wants the hit written. On a miss it is
                // left untouched and 0 is returned.
                auto* out = static_cast<PSRayIntersectionOut*>(const_cast<void*>(c.values[1].p));
                out->iMaterial = 0;
                out->hEnvironment = 0;
                return Value::Int(1);
            });
            mSandbox.Answer("APIPhysic.ColMaterialGetParams", [kind](const Call& c) -> std::optional<Value> {
                // Answers the same kind for whatever material is asked about, so it doesn't matter
                // which one the ray reported.
                static_cast<PSColMaterialParams*>(const_cast<void*>(c.values[2].p))->uiSurfaceId = kind;
                return Value::Int(0);
            });
            break;
        }
        case ScriptLine::Decal: {
            // The description block (its size word first) and the placement stay alive for the
            // call: the request is sent.
            using Args = ParamDescBlocks::FXDecalInfoArgs;
            // Offsets in the builder count the size word, but its bytes don't contain it; the word
            // is put in front further down.
            tools::ParamBlockBuilder b(Args::kSize);
            b.F32(Args::kOffDepth, 1.0f);
            b.F32(Args::kOffSizeMin, 0.5f);
            b.F32(Args::kOffSizeMax, 0.5f);
            b.F32(Args::kOffFade, 2.0f);
            b.F32(Args::kOffGroupFirst, 20.0f);
            b.F32(Args::kOffGroupSecond, 30.0f);
            b.F32(Args::kOffOpacityMin, 1.0f);
            b.F32(Args::kOffOpacityMax, 1.0f);
            // One texture set holds all the CRCs on the line, each in an element of its own.
            const size_t set = b.List(Args::kOffTextureSets, 1, Args::kSetBytes)[0];
            const std::vector<size_t> tex = b.List(set + 16, uint32_t(l.payload.size() / 4), Args::kTextureBytes);
            for (size_t i = 0; i < tex.size(); ++i) {
                uint32_t crc = 0;
                // The first byte is the highest, so "12345678" becomes 0x12345678, just as it is
                // written. Payload handles and words use the opposite order.
                for (int k = 0; k < 4; ++k) crc = crc << 8 | l.payload[4 * i + k];
                b.U32(tex[i] + 12, crc);
            }
            std::vector<uint8_t> block(4, 0);
            const uint32_t size = uint32_t(b.Size());
            std::memcpy(block.data(), &size, 4);
            const std::vector<uint8_t> bytes = b.Bytes();
            block.insert(block.end(), bytes.begin(), bytes.end());
            BXMatrix4 m = BXMatrix4::sIdentity;
            // Turns the z axis around, and the next line moves the placement to y 1 and z 5.
            m.af[10] = -1.0f;
            m.af[13] = 1.0f, m.af[14] = 5.0f;
            FXDecalRequestData request{block.data(), &m};
            std::vector<uint8_t> payload(sizeof request);
            std::memcpy(payload.data(), &request, sizeof request);
            mSandbox.Send(mTarget, kMsg_RequestDecal, payload);
            break;
        }
        case ScriptLine::Action: {
            std::vector<uint8_t> record(12, 0);
            // The action id is the second of the record's three leading words; the parameters
            // follow at byte 12.
            std::memcpy(record.data() + 4, &l.message, 4);
            record.insert(record.end(), l.payload.begin(), l.payload.end());
            record.resize(record.size() + 16, 0);  // words the action may read past the given ones
            // pAction points into record, so it may be taken only after the vector has grown for
            // the last time, and record has to live until Send returns.
            struct {
                uint32_t hSender;
                const void* pAction;
            } data{0xFFFFFFFFu, record.data()};
            std::vector<uint8_t> bytes(sizeof data);
            std::memcpy(bytes.data(), &data, sizeof data);
            // A line without a name acts on the object under test.
            const Obj to = l.name.empty() ? mTarget : mSandbox.Find(l.name);
            if (!to.Valid()) {
                mSandbox.Note("no object " + l.name);
                break;
            }
            mSandbox.Send(to, 0x7C40FC59u, bytes);
            break;
        }
        case ScriptLine::Post: mSandbox.Post(mTarget, l.queue, l.message, l.payload); break;
        case ScriptLine::Delayed: mSandbox.PostDelayed(mTarget, l.message, l.payload, l.count); break;
        case ScriptLine::Input: world.SetInput(l.count, float(l.value)); break;
        case ScriptLine::Mask: world.SetInputMask(l.message); break;
        case ScriptLine::GameMask: AddGameMask(l.message, l.count); break;
        case ScriptLine::Flag: {
            // A script names only the kind of a flag, while removing one takes its handle, so each
            // added flag is remembered here as a pair of kind and handle.
            auto& held = l.word == "busy" ? mBusy : mPause;
            if (l.add) {
                const uint32_t h = AddGameFlag(l.word == "busy", l.count);
                held.emplace_back(l.count, h);
                break;
            }
            // Searches from the back, so the latest flag of that kind goes first. With none left
            // the line does nothing.
            for (auto it = held.rbegin(); it != held.rend(); ++it) {
                if (it->first != l.count) continue;
                RemoveGameFlag(l.word == "busy", it->second);
                // A reverse iterator's base points one past its element, so the next one's base is
                // the element itself. The erase makes the iterator invalid, hence the break.
                held.erase(std::next(it).base());
                break;
            }
            break;
        }
        case ScriptLine::Package: {
            FakePackage& p = world.Package(l.count);
            // The change is complete at once, with no loading or unloading under way. "active"
            // counts as loaded too.
            p.bLoading = false;
            p.bUnloading = false;
            p.bLoaded = l.word != "unloaded";
            p.bActive = l.word == "active";
            break;
        }
        case ScriptLine::Spawn: {
            SpawnOptions options;
            options.package = l.count;
            options.group = l.message;
            options.name = l.name.empty() ? l.word : l.name;
            // Name, package and group are in options before this call. Type and group mask are
            // written after it, so the line's own values stand.
            AddSandboxClassResources(l.word, options);
            options.type = l.objectType;
            options.groupMask = l.groupMask;
            // A word that isn't a logic class still gives an object of that name, without logic
            // and without the line's parameters, so other lines can refer to it.
            if (GLGetLogicFn(l.word.c_str()) != nullptr) mSandbox.Spawn(l.word, l.payload, options);
            else mSandbox.Spawn("", {}, options);
            break;
        }
        case ScriptLine::AnswerEntry:
            // One value without a condition is a fixed answer; anything else needs the function
            // below.
            if (l.values.size() <= 1 && l.count == 0) {
                mSandbox.AnswerValue(l.word, l.integer ? Value::Int(int64_t(l.value)) : Value::Float(l.value));
                break;
            }
            // Values and position are copies owned by this answer, so each line counts its own
            // calls.
            mSandbox.Answer(l.word, [values = l.values, next = size_t(0), when = l.count,
                                     match = l.whenValue](const Call& c) mutable -> std::optional<Value> {
                // Calls another "when" leaves out get the answers given before (or none).
                if (when != 0 && (c.values.size() < when || int64_t(uint32_t(c.values[when - 1].i)) != match)) {
                    // Also reached when the call has too few arguments. The argument is compared
                    // as an unsigned 32-bit number, so an argument of -1 matches "when 0
                    // 0xFFFFFFFF". A call passed over doesn't use up a value.
                    return std::nullopt;
                }
                const Value v = values[next];
                // Stays on the last value: for 3 5 7 the calls get 3, 5, 7, 7 and so on.
                if (next + 1 < values.size()) ++next;
                return v;
            });
            break;
        case ScriptLine::TimeScale: mSandbox.SetTimeScale(float(l.value)); break;
        case ScriptLine::MultiValue:
            if (gpAPILogic != nullptr) gpAPILogic->SetMultiValueState(l.count, l.message);
            break;
        case ScriptLine::Pad: {
            // One input update as the engine's input service sends it: the pad's values in,
            // the logic inputs written by the class under test.
            std::memset(mPad, 0, sizeof mPad);
            // The pad was cleared first, so a value not named on this line is 0; nothing is held
            // down from an earlier pad line.
            for (size_t k = 0; k + 8 <= l.payload.size(); k += 8) {
                uint32_t index = 0;
                float v = 0.0f;
                std::memcpy(&index, &l.payload[k], 4);
                std::memcpy(&v, &l.payload[k + 4], 4);
                if (index < kPadValueCount) mPad[index] = v;
            }
            std::memset(mLogic, 0, sizeof mLogic);
            // The message carries a pointer to this pointer. It and both arrays are members, so
            // the addresses remain good after the line is done.
            mPadPointer = mPad;
            InputUpdate_MsgData data{};
            data.uiConnectedPads = 1;
            data.uiLogicInputCount = kLogicValueCount;
            data.ppPadValues = &mPadPointer;
            data.pLogicInputs = mLogic;
            std::vector<uint8_t> bytes(sizeof data);
            std::memcpy(bytes.data(), &data, sizeof data);
            mSandbox.Send(mTarget, EngineMessages_e::kMsg_InputUpdate, bytes);
            break;
        }
        case ScriptLine::Movie: world.SetMovie(l.word, l.count); break;
        case ScriptLine::Cue: world.SetCue(l.word, float(l.value)); break;
        case ScriptLine::Resource: {
            std::vector<uint8_t> bytes = l.payload;
            std::string error;
            // Lines that LoadScriptResources didn't handle read their file now, with the path as
            // written. A failure is only noted, and no resource is stored.
            if (!l.loaded && !ReadResourceFile(l.word, &bytes, &error)) {
                mSandbox.Note(error);
                break;
            }
            world.SetBinary(l.message, bytes);
            break;
        }
        case ScriptLine::Cutscene: world.SetCutscene(l.word, float(l.value), l.count); break;
        case ScriptLine::Kill: {
            const Obj o = mSandbox.Find(l.name);
            if (!o.Valid() || gpAPIGameObj == nullptr) {
                mSandbox.Note("no object " + l.name);
                break;
            }
            gpAPIGameObj->Kill(mSandbox.Handle(o), nullptr);
            break;
        }
        case ScriptLine::Controlled: {
            const Obj o = mSandbox.Find(l.name);
            if (!o.Valid()) {
                mSandbox.Note("no object " + l.name);
                break;
            }
            // The named object becomes hero 0 and universe 0 the controlled one, so that code
            // asking for the controlled hero finds it.
            PlayerData::RegisterHero(mSandbox.Handle(o), 0);
            UniverseManager::smuiControlledUniverse = 0;
            if (l.add) {
                // In play, and without a skeleton: its position is where it is aimed at.
                GameManager::smuiSpawnStatus = 2;
                PlayerData::SetHeroAimBone(0, PlayerData::kNoBone);
            }
            break;
        }
    }
}

}  // namespace sandbox
