// Building, copying and emptying blend trees.
#include "Engine/Animation/TreeStruct/ANTree.h"

#include <new>

#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/Animation/TreeStruct/ANBlender.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Platform/Os/Log.h"

// Builds a blend tree from a resource, finds its nodes by identifier and empties it again.
// InitializeFromResource checks the resource's links, makes all nodes, initialises the blenders
// and then hangs each cue under its parent; Copy goes the same way with the source's resource.
// Nodes and the resource reference go in DeleteTree, not in the destructor, so Terminate has to
// run before a built tree is destroyed. The result buffer lives apart from the nodes: it survives
// a rebuild and is given back on destruction. Nodes are told apart by the kind bits in their
// flags, which pick the cast here.
int ANNode::IsActive(ANAnimationHandler& handler, ANTreeUpdate& update, bool recompute, bool deep) {
    if (IsCue()) return static_cast<ANAnimCue*>(this)->IsActive(handler, update, recompute, deep);
    return static_cast<ANBlender*>(this)->IsActive(handler, update, recompute, deep);
}

ANTree::~ANTree() {
    // A tree destroyed without Terminate leaves no handle behind.
    ANAnimationMgr::TreeUnregister(this);
    // The destructor gets no handler, so the buffer goes back to the one GetBuffer remembered.
    if (mpBuffer && mpBufferOwner) Buffer::ReleaseBuffer(*mpBufferOwner, mpBuffer);
    mpBuffer = nullptr;
}

void ANTree::ReleaseTreeResource() {
    if (mpResource) mpResource->Release();
    mpResource = nullptr;
}

namespace {
// Every index of the resource names something of the tree, the root is a blender and blender
// children come before their parents (no cycles).
bool TreeShapeValid(const RZAnimTree& t) {
    const uint32_t cues = t.GetCueCount(), blenders = t.GetBlenderCount(), links = t.GetLinkCount();
    // At most 256 cues, so the highest index, 255, still fits the eight bits of
    // ANNode::kIndexMask.
    if (!blenders || cues > 256 || blenders > 256) return false;
    for (const RZAnimTree::Leaf& l : t.GetLeaves()) {
        // The parent is checked first because the next line indexes the blender table with it.
        if (l.uiParent >= blenders || l.uiPosition >= RZAnimTree::kMaxChildren) return false;
        if (l.uiPosition >= t.GetBlenders()[l.uiParent].uiChildCount) return false;
    }
    for (uint32_t b = 0; b < blenders; ++b) {
        const RZAnimTree::Blender& r = t.GetBlenders()[b];
        // Written as a subtraction so that first link plus count cannot wrap. With 10 links, first
        // link 8 and count 3, 3 > 10 - 8 refuses the blender; the test before it keeps the
        // subtraction from going below zero.
        if (r.uiChildCount > RZAnimTree::kMaxChildren || r.uiFirstLink > links || r.uiChildCount > links - r.uiFirstLink) {
            return false;
        }
        for (uint32_t i = 0; i < r.uiChildCount; ++i) {
            const RZAnimTree::Link& k = t.GetLinks()[r.uiFirstLink + i];
            // A blender linking to itself or to a later one is refused, so the last blender, the
            // root, is nobody's child.
            if (k.uiKind == RZAnimTree::kLink_Blender && k.uiIndex >= b) return false;
            if (k.uiKind == RZAnimTree::kLink_Cue && k.uiIndex >= cues) return false;
        }
    }
    return true;
}
}  // namespace

