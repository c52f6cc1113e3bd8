// Animation tree resources: loading, checking, resolving and building from a description.
#include "Engine/Resources/RZAnimTree.h"

#include "Engine/Loading/CMChunkTypes.h"
#include "Engine/Resources/RZAnimRead.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZLE.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Platform/Os/Log.h"

// Loads an animation tree into flat arrays that refer to one another by index, or builds the same
// arrays from a TreeBuilder. Load reads the four sub-chunks in order, since the counts in the
// first fix the sizes required of the other three, and then has Check test the indices. ResolveCRC
// afterwards turns the cue CRCs of the leaves into referenced pointers, which UnresolveCRC gives
// back. InitializeFromBuilder counts the nodes first, and FillBlendersInfo then fills the sized
// arrays recursively.
BU_POOLED_CLASS_DEFINE(RZAnimTree, 16);

RZAnimTree::~RZAnimTree() {
    // The references must go back while the leaves still exist: Unload clears the array without
    // releasing the cues.
    UnresolveCRC();
    Unload();
}

void RZAnimTree::StaticInit() {
    if (sPool.GetTotalSlots() == 0) sPool.StaticInit(32, 32);
}

bool RZAnimTree::Load(LDChunk& chunk, BUStream& stream) {
    Unload();
    // Arrays filled before the failure are dropped too, so a refused tree is left empty rather
    // than half loaded.
    auto refuse = [&](const char* what) {
        VK_LOG("anim", "animation tree %08X refused: %s", GetCRC(), what);
        Unload();
        return false;
    };
    LDChunk sub;
    std::vector<uint8_t> b;
    if (chunk.IsClosed() || !chunk.ReadSub(sub, stream) || !RZAnimReadPayload(sub, stream, b) || b.size() < 12) {
        return refuse("counts missing");
    }
    const uint32_t cues = RZReadLE32(b.data()), blenders = RZReadLE32(b.data() + 4), links = RZReadLE32(b.data() + 8);
    // Limiting the counts first keeps the sum below from wrapping: it is at most 131070. For 3
    // cues and 2 blenders the payload must be 12 + 5 * 8 = 52 bytes.
    if (cues > kMaxNodes || blenders > kMaxNodes || links > kMaxNodes) return refuse("counts too large");
    if (b.size() != 12 + size_t(cues + blenders) * 8) return refuse("identifier maps do not match the counts");
    mCueIds.resize(cues);
    mBlenderIds.resize(blenders);
    // The two maps lie back to back, cues first. With 3 cues, entry 3 is the first of the blender
    // map.
    for (uint32_t i = 0; i < cues + blenders; ++i) {
        IdEntry& e = i < cues ? mCueIds[i] : mBlenderIds[i - cues];
        e.uiId = RZReadLE32(b.data() + 12 + 8 * i);
        e.uiIndex = RZReadLE32(b.data() + 16 + 8 * i);
    }
    if (!chunk.ReadSub(sub, stream) || !RZAnimReadPayload(sub, stream, b) || b.size() != size_t(cues) * 16) {
        return refuse("leaf records do not match the cue count");
    }
    mLeaves.resize(cues);
    // Fields are read one at a time because Leaf also holds a pointer that the 16-byte stored
    // record does not have.
    for (uint32_t i = 0; i < cues; ++i) {
        const uint8_t* p = b.data() + 16 * i;
        mLeaves[i].uiParent = RZReadLE32(p);
        mLeaves[i].uiPosition = RZReadLE32(p + 4);
        mLeaves[i].uiCueCRC = RZReadLE32(p + 8);
        mLeaves[i].uiFlags = RZReadLE32(p + 12);
    }
    if (!chunk.ReadSub(sub, stream) || !RZAnimReadPayload(sub, stream, b) || b.size() != size_t(blenders) * 20) {
        return refuse("blender records do not match the blender count");
    }
    mBlenders.resize(blenders);
    for (uint32_t i = 0; i < blenders; ++i) {
        const uint8_t* p = b.data() + 20 * i;
        mBlenders[i] = {RZReadLE32(p), RZReadLE32(p + 4), RZReadLE32(p + 8), RZReadLE32(p + 12), RZReadLEF32(p + 16)};
    }
    if (!chunk.ReadSub(sub, stream) || !RZAnimReadPayload(sub, stream, b) || b.size() != size_t(links) * 8) {
        return refuse("links do not match the link count");
    }
    mLinks.resize(links);
    for (uint32_t i = 0; i < links; ++i) mLinks[i] = {RZReadLE32(b.data() + 8 * i), RZReadLE32(b.data() + 8 * i + 4)};
    // Reads through whatever follows the links, so that the corruption test below covers the rest
    // of the body as well.
    while (chunk.ReadSub(sub, stream)) {
    }
    if (chunk.IsCorrupt() || stream.Fail()) return refuse("a sub-chunk runs past the body");
    // The maps are searched by halves: an unsorted one would miss identifiers silently.
    auto sorted = [](const std::vector<IdEntry>& m) {
        // Equal neighbours pass; only a falling identifier is refused.
        for (size_t i = 1; i < m.size(); ++i)
            if (m[i - 1].uiId > m[i].uiId) return false;
        return true;
    };
    if (!sorted(mCueIds)) return refuse("the cue identifier map is not sorted");
    if (!sorted(mBlenderIds)) return refuse("the blender identifier map is not sorted");
    if (!Check()) return refuse("an index names nothing of the tree");
    VK_LOG("anim", "animation tree %08X loaded: %u cues, %u blenders, %u links", GetCRC(), cues, blenders, links);
    return true;
}

