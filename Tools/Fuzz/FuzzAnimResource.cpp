// libFuzzer target: one chunk body of an animation resource type, picked by the first byte
// (0 key-frame animation, 1 animation cue, 2 animation tree, 3 animation graph). For a
// key-frame animation, the next u32 is the length of the body and the rest its streamed data
// chunk; an animation that loads both is sampled at a few times. An accepted tree is built into
// a blend tree and updated once. A refused resource holds
// nothing; nothing may read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Resources/RZAnimGraph.h"
#include "Engine/Resources/RZAnimTree.h"
#include "Engine/Resources/RZAnimationCue.h"
#include "Engine/Resources/RZHAnim.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/ModelWriter/ModelWriter.h"

namespace {

std::vector<uint8_t> Wrap(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(12 + size);
    const uint32_t words[3] = {1, 1, uint32_t(size)};
    std::memcpy(out.data(), words, 12);
    if (size) std::memcpy(out.data() + 12, data, size);
    return out;
}

template <class T>
bool LoadBody(T& r, const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes = Wrap(data, size);
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    return chunk.Read(s) && r.Load(chunk, s);
}

void Anim(const uint8_t* data, size_t size) {
    if (size < 4) return;
    uint32_t bodySize;
    std::memcpy(&bodySize, data, 4);
    data += 4;
    size -= 4;
    if (bodySize > size) bodySize = uint32_t(size);
    RZHAnim* a = new RZHAnim(RZResource::kAnonymousCRC);
    if (LoadBody(*a, data, bodySize)) {
        std::vector<uint8_t> streamed(data + bodySize, data + size);
        BUMemStream s;
        s.Open(streamed.data(), uint32_t(streamed.size()), BUStream::kAcc_Read);
        LDChunk chunk, first;
        if (chunk.Read(s) && chunk.ReadSub(first, s) && a->LoadDiscardableData(chunk, s, 0)) {
            for (uint32_t i = 0; i < a->GetLoadedBufferCount(); ++i) {
                if (!a->GetKeyBuffer(i)->pData && a->GetKeyBuffer(i)->uiSize) __builtin_trap();
            }
            ANAnimationHandler handler;
            const ANBufferSizes sizes = ANBufferSizes::For(0, 0);
            ANAnimBuffer* buffer = Buffer::GetBufferFromMemory(sizes, false);
            for (float t : {0.0f, 0.5f, a->GetDuration(), 1e30f}) ANAnimationKF::FillBuffer(handler, *buffer, a, t);
            Buffer::ReleaseBuffer(handler, buffer);
        } else if (a->GetLoadedBufferCount() || a->GetEventCount()) {
            __builtin_trap();  // refused streamed data keeps nothing
        }
        a->UnloadDiscardableData();
    }
    delete a;
}

// A 12-bone chain skeleton, loaded for each tree and deleted after it: a skeleton kept across
// inputs would sit in engine memory the leak checker does not scan, its arrays reported lost.
RZHierarchy* Skeleton12() {
    RZHierarchy* skeleton = new RZHierarchy(RZResource::kAnonymousCRC);
    const std::vector<uint8_t> body = tools::HierarchyBody(tools::SampleChain(12));
    if (!LoadBody(*skeleton, body.data(), body.size())) __builtin_trap();
    return skeleton;
}

// Builds a blend tree from an accepted tree resource and updates it once on a 12-bone object:
// a tree the handler refuses leaves it empty.
void BuildAndUpdate(RZAnimTree& tree) {
    RZHierarchy* skeleton = Skeleton12();
    {
        ANAnimationHandler handler;
        handler.SetSkeleton(skeleton);
        if (handler.InitializeFromTree(&tree)) {
            if (handler.GetCueCount() != tree.GetCueCount() || !handler.GetRootBlender()) __builtin_trap();
        } else if (handler.GetCueCount() || handler.GetBlenderCount()) {
            __builtin_trap();
        }
        handler.SetAnimating();
        handler.UpdateFrame(1.0f / 30.0f);
        handler.Terminate();
    }
    delete skeleton;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool sbReady = false;
    if (!sbReady) {
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
        RZHAnim::StaticInit();
        RZAnimationCue::StaticInit();
        RZAnimTree::StaticInit();
        sbReady = true;
    }
    if (size < 1) return 0;
    const uint8_t kind = data[0] & 3;
    ++data;
    --size;
    switch (kind) {
        case 0: Anim(data, size); break;
        case 1: {
            RZAnimationCue* c = new RZAnimationCue(RZResource::kAnonymousCRC);
            if (LoadBody(*c, data, size)) (void)c->AnimationGetRandomIndex(-1, 0);
            delete c;
            break;
        }
        case 2: {
            RZAnimTree* t = new RZAnimTree(RZResource::kAnonymousCRC);
            if (LoadBody(*t, data, size)) {
                for (const RZAnimTree::Link& l : t->GetLinks()) {
                    const size_t n = l.uiKind == RZAnimTree::kLink_Cue ? t->GetCueCount() : t->GetBlenderCount();
                    if (l.uiKind != RZAnimTree::kLink_None && l.uiIndex >= n) __builtin_trap();
                }
                BuildAndUpdate(*t);
            }
            delete t;
            break;
        }
        default: {
            RZAnimGraph* g = new RZAnimGraph(RZResource::kAnonymousCRC);
            (void)LoadBody(*g, data, size);
            delete g;
            break;
        }
    }
    return 0;
}
