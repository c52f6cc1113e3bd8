// Blend trees: cues (leaves) under blenders (inner nodes) built from a tree resource. The root
// blender is always the last one; every walk starts there.
#pragma once

#include <cstdint>

class ANAnimationHandler;
class ANAnimCue;
class ANBlender;
class ANAnimBuffer;
class ANAnimationTree;
class RZAnimTree;
class ANTreeUpdate;

using AnimTreeHandle = uint32_t;  // (slot << 16) | serial; ~0u is no tree

// A cue or blender found by tree and identifier: the handle of the tree it was found in and the
// node (ANAnimCue* or ANBlender*).
struct ANOperationFastAccess {
    AnimTreeHandle hTree = 0xFFFFFFFFu;
    void* pNode = nullptr;
};

// The head shared by cues and blenders: flags word and identifier.
class ANNode {
public:
    enum : uint32_t {
        kIndexMask = 0xFF, kKind_Cue = 0x100, kKind_Blender = 0x200, kKindMask = 0x300, kFlag_Updated = 0x400,
        kFlag_Moves = 0x800, kFlag_Active = 0x1000
    };
    explicit ANNode(uint32_t flags) : uiFlags(flags) {}
    uint32_t GetIndex() const { return uiFlags & kIndexMask; }
    bool IsCue() const { return (uiFlags & kKindMask) == kKind_Cue; }
    // Whether the node contributes this update (cue or blender rule).
    int IsActive(ANAnimationHandler& handler, ANTreeUpdate& update, bool recompute, bool deep);

    uint32_t uiFlags;
    uint32_t uiId = 0xFFFFFFFFu;
};

class ANTree {
public:
    enum Type_e : int { kType_Blend = 0, kType_Anim = 1, kType_Util = 2 };
    ANTree() = default;
    virtual ~ANTree();
    ANTree(const ANTree&) = delete;
    ANTree& operator=(const ANTree&) = delete;
    virtual int GetType() const = 0;
    // Drops the reference on the tree resource.
    virtual void ReleaseTreeResource();

    // Builds cues and blenders from tree (one reference taken); false, with the tree left
    // empty and an "anim" line, when its links are out of range or its root is no blender.
    bool InitializeFromResource(ANAnimationHandler& handler, RZAnimTree* tree);
    // Stops and frees every cue, frees every blender and the tree resource.
    void DeleteTree(ANAnimationHandler& handler);
    // Ends the registration and empties the tree.
    void Terminate(ANAnimationHandler& handler);
    // Rebuilds from the source's resource; nothing when it has none.
    void Copy(ANAnimationHandler& handler, const ANTree& source);

    ANAnimCue* AnimCueGet(uint32_t index) const { return index < muiCueCount ? mppCues[index] : nullptr; }
    ANBlender* BlenderGet(uint32_t index) const { return index < muiBlenderCount ? mppBlenders[index] : nullptr; }
    ANBlender* GetRootBlender() const { return muiBlenderCount ? mppBlenders[muiBlenderCount - 1] : nullptr; }
    uint32_t GetCueCount() const { return muiCueCount; }
    uint32_t GetBlenderCount() const { return muiBlenderCount; }
    RZAnimTree* GetResource() const { return mpResource; }
    // The tree's result buffer, made on first use (the root tree's is reset to the rest pose).
    ANAnimBuffer* GetBuffer(ANAnimationHandler& handler);
    ANAnimBuffer* PeekBuffer() const { return mpBuffer; }
    // Name CRC of the tree resource (0 without one).
    uint32_t GetResourceCRC() const;
    // Cue / blender of an identifier by binary search of the resource's sorted id table; null
    // when absent.
    ANAnimCue* FindCue(uint32_t id) const;
    ANBlender* FindBlender(uint32_t id) const;

    AnimTreeHandle mHandle = -1;

protected:
    RZAnimTree* mpResource = nullptr;
    ANAnimCue** mppCues = nullptr;
    ANBlender** mppBlenders = nullptr;
    uint32_t muiCueCount = 0;
    uint32_t muiBlenderCount = 0;
    ANAnimBuffer* mpBuffer = nullptr;
    ANAnimationHandler* mpBufferOwner = nullptr;
};

// The root tree of a handler.
class ANTreeBlend : public ANTree {
public:
    int GetType() const override { return kType_Blend; }
};

// The tree of a nested tree slot.
class ANTreeAnim : public ANTree {
public:
    explicit ANTreeAnim(ANAnimationTree* owner) : pOwner(owner) {}
    int GetType() const override { return kType_Anim; }
    ANAnimationTree* pOwner;
};

// The tree of a transition or a cutscene start.
class ANTreeUtil : public ANTree {
public:
    int GetType() const override { return kType_Util; }
    void ReleaseTreeResource() override { ANTree::ReleaseTreeResource(); }
};