// Takes its limits from the array sizes, so it is meaningful only after all five arrays are
// filled.
bool RZAnimTree::Check() const {
    const uint32_t cues = GetCueCount(), blenders = GetBlenderCount(), links = GetLinkCount();
    for (const Leaf& l : mLeaves) {
        if (l.uiParent >= blenders || l.uiPosition >= kMaxChildren) return false;
    }
    for (const Blender& b : mBlenders) {
        // The first link is compared before the subtraction, which could otherwise wrap below
        // zero. With 5 links, first link 4 and 2 children, 2 > 5 - 4 refuses the blender.
        if (b.uiChildCount > kMaxChildren || b.uiFirstLink > links || b.uiChildCount > links - b.uiFirstLink) return false;
    }
    for (const Link& k : mLinks) {
        if (k.uiKind > kLink_Blender) return false;
        if (k.uiKind == kLink_Cue && k.uiIndex >= cues) return false;
        if (k.uiKind == kLink_Blender && k.uiIndex >= blenders) return false;
    }
    for (const IdEntry& e : mCueIds) {
        // An index of 0xFFFFFFFF marks an entry that names no cue and is accepted.
        if (e.uiIndex != 0xFFFFFFFFu && e.uiIndex >= cues) return false;
    }
    for (const IdEntry& e : mBlenderIds) {
        if (e.uiIndex != 0xFFFFFFFFu && e.uiIndex >= blenders) return false;
    }
    return true;
}

void RZAnimTree::Unload() {
    mCueIds.clear();
    mBlenderIds.clear();
    mLeaves.clear();
    mBlenders.clear();
    mLinks.clear();
}

void RZAnimTree::ResolveCRC(uint32_t package) {
    RZResource::ResolveCRC(package);
    for (Leaf& l : mLeaves) {
        // Skipping leaves that already have a cue means a repeated call takes no second reference.
        if (l.pCue || l.uiCueCRC == 0xFFFFFFFFu || !gpResourceMgrPtr) continue;
        RZResource* r = gpResourceMgrPtr->GetResourceByCRC(kRes_AnimationCue, l.uiCueCRC);
        // The type is tested before the cast; a resource of another type is released at once,
        // since the leaf will not keep it.
        if (r && r->GetType() == kRes_AnimationCue) {
            l.pCue = static_cast<RZAnimationCue*>(r);
        } else if (r) {
            r->Release();
        }
    }
}

void RZAnimTree::UnresolveCRC() {
    for (Leaf& l : mLeaves) {
        if (l.pCue) l.pCue->Release();
        l.pCue = nullptr;
    }
    RZResource::UnresolveCRC();
}

