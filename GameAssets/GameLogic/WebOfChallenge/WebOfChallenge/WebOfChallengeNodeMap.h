// The challenge node map's data and rules, apart from any object: the binary map resource
// (nodes and links) read through a bounds-checked reader, the placing of links into each node's
// eight slots, the strands' colours, the wave, the stick's choice of a neighbour and its repeat.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace webmap {

constexpr uint32_t kMaxNodes = 128;
constexpr uint32_t kLinkSlots = 8;
constexpr uint8_t kNoNode = 255;
constexpr uint32_t kNoIndex = 255;
constexpr uint32_t kChallengeIndexLimit = 70;
constexpr uint32_t kPackageIndexLimit = 100;

// One node as the resource gives it.
struct NodeRecord {
    uint32_t uiKind = 0;
    float fX = 0.0f;
    float fY = 0.0f;
    uint32_t uiTableIndex = kNoIndex;
};

struct LinkRecord {
    uint32_t uiA = 0;
    uint32_t uiB = 0;
};

struct NodeMapFile {
    std::vector<NodeRecord> nodes;
    std::vector<LinkRecord> links;
};

// A node of kind 1 is a challenge; kind 0 only with its id's flag (never set by the resource).
inline bool IsChallengeKind(uint32_t kind, uint8_t flag = 0) { return kind == 1 || (kind == 0 && flag != 0); }
// A package node's base scale by kind (challenges 1.0).
float BaseScaleOfKind(uint32_t kind);

// Reads the map: u32 n, n records of 16 bytes, u32 m, m links of 8 bytes. False (the map is
// refused, `out` empty) when n is above 128 or the data is shorter than 8 + 16 n + 8 m. A node
// whose table index lies past its table (70 challenges, 100 packages) keeps its place with no
// table index. Each refusal or dropped node logs one `challenge` line.
bool ParseNodeMap(const uint8_t* data, size_t size, NodeMapFile& out);

// Places the links into the nodes' slots (255 empty): each link whose ends are both below the
// node count takes the first empty slot at each end; when either end is full it is dropped.
// Returns the number of links placed.
uint32_t PlaceLinks(const std::vector<LinkRecord>& links, uint32_t nodeCount, uint8_t (*slots)[kLinkSlots]);

// A strand's colour: none, a game session's colour, or one of the three package colours.
struct StrandColour {
    enum Kind_e : uint8_t { kNone = 0, kSession = 1, kPackage = 2 };
    uint8_t ucKind = kNone;
    int32_t iIndex = -1;
};
// Between two packages, by their table indices: either at most 38 → 0, else at most 67 → 1,
// else at most 81 → 2, else none.
StrandColour PackageStrandColour(uint32_t indexA, uint32_t indexB);

// The wave's height at rest position (x, y) and phase.
float WaveZ(float x, float y, float phase);

// A 2D vector of the map plane.
struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
};
// The stick's choice among candidates: `dir` the normalised stick, `from` the selected node's
// position, `to` the candidates' positions. A candidate is skipped when either component of its
// unit direction has the opposite sign of the stick's; the first with the highest positive dot
// product wins. -1 when none.
int32_t PickCandidate(Vec2 dir, Vec2 from, const Vec2* to, uint32_t count);

// The stick's repeat: a move at once, the next after 0.3 s, later ones every 0.15 s; releasing
// the stick starts again.
struct NavRepeat {
    float fTimer = 0.0f;
    uint32_t uiCount = 0;
    // False while the stick rests (both axes below 0.3) or the wait runs; true: try a move now.
    bool Tick(float dt, float x, float y);
    // A move was made.
    void Moved();
};

// The first entry of an advertise list of `count` entries that is shown (only the last three).
inline uint32_t FirstAdvertised(uint32_t count) { return count > 3 ? count - 3 : 0; }

}  // namespace webmap