bool ANTree::InitializeFromResource(ANAnimationHandler& handler, RZAnimTree* tree) {
    // The old tree goes first, so a null or refused resource leaves this tree empty and not as it
    // was.
    if (mpResource) DeleteTree(handler);
    if (!tree) return false;
    if (!TreeShapeValid(*tree)) {
        VK_LOG("anim", "tree %08X refused: a link names a node out of range or the root is no blender", tree->GetCRC());
        return false;
    }
    tree->Get();
    mpResource = tree;
    muiCueCount = tree->GetCueCount();
    muiBlenderCount = tree->GetBlenderCount();
    // One block holds both tables, cues first: 5 cues and 2 blenders use entries 0 to 4 and 5 to
    // 6. DeleteTree frees the block through mppCues, its start.
    void** arr = new (std::nothrow) void*[muiCueCount + muiBlenderCount];
    if (!arr) {
        muiCueCount = muiBlenderCount = 0;
        ReleaseTreeResource();
        return false;
    }
    mppCues = reinterpret_cast<ANAnimCue**>(arr);
    mppBlenders = reinterpret_cast<ANBlender**>(arr + muiCueCount);
    for (uint32_t i = 0; i < muiCueCount; ++i) {
        mppCues[i] = new ANAnimCue();
        mppCues[i]->pTree = this;
    }
    for (uint32_t i = 0; i < muiBlenderCount; ++i) {
        mppBlenders[i] = new ANBlender();
        mppBlenders[i]->pTree = this;
    }
    // Initialize is handed the whole tree, so every node exists before the first call.
    for (uint32_t i = 0; i < muiBlenderCount; ++i) mppBlenders[i]->Initialize(handler, i, *this);
    for (uint32_t i = 0; i < muiCueCount; ++i) {
        ANAnimCue* c = mppCues[i];
        c->uiId = 0xFFFFFFFFu;
        // The table is sorted by identifier, not by index, hence the linear search. A cue without
        // an entry keeps 0xFFFFFFFF.
        for (const RZAnimTree::IdEntry& e : tree->GetCueIds()) {
            if (e.uiIndex == i) {
                c->uiId = e.uiId;
                break;
            }
        }
        c->uiFlags = (c->uiFlags & ~ANNode::kIndexMask) | (i & ANNode::kIndexMask);
        // Leaf i describes cue i. The parent's own modes are set again after each cue is attached,
        // so the calls run with the new child in place.
        const RZAnimTree::Leaf& leaf = tree->GetLeaves()[i];
        ANBlender* parent = mppBlenders[leaf.uiParent];
        parent->apChildren[leaf.uiPosition] = c;
        parent->SetUpdateChildren(handler, parent->uiMode & ANBlender::kMode_UpdateMask, false);
        parent->SetMoveChildren((parent->uiMode & ANBlender::kMode_MoveMask) >> 8);
    }
    return true;
}

void ANTree::DeleteTree(ANAnimationHandler& handler) {
    for (uint32_t i = 0; i < muiCueCount; ++i) {
        if (!mppCues[i]) continue;
        // A cue is stopped while the blenders still exist, and its entry is nulled so that
        // AnimCueGet cannot return a freed cue.
        mppCues[i]->Stop(handler, true);
        delete mppCues[i];
        mppCues[i] = nullptr;
    }
    for (uint32_t i = 0; i < muiBlenderCount; ++i) {
        delete mppBlenders[i];
        mppBlenders[i] = nullptr;
    }
    delete[] reinterpret_cast<void**>(mppCues ? static_cast<void*>(mppCues) : static_cast<void*>(mppBlenders));
    mppCues = nullptr;
    mppBlenders = nullptr;
    muiCueCount = muiBlenderCount = 0;
    ReleaseTreeResource();
}

void ANTree::Terminate(ANAnimationHandler& handler) {
    ANAnimationMgr::TreeUnregister(this);
    if (mpResource) DeleteTree(handler);
}

void ANTree::Copy(ANAnimationHandler& handler, const ANTree& source) {
    // A source without a resource leaves this tree untouched. Otherwise the nodes are new ones;
    // nothing that the source's cues are playing is carried over.
    if (!source.mpResource) return;
    InitializeFromResource(handler, source.mpResource);
}

ANAnimBuffer* ANTree::GetBuffer(ANAnimationHandler& handler) {
    // Once a buffer exists the handler argument is ignored. If none could be had, the next call
    // tries again.
    if (mpBuffer) return mpBuffer;
    mpBuffer = Buffer::GetBufferFromMemory(handler, false);
    mpBufferOwner = &handler;
    if (mpBuffer && GetType() == kType_Blend) Buffer::ResetToModel(handler, mpBuffer);
    return mpBuffer;
}

uint32_t ANTree::GetResourceCRC() const { return mpResource ? mpResource->GetCRC() : 0; }

namespace {
// Binary search of a table sorted by id (unsigned); the index or -1.
int64_t FindId(const std::vector<RZAnimTree::IdEntry>& table, uint32_t id) {
    // Searches the half-open range [lo, hi). For id 9 in {3, 7, 9}, mid 1 holds 7, so lo becomes 2
    // and the next probe matches. The 64-bit result keeps -1 apart from every 32-bit index.
    size_t lo = 0, hi = table.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (table[mid].uiId < id) lo = mid + 1;
        else if (table[mid].uiId > id) hi = mid;
        else return table[mid].uiIndex;
    }
    return -1;
}
}  // namespace

ANAnimCue* ANTree::FindCue(uint32_t id) const {
    if (!mpResource) return nullptr;
    const int64_t i = FindId(mpResource->GetCueIds(), id);
    // AnimCueGet checks the range, so a table entry naming a cue beyond the count gives null.
    return i < 0 ? nullptr : AnimCueGet(uint32_t(i));
}

ANBlender* ANTree::FindBlender(uint32_t id) const {
    if (!mpResource) return nullptr;
    const int64_t i = FindId(mpResource->GetBlenderIds(), id);
    return i < 0 ? nullptr : BlenderGet(uint32_t(i));
}
