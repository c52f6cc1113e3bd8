// The challenge node map's data and rules.
#include "GameAssets/GameLogic/WebOfChallenge/WebOfChallenge/WebOfChallengeNodeMap.h"

#include <cmath>
#include <cstring>

#include "Platform/Os/Log.h"

namespace webmap {
namespace {

// Little-endian words at checked offsets.
struct MapReader {
    const uint8_t* p;
    size_t size;
    bool Word(size_t off, uint32_t& v) const {
        // The first test keeps size - off from wrapping around. With 10 bytes, offset 8 leaves 2
        // and is refused.
        if (off > size || size - off < 4) return false;
        v = uint32_t(p[off]) | uint32_t(p[off + 1]) << 8 | uint32_t(p[off + 2]) << 16 | uint32_t(p[off + 3]) << 24;
        return true;
    }
    bool Float(size_t off, float& f) const {
        uint32_t v;
        if (!Word(off, v)) return false;
        // The bits are copied rather than converted, since the word holds a float's
        // representation.
        std::memcpy(&f, &v, 4);
        return true;
    }
};

}  // namespace

float BaseScaleOfKind(uint32_t kind) {
    switch (kind) {
    case 2:
    case 4: return 1.25f;
    case 5: return 1.5f;
    default: return 1.0f;
    }
}

bool ParseNodeMap(const uint8_t* data, size_t size, NodeMapFile& out) {
    out.nodes.clear();
    out.links.clear();
    // Null data is treated as zero bytes, so the first read fails and takes the normal refusal
    // path.
    const MapReader r{data, data != nullptr ? size : 0};
    uint32_t n = 0;
    if (!r.Word(0, n)) {
        VK_LOG("challenge", "node map refused: %zu bytes", r.size);
        return false;
    }
    // The count is checked before it sizes anything, which bounds the node part at 4 + 16 * 128 =
    // 2052 bytes.
    if (n > kMaxNodes) {
        VK_LOG("challenge", "node map refused: %u nodes (at most %u)", n, kMaxNodes);
        return false;
    }
    uint32_t m = 0;
    const size_t linkAt = 4 + 16 * size_t(n);
    // Dividing the remaining bytes avoids an overflow from multiplying an untested m by 8. With n
    // = 2 the link count sits at byte 36, and 64 bytes leave room for (64 - 36 - 4) / 8 = 3 links.
    if (!r.Word(linkAt, m) || (r.size - linkAt - 4) / 8 < m) {
        VK_LOG("challenge", "node map refused: %zu bytes for %u nodes and %u links", r.size, n, m);
        return false;
    }
    out.nodes.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        NodeRecord& rec = out.nodes[i];
        const size_t at = 4 + 16 * size_t(i);
        // The results of these reads can be ignored because the size check above already covers
        // each record.
        r.Word(at, rec.uiKind);
        r.Float(at + 4, rec.fX);
        r.Float(at + 8, rec.fY);
        r.Word(at + 12, rec.uiTableIndex);
        if (!std::isfinite(rec.fX) || !std::isfinite(rec.fY)) rec.fX = rec.fY = 0.0f;
        const uint32_t limit = IsChallengeKind(rec.uiKind) ? kChallengeIndexLimit : kPackageIndexLimit;
        if (rec.uiTableIndex != kNoIndex && rec.uiTableIndex >= limit) {
            VK_LOG("challenge", "node map: node %u dropped (table index %u, kind %u)", i, rec.uiTableIndex, rec.uiKind);
            // The node is kept because links name nodes by position; removing it would shift the
            // ones after it.
            rec.uiTableIndex = kNoIndex;
        }
    }
    out.links.resize(m);
    for (uint32_t k = 0; k < m; ++k) {
        r.Word(linkAt + 4 + 8 * size_t(k), out.links[k].uiA);
        r.Word(linkAt + 8 + 8 * size_t(k), out.links[k].uiB);
    }
    return true;
}

// The caller must fill the rows with kNoNode first, one row per node. Duplicate links are not
// merged and take a slot pair each.
uint32_t PlaceLinks(const std::vector<LinkRecord>& links, uint32_t nodeCount, uint8_t (*slots)[kLinkSlots]) {
    uint32_t placed = 0;
    for (const LinkRecord& l : links) {
        if (l.uiA >= nodeCount || l.uiB >= nodeCount) continue;
        uint8_t* a = slots[l.uiA];
        uint8_t* b = slots[l.uiB];
        uint32_t sa = kLinkSlots, sb = kLinkSlots;
        for (uint32_t s = 0; s < kLinkSlots && sa == kLinkSlots; ++s) if (a[s] == kNoNode) sa = s;
        if (sa == kLinkSlots) continue;
        // The first end is written before the second is searched, so that a link from a node to
        // itself takes two different slots.
        a[sa] = uint8_t(l.uiB);
        for (uint32_t s = 0; s < kLinkSlots && sb == kLinkSlots; ++s) if (b[s] == kNoNode) sb = s;
        if (sb == kLinkSlots) {
            a[sa] = kNoNode;  // the other end is full: the link goes
            continue;
        }
        b[sb] = uint8_t(l.uiA);
        ++placed;
    }
    return placed;
}

StrandColour PackageStrandColour(uint32_t indexA, uint32_t indexB) {
    StrandColour c;
    // The lower index decides, so the order of the ends doesn't matter: 70 and 50 give colour 1.
    const uint32_t low = indexA < indexB ? indexA : indexB;
    if (low <= 38) c.iIndex = 0;
    else if (low <= 67) c.iIndex = 1;
    else if (low <= 81) c.iIndex = 2;
    if (c.iIndex >= 0) c.ucKind = StrandColour::kPackage;
    return c;
}

float WaveZ(float x, float y, float phase) {
    // Phase 4 is one full turn of the sine, which is why the caller can wrap its phase at 4
    // without a visible jump.
    return 0.05f * std::sin(x + y + phase * 1.5707963267948966f);
}

int32_t PickCandidate(Vec2 dir, Vec2 from, const Vec2* to, uint32_t count) {
    int32_t best = -1;
    float bestScore = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        float ux = to[i].x - from.x, uy = to[i].y - from.y;
        const float len = std::sqrt(ux * ux + uy * uy);
        if (len < 0.000001f) {
            ux = 0.0f;
            uy = 0.0f;  // (0, 0, 1): nothing in the plane
        } else {
            ux /= len;
            uy /= len;
        }
        // For a stick of (1, 0) the y test can't fail, so candidates above and below both stay in
        // the running.
        if (dir.x * ux < 0.0f || dir.y * uy < 0.0f) continue;
        const float score = dir.x * ux + dir.y * uy;
        // The strict comparison against 0 rejects candidates at a right angle and those lying on
        // the start point. For (1, 0), unit directions (0.6, 0.8) and (0.8, -0.6) score 0.6 and
        // 0.8, so the second wins.
        if (score > bestScore) {
            bestScore = score;
            best = int32_t(i);
        }
    }
    return best;
}

bool NavRepeat::Tick(float dt, float x, float y) {
    if (std::fabs(x) < 0.3f && std::fabs(y) < 0.3f) {
        // A zero timer lets the first tick after the stick is pushed return true at once.
        fTimer = 0.0f;
        uiCount = 0;
        return false;
    }
    fTimer -= dt;
    // The timer stays expired until Moved sets it again, so a push that finds no neighbour is
    // tried again on the next tick.
    return !(fTimer > 0.0f);
}

void NavRepeat::Moved() {
    ++uiCount;
    fTimer = uiCount == 1 ? 0.3f : 0.15f;
}

}  // namespace webmap
