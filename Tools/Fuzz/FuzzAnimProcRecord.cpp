// libFuzzer target: procedural play records of every tag (the first byte picks the tag, the
// second the record count, the rest overwrites the records after their tag; the inertia record's
// arrays are built from the input) played on the demo walker's skeleton, then one tree pass and one post-physics pass. A refused record creates
// nothing; an accepted one must update without reading outside its pose buffers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/Procedural/ANProcedural.h"
#include "Engine/Animation/Procedural/ANProceduralInertia.h"
#include "Engine/Animation/Procedural/ANProceduralUser.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/Loading/LDChunk.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Tools/Lib/animwriter/AnimWriter.h"

namespace {

// The first input byte picks an entry modulo 11, so 13 selects index 2. The entry 0xD4E5000C takes
// a separate route, because its record holds pointers.
const uint32_t kTags[] = {0xD4E50009u, 0xD4E5000Au, 0xD4E5000Bu, 0xD4E5000Cu, 0xD4E5000Du, 0xD4E5000Eu,
                          0xD4E5000Fu, 0xD4E50010u, 0xD4E50011u, 0xD4E50015u, 0xD4E50016u};

// Writes the skeleton as a chunk in memory, a 12-byte header whose third word is the body size,
// and loads it through the normal reader. The caller owns the result and deletes it.
RZHierarchy* Walker() {
    tools::ModelHierarchy h = tools::DemoWalkerSkeleton();
    tools::ModelConstraintGroup g;
    for (uint32_t bone : {4u, 5u}) {
        tools::ModelConstraint c;
        c.word = bone;
        c.flags = 4;
        c.values[0] = c.values[1] = 1.0f;
        c.values[2] = 0.6f;
        g.constraints.push_back(c);
    }
    h.groups.push_back(g);
    const std::vector<uint8_t> body = tools::HierarchyBody(h);
    std::vector<uint8_t> bytes(12 + body.size());
    const uint32_t words[3] = {1, 2, uint32_t(body.size())};
    std::memcpy(bytes.data(), words, 12);
    std::memcpy(bytes.data() + 12, body.data(), body.size());
    BUMemStream s;
    s.Open(bytes.data(), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    RZHierarchy* r = new RZHierarchy(RZResource::kAnonymousCRC);
    // The skeleton does not depend on the input, so a failure here is a broken setup and traps at
    // once.
    if (!chunk.Read(s) || !r->Load(chunk, s)) __builtin_trap();
    return r;
}

// A view of the input after its two leading bytes, not a copy. The same bytes also fill the
// records or the inertia arrays.
struct Logic {
    const uint8_t* data;
    size_t size;
};

void OnMessage(void* user, uint32_t id, const void* msg, uint32_t) {
    if (id != 131) return;
    const Logic& l = *static_cast<Logic*>(user);
    ANProceduralUser* s = static_cast<const AnimCueProcUser_MsgData*>(msg)->pSlot;
    if (!s || l.size < 2) return;
    const uint32_t list[1] = {uint32_t(l.data[0])};
    if (!s->UserInit(list, 1)) return;
    const uint32_t bone = l.data[1];
    if (const BUMatrix* w = s->UserGetWorldMat(bone)) {
        // Works on a copy, so that the change reaches the slot through UserSetWorldMat.
        BUMatrix m = *w;
        m.SetRow(3, m.GetPosition() + BUVector3(0.1f, 0, 0));
        s->UserSetWorldMat(bone, m);
    }
    (void)s->UserGetWorldMat(bone + 1);
    s->UserTerminate((l.data[1] & 1) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The resource manager is created once and shared by all later inputs in the process.
    static bool sbReady = false;
    if (!sbReady) {
        gpResourceMgrPtr = new RZResourceMgr();
        gpResourceMgrPtr->Init();
        sbReady = true;
    }
    if (size < 2) return 0;
    const uint32_t tag = kTags[data[0] % (sizeof(kTags) / sizeof(kTags[0]))];
    const uint32_t count = 1 + data[1] % 5;
    data += 2;
    size -= 2;
    // Records of the tag's native stride, defaults first, then the input over the fields.
    constexpr size_t kStride = 140;
    // Five records at the largest stride, 140, make 700 bytes, enough for any tag and count.
    std::vector<uint8_t> records(kStride * 5, 0);
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t stride = tag == 0xD4E5000Au ? 88 : tag == 0xD4E5000Bu || tag == 0xD4E5000Eu ? 72
                               : tag == 0xD4E50015u ? 56 : tag == 0xD4E5000Du ? 140 : 92;
        // Records are packed at the tag's own stride: with 92 the fifth starts at 368. All five
        // get a head, even when fewer are played.
        uint8_t* at = records.data() + size_t(i) * stride;
        const uint32_t head[2] = {tag, stride};
        std::memcpy(at, head, 8);
    }
    // The copy starts at offset 4, so at most 696 bytes end exactly at 700. It may overwrite the
    // first record's size word and the heads of later records.
    const size_t n = size < records.size() - 8 ? size : records.size() - 8;
    // The input keeps the first tag; every later byte it covers is its own.
    if (n) std::memcpy(records.data() + 4, data, n);
    // The inertia record carries pointers: its arrays are built from the input instead.
    AnimCueProcInertia inertia;
    // These arrays sit outside the branch because the inertia record only points to them, and they
    // must outlive the slot that plays it.
    uint32_t counts[2] = {0, 0};
    std::vector<uint32_t> bones[2];
    std::vector<float> leash[2];
    const uint32_t* bonePtrs[2] = {nullptr, nullptr};
    const float* leashPtrs[2] = {nullptr, nullptr};
    float radius[2] = {0.05f, 0.1f};
    if (tag == 0xD4E5000Cu) {
        size_t at = 0;
        // Yields 0 once the input runs out, so short inputs still build a complete record.
        auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
        inertia.uiChainCount = 1 + byte() % 2;
        inertia.uiInertiaFlags = byte();
        // A byte of 7 swaps in a wrong record size; other values keep the default.
        inertia.uiSize = byte() == 7 ? 99 : inertia.uiSize;
        for (uint32_t c = 0; c < 2; ++c) {
            counts[c] = byte() % 70;
            for (uint32_t i = 0; i < counts[c]; ++i) {
                bones[c].push_back(byte() % 16);
                // Maps a byte to -0.25 up to about 0.746, so negative leashes occur too.
                leash[c].push_back(float(int(byte()) - 64) / 256.0f);
            }
            // Taken after the pushes, which may move the vectors' storage.
            bonePtrs[c] = bones[c].data();
            leashPtrs[c] = leash[c].data();
        }
        inertia.pBoneCounts = counts;
        inertia.ppBones = bonePtrs;
        inertia.ppLeashes = leashPtrs;
        inertia.pRadius = radius;
    }
    Logic logic{data, size};
    RZHierarchy* skeleton = Walker();
    {
        // The inner block destroys the handler and its work buffer before the skeleton they use is
        // deleted.
        MMWorkBuffer work;
        work.Init(128 * 1024);
        ANAnimationHandler handler;
        handler.pWork = &work;
        handler.SetSkeleton(skeleton);
        handler.pMessageUser = &logic;
        handler.pfnMessage = &OnMessage;
        ANAnimCue cue;
        // This setting outlives the handler, so it is put back to -1 below to give each input the
        // same start.
        ANProcedural::SetFrameOverride(1);
        AnimCueParams* played = tag == 0xD4E5000Cu ? static_cast<AnimCueParams*>(&inertia)
                                                   : reinterpret_cast<AnimCueParams*>(records.data());
        ANProcedural* slot = ANProcedural::Create(handler, cue, played, tag == 0xD4E5000Cu ? 1 : count);
        if (slot) {
            ANAnimBuffer* dest = Buffer::GetBufferFromMemory(handler, false);
            // The update blends at weight 0.7, so the destination needs a defined pose first.
            Buffer::ResetToModel(handler, dest);
            ANUpdateNode node;
            node.pDest = dest;
            node.fWeight = 0.7f;
            node.fDeltaT = 1.0f / 30.0f;
            (void)slot->Update(handler, node);
            (void)slot->UpdatePostPhysic(handler, 1.0f / 30.0f);
            // The buffer goes back and the slot is stopped and deleted before the handler
            // terminates.
            Buffer::ReleaseBuffer(handler, dest);
            slot->Stop(handler);
            delete slot;
        }
        // Holds for refused records as well: nothing may remain registered for the post-physics
        // pass.
        if (handler.pPostPhysic) __builtin_trap();
        handler.Terminate();
        ANProcedural::SetFrameOverride(-1);
    }
    delete skeleton;
    return 0;
}
