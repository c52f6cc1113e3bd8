// RZAnimTree: the animation tree resource (type 24): cues (leaves) under blenders joined by
// links, from which blend trees are built.
#pragma once

#include <cstdint>
#include <vector>

#include "BaseUtils/Containers/BUPool.h"
#include "Engine/Resources/RZResource.h"

class RZAnimationCue;

// Eight bytes describing a small tree: byte i is node i of a complete binary tree in
// breadth-first order (children of i at 2i + 1 and 2i + 2): 1 blender, 2 cue, else nothing.
struct TreeBuilder {
    uint8_t auiNodes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class RZAnimTree : public RZResource {
    BU_POOLED_CLASS(RZAnimTree, 16)

public:
    static constexpr uint32_t kMaxChildren = 8;
    static constexpr uint32_t kMaxNodes = 0xFFFF;
    enum LinkKinds_e : uint32_t { kLink_None = 0, kLink_Cue = 1, kLink_Blender = 2 };
    enum LeafFlags_e : uint32_t { kLeaf_Loop = 1, kLeaf_Hold = 2, kLeaf_NoRootMotion = 4, kLeaf_Main = 8 };

    struct IdEntry {
        uint32_t uiId = 0xFFFFFFFFu;
        uint32_t uiIndex = 0xFFFFFFFFu;
    };
    struct Leaf {
        uint32_t uiParent = 0;
        uint32_t uiPosition = 0;
        uint32_t uiCueCRC = 0xFFFFFFFFu;      // name CRC of the default cue, -1 none
        RZAnimationCue* pCue = nullptr;      // after ResolveCRC (one reference)
        uint32_t uiFlags = 0;
    };
    struct Blender {
        uint32_t uiWord0 = 0;
        uint32_t uiChildCount = 0;
        uint32_t uiFirstLink = 0;
        uint32_t uiFlags = 0;
        float fWeight = 1.0f;
    };
    struct Link {
        uint32_t uiIndex = 0;
        uint32_t uiKind = kLink_None;
    };

    explicit RZAnimTree(uint32_t crc) : RZResource(kRes_AnimTree, crc) {}
    ~RZAnimTree() override;
    static void StaticInit();

    // Four sub-chunks: counts and identifier maps, leaves, blenders, links; each must hold
    // exactly its records, and every index (parent blender, child position, first link, child
    // count, link target) must name something of the tree. Refused otherwise ("anim" line).
    bool Load(LDChunk& chunk, BUStream& stream) override;
    void Unload() override;
    // Leaves naming a cue take that animation cue (type 23) with a reference; absent: none.
    void ResolveCRC(uint32_t package) override;
    void UnresolveCRC() override;
    // Builds the tree a TreeBuilder describes. 0 when entry 0 is not a blender.
    int InitializeFromBuilder(const TreeBuilder& builder);
    // Fills blender `node` and its sub-trees (recursive); answers the blender's index.
    uint32_t FillBlendersInfo(const TreeBuilder& builder, uint32_t node, uint32_t& blenderCounter,
                              uint32_t& cueCounter, uint32_t& linkCounter);

    uint32_t GetCueCount() const { return uint32_t(mLeaves.size()); }
    uint32_t GetBlenderCount() const { return uint32_t(mBlenders.size()); }
    uint32_t GetLinkCount() const { return uint32_t(mLinks.size()); }
    const std::vector<IdEntry>& GetCueIds() const { return mCueIds; }
    const std::vector<IdEntry>& GetBlenderIds() const { return mBlenderIds; }
    const std::vector<Leaf>& GetLeaves() const { return mLeaves; }
    const std::vector<Blender>& GetBlenders() const { return mBlenders; }
    const std::vector<Link>& GetLinks() const { return mLinks; }

private:
    bool Check() const;
    std::vector<IdEntry> mCueIds;
    std::vector<IdEntry> mBlenderIds;
    std::vector<Leaf> mLeaves;
    std::vector<Blender> mBlenders;
    std::vector<Link> mLinks;
};