int RZAnimTree::InitializeFromBuilder(const TreeBuilder& builder) {
    // Tested before Unload, so a refused description leaves the present tree untouched.
    if (builder.auiNodes[0] != 1) return 0;
    Unload();
    uint32_t cues = 0, blenders = 0;
    // Level by level (widths 1, 2, 4, ...), stopping after the first level without a blender.
    for (uint32_t start = 0, width = 1; start < 8; start += width, width *= 2) {
        uint32_t levelBlenders = 0;
        for (uint32_t i = start; i < start + width && i < 8; ++i) {
            if (builder.auiNodes[i] == 1) ++levelBlenders;
            if (builder.auiNodes[i] == 2) ++cues;
        }
        blenders += levelBlenders;
        if (levelBlenders == 0) break;
    }
    // Each node but the root hangs from one link. Nodes {1, 1, 2, 2, 2} give 2 blenders, 3 cues
    // and 4 links.
    const uint32_t links = cues + blenders - 1;
    // A TreeBuilder carries no identifiers, so both maps hold default entries.
    mCueIds.assign(cues, IdEntry{});
    mBlenderIds.assign(blenders, IdEntry{});
    mLeaves.assign(cues, Leaf{});
    mBlenders.assign(blenders, Blender{});
    mLinks.assign(links ? links : 1, Link{});
    uint32_t b = 0, c = 0, k = 0;
    FillBlendersInfo(builder, 0, b, c, k);
    mLinks.resize(links);
    return 1;
}

// Numbers blenders children first, so the root gets the last index. For nodes {1, 1, 2, 2, 2},
// node 1 becomes blender 0 with cues 0 and 1, and the root becomes blender 1 with blender 0 and
// cue 2 as children.
uint32_t RZAnimTree::FillBlendersInfo(const TreeBuilder& builder, uint32_t node, uint32_t& blenderCounter,
                                      uint32_t& cueCounter, uint32_t& linkCounter) {
    auto entry = [&](uint32_t i) -> uint8_t { return i < 8 ? builder.auiNodes[i] : 0; };
    Link left, right;
    bool hasRight = true;
    uint32_t leftCue = 0xFFFFFFFFu, rightCue = 0xFFFFFFFFu;
    if (entry(2 * node + 1) == 1) {
        left = {FillBlendersInfo(builder, 2 * node + 1, blenderCounter, cueCounter, linkCounter), kLink_Blender};
    } else {
        leftCue = cueCounter++;
        left = {leftCue, kLink_Cue};
    }
    if (entry(2 * node + 2) == 1) {
        // A tree with a single cue has no second one to hand out, so its blenders get one child
        // where the right side is not a blender.
        right = {FillBlendersInfo(builder, 2 * node + 2, blenderCounter, cueCounter, linkCounter), kLink_Blender};
    } else if (mLeaves.size() == 1) {
        hasRight = false;
    } else {
        rightCue = cueCounter++;
        right = {rightCue, kLink_Cue};
    }
    // Index and links are taken after both recursive calls, which advance the same counters. This
    // keeps a blender's links next to each other, as uiFirstLink and uiChildCount require.
    const uint32_t index = blenderCounter;
    if (index < mBlenders.size()) {
        Blender& bl = mBlenders[index];
        bl.uiChildCount = hasRight ? 2 : 1;
        bl.uiFirstLink = linkCounter;
        bl.uiFlags = 1;
        bl.fWeight = 1.0f;
    }
    if (linkCounter < mLinks.size()) mLinks[linkCounter] = left;
    if (hasRight && linkCounter + 1 < mLinks.size()) mLinks[linkCounter + 1] = right;
    linkCounter += hasRight ? 2 : 1;
    // A side that is a blender, or is absent, still has cue index 0xFFFFFFFF, which fails the size
    // test and writes nothing.
    if (leftCue < mLeaves.size()) mLeaves[leftCue] = {index, 0, 0xFFFFFFFFu, nullptr, 0};
    if (rightCue < mLeaves.size()) mLeaves[rightCue] = {index, 1, 0xFFFFFFFFu, nullptr, 0};
    ++blenderCounter;
    return index;
}
