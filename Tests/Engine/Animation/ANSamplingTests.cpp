// Sampling of key-frame slots against a skeleton: restarts, events, unmapped bones, root motion;
// the jobs manager, tree updates, cue buffer holders, bone matrices and resource validation.
#include <cmath>
#include <vector>

#include "AnimTestEnv.h"
#include "BaseUtils/Math/BUMatrix.h"
#include "Engine/Animation/ANAnimationHandler.h"
#include "Engine/Animation/AnimType/ANAnimationKF.h"
#include "Engine/Animation/Jobs/ANJobsBlend.h"
#include "Engine/Animation/Jobs/ANJobsMgrBC.h"
#include "Engine/Animation/TreeStruct/ANAnimBuffer.h"
#include "Engine/Animation/TreeStruct/ANBufferAnimCue.h"
#include "Engine/Animation/TreeStruct/ANUtils.h"
#include "Engine/Animation/Utils/ANValidation.h"
#include "Engine/Memory/MMWorkBuffer.h"
#include "Engine/Resources/RZHierarchy.h"
#include "Engine/Resources/RZResourceMgr.h"

namespace {

// Builds clips, skeletons and streamed key data in memory, loads them as library chunks, and
// checks what the animation code makes of them. SampleRig carries the common path: the clip
// becomes a resource, its key data is loaded after it, a slot plays it, and updates fill a pose
// buffer while messages land in a list. Most tests step a slot or call a helper on that rig, then
// read the buffer, the messages or the handler. The loading order matters, since the skeleton must
// be set on the handler before the pose buffer is sized.
constexpr uint32_t kSampAnimLib = 6, kSampHierLib = 5;

// Holds its own copy of the payload, so a test can read it after the callback that delivered it
// has returned.
struct Message {
    uint32_t id;
    std::vector<uint8_t> data;
};

// A chain skeleton, one loaded clip with its key data, a handler recording its messages.
struct SampleRig {
    // Declared first and so destroyed last: the resources found through it outlive the handler and
    // the buffers below. anim and skeleton are plain pointers to what it loaded.
    test::TexResEnv e;
    RZHAnim* anim = nullptr;
    RZHierarchy* skeleton = nullptr;
    ANAnimationHandler handler;
    std::vector<Message> messages;
    // Backing memory for buffer, which points inside it. Resizing this vector after construction
    // would leave buffer dangling.
    std::vector<uint8_t> block;
    ANAnimBuffer* buffer = nullptr;

    // With skeletonBones at 0 no skeleton is loaded and the handler's pointer stays null. The
    // callback stores this, so a rig must stay at the address where it was built. Failures use
    // EXPECT because the ASSERT macros return from the function, which a constructor does not
    // allow.
    SampleRig(const tools::AnimClip& clip, uint32_t skeletonBones, bool withLogic = true) {
        if (skeletonBones) {
            tools::PakResource h;
            h.name = "Skel";
            h.body = tools::HierarchyBody(tools::SampleChain(skeletonBones));
            tools::PakWriter w;
            tools::WriteLibrary(w, kSampHierLib, {h});
            EXPECT_TRUE(e.env.LoadChunkBytes(w.Data(), 3));
            skeleton = e.Find<RZHierarchy>(kRes_Hierarchy, "Skel");
        }
        EXPECT_TRUE(e.LoadOne(kSampAnimLib, clip.name, 1, tools::AnimBody(clip)));
        anim = e.Find<RZHAnim>(kRes_HAnim, clip.name);
        // LoadOne brings in only the resource itself; the keys come from a second chunk, without
        // which there is nothing to sample.
        EXPECT_TRUE(anim && animtest::LoadStreamed(*anim, tools::AnimStreamedChunk(clip)));
        if (anim) anim->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);  // as the streamed-data loader marks it
        handler.pSkeleton = skeleton;
        if (withLogic) {
            handler.pMessageUser = this;
            // A lambda without captures converts to a plain function pointer, so the rig has to
            // travel through the user argument.
            handler.pfnMessage = [](void* user, uint32_t id, const void* data, uint32_t size) {
                const uint8_t* p = static_cast<const uint8_t*>(data);
                static_cast<SampleRig*>(user)->messages.push_back({id, std::vector<uint8_t>(p, p + size)});
            };
        }
        // The bone count is taken from the handler, so this has to follow the assignment of
        // pSkeleton.
        const ANBufferSizes s = ANBufferSizes::For(handler.GetBoneCount(), 0);
        // The 16 spare bytes let the start move up to a 16-byte boundary without running past the
        // block; an address ending in 8, for instance, moves up by 8.
        block.assign(s.uiTotalBytes + 16, 0);
        uint8_t* at = block.data();
        while (reinterpret_cast<uintptr_t>(at) % 16) ++at;
        buffer = Buffer::InitFromData(s, at);
    }
    // Needs a rig whose clip was found, since anim is dereferenced here. Get is called before the
    // pointer is handed to the slot, once per play.
    void Play(ANAnimationKF& slot) {
        AnimPlayInfo info;
        anim->Get();
        info.pAnim = anim;
        info.uiPending = 0;
        slot.Play(handler, info);
    }
    // Each comparison adds 0 or 1, so the result is the number of recorded messages with this id.
    uint32_t Count(uint32_t id) const {
        uint32_t n = 0;
        for (const Message& m : messages) n += m.id == id;
        return n;
    }
};

// A one-second clip of three bones. The first value of an event is its time in seconds, the second
// the name whose CRC the message carries.
tools::AnimClip EventClip(std::vector<tools::AnimClipEvent> events) {
    tools::AnimClip c = animtest::SimpleClip(3);
    c.name = "Events";
    c.events = std::move(events);
    return c;
}

}  // namespace

TEST(ANAnimationKF, BackwardSetTimeRestartsTheStream) {
    // Two key blocks: bone translation y from 0 to 1 over the second; a jump back must re-read
    // the first block rather than keep the later keys.
    tools::AnimClip clip = animtest::SimpleClip(2);
    // The y value stays 0 until 0.5 and climbs to 1 in the second half, so time 0.9 gives (0.9 -
    // 0.5) / 0.5 = 0.8.
    clip.bones[1].times = {0.0f, 0.5f, 1.0f};
    clip.bones[1].pos = {{1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    SampleRig rig(clip, 2);
    ANAnimationKF slot;
    rig.Play(slot);
    slot.Update(rig.handler, 0.9f, *rig.buffer);
    EXPECT_NEAR(rig.buffer->Transforms()[1].vTranslation.y, 0.8f, 1e-4f);
    // A non-zero offset proves the cursor has left the first block; without that the reset below
    // would show nothing.
    const uint32_t offsetLate = slot.GetCursor().uiOffset;
    EXPECT_GT(offsetLate, 0u);
    slot.SetTime(0.2f);
    slot.SetTimeApply(rig.handler, rig.buffer);
    EXPECT_EQ(slot.GetCursor().uiOffset, 0u);
    EXPECT_EQ(slot.GetCursor().uiIndex, 0u);
    // A zero step samples at the time just set. 0.2 lies in the flat half, so y must be 0, and the
    // slot's time must not move.
    slot.Update(rig.handler, 0.0f, *rig.buffer);
    EXPECT_NEAR(rig.buffer->Transforms()[1].vTranslation.y, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(slot.mfTime, 0.2f);
}

// The step is open at its start and closed at its end, so an event on the border of two steps is
// sent once, by the earlier one. Time 0 is the exception: no step ends there with a length, so the
// first update includes it.
TEST(ANAnimationKF, EventsAtTheEdges) {
    struct Case {
        const char* name;
        float eventTime, t0, t1;
        uint32_t sent;
    };
    const Case cases[] = {
        {"event at 0 on the first update", 0.0f, 0.0f, 0.1f, 1},
        {"no step: nothing", 0.5f, 0.5f, 0.5f, 0},
        {"event at the end of the step", 0.5f, 0.25f, 0.5f, 1},
        {"event at the start of a later step", 0.25f, 0.25f, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case keeps messages of the previous case out of the count.
        SampleRig rig(EventClip({{c.eventTime, "Edge", 0}}), 3);
        ANAnimationKF slot;
        rig.Play(slot);
        // Passes the two ends of the step directly, which lets a case begin at any time without
        // updates leading up to it.
        slot.CreateJobs(rig.handler, c.t0, c.t1, *rig.buffer);
        EXPECT_EQ(rig.Count(kAnimMsg_Event), c.sent);
        if (c.sent) {
            AnimEvent_MsgData m{};
            ASSERT_EQ(rig.messages[0].data.size(), sizeof(m));
            std::memcpy(&m, rig.messages[0].data.data(), sizeof(m));
            EXPECT_EQ(m.uiEventId, tools::PakCrc("Edge"));
            // The message carries the end of the step, not the event's own time: the event at 0 in
            // the first case reports 0.1.
            EXPECT_FLOAT_EQ(m.fTime, c.t1);
        }
    }
}

TEST(ANAnimationKF, UnmappedBonesStillSendEventsAndCamera) {
    tools::AnimClip clip = EventClip({{0.25f, "StepL", 0}});
    clip.flags = 0x8;  // field of view channel
    clip.camera = {{0.0f, 1.0f, 0x1, {0.5f}, {1.0f}}};
    // No skeleton at all, then a skeleton none of whose bones the clip names.
    for (const bool skeleton : {false, true}) {
        SCOPED_TRACE(skeleton);
        tools::AnimClip c = clip;
        if (skeleton) {
            // Names such as OtherBone0 match nothing in the skeleton, so no track finds a bone to
            // write.
            for (tools::AnimClipBone& b : c.bones) b.name = "Other" + b.name;
        }
        SampleRig rig(c, skeleton ? 3 : 0);
        ANAnimationKF slot;
        rig.Play(slot);
        // One step from 0 to 0.5 passes the event at 0.25 and should give exactly one event and
        // one camera message, although no bone is sampled.
        slot.Update(rig.handler, 0.5f, *rig.buffer);
        EXPECT_EQ(rig.Count(kAnimMsg_Event), 1u);
        EXPECT_EQ(rig.Count(kAnimMsg_CameraUpdate), 1u);
        for (uint32_t b = 0; b < rig.buffer->uiBoneCount; ++b) EXPECT_FALSE(rig.buffer->IsWritten(b));
    }
}

TEST(ANAnimationKF, RootMotionWithoutExtractRotation) {
    struct Case {
        const char* name;
        uint16_t flags;
        bool rotation;
    };
    // The two flag values differ only in bit 0x4, which decides whether the rotation of the moving
    // bone is extracted as well.
    for (const Case& c : {Case{"translation only", 0x2, false}, Case{"with rotation", 0x6, true}}) {
        SCOPED_TRACE(c.name);
        tools::AnimClip clip = animtest::SimpleClip(3);
        clip.flags = c.flags;
        clip.moveBone = 1;
        clip.bones[1].pos = {{0, 0, 0}, {0, 0, 1.2f}};
        // The second key is a turn of 45 degrees about y: sin and cos of 22.5 degrees.
        clip.bones[1].rot = {{0, 0, 0, 1}, {0, 0.38268343f, 0, 0.9238795f}};
        SampleRig rig(clip, 3);
        ANAnimationKF slot;
        rig.Play(slot);
        ASSERT_NE(slot.GetMoveState(), nullptr);
        // The zero step sets the starting point and the reset clears what it gathered, so the
        // values checked below come from the second step alone: half of 1.2 is 0.6.
        slot.Update(rig.handler, 0.0f, *rig.buffer);
        rig.handler.MoveByAnimReset();
        slot.Update(rig.handler, 0.5f, *rig.buffer);
        EXPECT_NEAR(rig.handler.vMoveDisplacement.z, 0.6f, 1e-3f);
        const BUQuaternion& q = rig.handler.qMoveRotation;
        if (c.rotation) {
            // Half of the turn gives a y of about 0.195. The check asks only that some rotation
            // arrived, in either direction.
            EXPECT_GT(std::fabs(q.y), 0.01f);
        } else {
            // Compared exactly, because without extraction the rotation must be the untouched
            // identity and not a nearly equal result of blending.
            EXPECT_EQ(q.x, 0.0f);
            EXPECT_EQ(q.y, 0.0f);
            EXPECT_EQ(q.z, 0.0f);
            EXPECT_EQ(q.w, 1.0f);
        }
    }
}

TEST(ANJobsMgrBC, PushesRunAtOnceAndMarkNodes) {
    SampleRig rig(animtest::SimpleClip(2), 2);
    ANAnimBuffer* a = Buffer::GetBufferFromMemory(rig.handler, false);
    ANAnimBuffer* b = Buffer::GetBufferFromMemory(rig.handler, false);
    Buffer::ResetToModel(rig.handler, a);
    ANUpdateNode node;
    // An arbitrary starting word: the push raises the top byte from 0x31 to 0x32 and clears the
    // lower 24 bits, even when the job itself has nothing to run.
    node.uiJobWord = 0x31234567;
    // Source and destination are the same buffer, so a replace would change nothing and the done
    // bit stays clear.
    ANJobBlendBuffers job{ANJobBlendBuffers::kOp_Replace, 0.0f, a, nullptr, a};
    ANJobsMgrBC::PushJobBlend(node, job);
    EXPECT_EQ(node.uiJobWord, 0x32000000u);
    EXPECT_EQ(job.uiOps & ANJobBlendBuffers::kDone, 0u);  // nothing to do: not run
    // With a different destination the job runs inside the push, so b can be read straight after
    // it.
    ANJobBlendBuffers copy{ANJobBlendBuffers::kOp_Replace, 0.0f, a, nullptr, b};
    ANJobsMgrBC::PushJobBlend(node, copy);
    EXPECT_NE(copy.uiOps & ANJobBlendBuffers::kDone, 0u);
    EXPECT_TRUE(b->IsWritten(1));
    // Finalisation takes the result into the root buffer.
    ANAnimBuffer* root = Buffer::GetBufferFromMemory(rig.handler, false);
    // Reads b, which the copy above has filled; the order of the two pushes matters.
    ANJobFinalizeUpdate fin{&rig.handler, b, root};
    ANJobsMgrBC::PushJobFinalizeUpdate(fin);
    EXPECT_TRUE(root->IsWritten(0));
    for (ANAnimBuffer* x : {a, b, root}) Buffer::ReleaseBuffer(rig.handler, x);
}

// The step from 0 to 0.5 holds the event in both calls, so only the kind flag explains the change
// from 0 to 1. The return value is the number of events sent.
TEST(ANJobsMgrBC, EventsOnlyForNodesThatWantThem) {
    SampleRig events(EventClip({{0.25f, "StepL", 0}}), 3);
    ANUpdateNode quiet;
    quiet.fPrevTime = 0.0f;
    quiet.fTime = 0.5f;
    EXPECT_EQ(ANJobsMgrBC::PushJobSendMsg(events.handler, quiet, events.anim), 0u);
    quiet.uiKindFlags = ANUpdateNode::kKind_Events;
    EXPECT_EQ(ANJobsMgrBC::PushJobSendMsg(events.handler, quiet, events.anim), 1u);
}

TEST(ANTreeUpdate, NodesFromTheWorkBuffer) {
    MMWorkBuffer work;
    ASSERT_TRUE(work.Init(64 * 1024));
    {
        // The inner scope ends the update's life before the work buffer is checked again, as its
        // destructor gives the node storage back.
        ANTreeUpdate u(1.0f / 30.0f, nullptr, &work);
        EXPECT_EQ(u.uiCapacity, 128u);
        EXPECT_GT(work.GetTop(), 0u);
        ANUpdateNode* n = nullptr;
        // Takes all 128 nodes and keeps the last, so that the next request has to return null.
        for (uint32_t i = 0; i < 128; ++i) n = u.GetUpdateNode();
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(u.GetUpdateNode(), nullptr);
        // Set by hand so the release has a buffer to count down: buffers go from 1 to 0 and nodes
        // from 128 to 127.
        n->uiOwnBuffer = 1;
        u.uiBufferCount = 1;
        u.ReleaseUpdateNode(*n);
        EXPECT_EQ(u.uiNodeCount, 127u);
        EXPECT_EQ(u.uiBufferCount, 0u);
    }
    EXPECT_EQ(work.GetTop(), 0u);
    // Three pose buffers in one scratch block (each started on a 16-byte boundary), given
    // back together.
    ANAnimationHandler h;
    h.pWork = &work;
    ANAnimBuffer* three[3];
    ASSERT_TRUE(Buffer::GetBuffersFromWork(h, ANBufferSizes::For(10, 2), three, 3));
    // Distance in bytes between neighbouring buffers, a multiple of 16, so that the second starts
    // on a boundary if the first does.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(three[1]) - reinterpret_cast<uint8_t*>(three[0]), 480);
    EXPECT_EQ(three[2]->uiStorage, ANAnimBuffer::kStore_Work);
    // Takes the same sizes and count as the request, clears the caller's pointers and returns the
    // work buffer to its earlier top.
    Buffer::ReleaseBuffersFromWork(h, ANBufferSizes::For(10, 2), three, 3);
    EXPECT_EQ(three[0], nullptr);
    EXPECT_EQ(work.GetTop(), 0u);
    // Too small a work buffer: the heap.
    MMWorkBuffer tiny;
    ASSERT_TRUE(tiny.Init(256));
    // 256 bytes cannot hold the nodes, so nothing is taken from tiny, yet nodes are still handed
    // out.
    ANTreeUpdate u(0.0f, nullptr, &tiny);
    EXPECT_EQ(tiny.GetTop(), 0u);
    EXPECT_NE(u.GetUpdateNode(), nullptr);
}

TEST(ANBufferAnimCue, OwnedAndBorrowed) {
    SampleRig rig(animtest::SimpleClip(2), 2);
    ANBufferSizes sizes;
    Buffer::GetBufferSizes(rig.handler, sizes);
    ANAnimStatic frozen;
    frozen.Init(rig.handler, nullptr, nullptr);
    ANBufferAnimCue holder;
    // Without the own-buffer flag the holder only lends out the slot's buffer, and releasing it
    // just forgets the pointer.
    EXPECT_EQ(holder.GetUpdateBuffer(rig.handler, &frozen, sizes, false), frozen.pBuffer);
    EXPECT_EQ(holder.pSource, &frozen);
    holder.ReleaseBuffer(rig.handler);
    EXPECT_EQ(holder.pBuffer, nullptr);
    // A slot that needs its own buffer: owned, in use until released; taken twice in one update
    // it remembers that it already was.
    frozen.muiFlags |= ANBufferAnimCue::kSlot_OwnBuffer;
    ANAnimBuffer* own = holder.GetUpdateBuffer(rig.handler, &frozen, sizes, false);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, frozen.pBuffer);
    EXPECT_EQ(own->uiStorage, ANAnimBuffer::kStore_Heap | ANAnimBuffer::kStore_InUse | ANAnimBuffer::kStore_Owned);
    // A second request in the same update must return the same buffer, as a new one would lose the
    // pose already in it.
    EXPECT_EQ(holder.GetSyncSourceBuffer(rig.handler, sizes), own);
    EXPECT_EQ(holder.uiFlags & ANBufferAnimCue::kFlag_WasInUse, ANBufferAnimCue::kFlag_WasInUse);
    holder.uiFlags = 0;
    holder.ReleaseBuffer(rig.handler);
    EXPECT_EQ(own->uiStorage & ANAnimBuffer::kStore_InUse, 0);
    EXPECT_EQ(holder.pBuffer, own);  // kept; freed with the holder
    // A frozen pose over a borrowed buffer never frees it.
    ANAnimStatic borrowed;
    // Declared after holder and so destroyed before it, while the buffer that holder owns still
    // exists. The null owner marks the pose as borrowed.
    borrowed.InitFromBuffer(rig.handler, own, nullptr);
    EXPECT_EQ(borrowed.pBuffer, own);
    EXPECT_EQ(borrowed.pOwner, nullptr);
}

TEST(ANUtils, BoneMatrices) {
    SampleRig rig(animtest::SimpleClip(3), 3);
    ANAnimBuffer& b = *rig.buffer;
    // An unwritten bone gives the frame's current local matrix (the bind matrix here).
    BUMatrix m;
    ANUtils::GetLocalMatrix(rig.handler, b, 2, &m);
    // A tolerance of 0 demands the bind matrix itself, not a rebuilt one.
    EXPECT_TRUE(m.IsIdentical(rig.skeleton->GetBones()[2].mBindLocal, 0.0f));
    // A written bone: its transforms.
    b.Transforms()[1] = {BUVector3(0, 2, 0), BUQuaternion(0, 0, 0, 1), BUVector3(2, 2, 2)};
    // Writing to the transform array does not mark the bone. Without this bit the lookup would
    // fall back to the frame's matrix and ignore the values above.
    b.Marks()[1] |= 1;
    ANUtils::GetLocalMatrix(rig.handler, b, 1, &m);
    EXPECT_FLOAT_EQ(m.m[0][0], 2.0f);
    EXPECT_FLOAT_EQ(m.m[3][1], 2.0f);
    // Object space: the chain of locals; with nothing written, the rest chain.
    for (uint32_t i = 0; i < 3; ++i) b.Marks()[i] = 0;
    BUMatrix obj, model;
    ANUtils::ComputeObjSpaceMatrix(rig.handler, b, 2, &obj);
    ANUtils::ComputeModelObjSpaceMatrix(rig.handler, 2, true, &model);
    EXPECT_TRUE(obj.IsIdentical(model, 1e-6f));
    // Squared length, so the bone lies about 0.5 from the origin.
    EXPECT_NEAR(obj.GetPosition().Dot(obj.GetPosition()), 0.25f, 0.02f);
    // World: times the owner's matrix and the frame it hangs from.
    BUMatrix owner, parent, world;
    owner.SetIdentity();
    owner.m[3][0] = 10;
    parent.SetIdentity();
    parent.m[3][1] = 5;
    rig.handler.pOwnerLocal = &owner;
    ANUtils::ComputeWorldMatrix(rig.handler, &b, 0, &world);
    EXPECT_FLOAT_EQ(world.m[3][0], 10.0f);
    rig.handler.pParentWorld = &parent;
    // Both offsets must show up: x 10 from the owner and y 5 from the parent.
    ANUtils::ComputeWorldMatrix(rig.handler, &b, 0, &world);
    EXPECT_FLOAT_EQ(world.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 5.0f);
    ANUtils::ComputeModelWorldMatrix(rig.handler, 0, true, &world);
    EXPECT_FLOAT_EQ(world.m[3][0], 0.0f);  // hanging from a frame: the owner's own matrix is left out
    EXPECT_FLOAT_EQ(world.m[3][1], 5.0f);
    // Current bone positions from the frames' matrices.
    std::vector<BUMatrix> frames(3);
    for (BUMatrix& f : frames) f.SetIdentity();
    // Translation sits in row 3, so this puts bone 2 at z = 7.
    frames[2].m[3][2] = 7;
    rig.handler.pBoneLocal = frames.data();
    ANUtils::FillBufferWithCurrentBonePos(rig.handler, b);
    EXPECT_TRUE(b.IsWritten(2));
    EXPECT_FLOAT_EQ(b.Transforms()[2].vTranslation.z, 7.0f);
    // Index of the last bone written, which is 2 for three bones.
    EXPECT_EQ(b.uiLastWritten, 2u);
}

TEST(ANValidation, ResourceTypes) {
    tools::AnimClip clip = animtest::SimpleClip(2);
    SampleRig rig(clip, 2);
    // Starting values that differ from the expected results, so the checks prove that both outputs
    // were written.
    float d = -1;
    bool add = true;
    ASSERT_NE(gpResourceMgrPtr, nullptr);
    ASSERT_NE(rig.anim->GetHandle(), kInvalidResourceHandle);
    EXPECT_TRUE(rig.anim->IsResLoaded(false));
    RZResource* r = ANValidation::ValidateResourceType(rig.handler, rig.anim->GetHandle(), false, d, add);
    ASSERT_EQ(r, rig.anim);
    EXPECT_FLOAT_EQ(d, 1.0f);
    EXPECT_FALSE(add);
    // The returned resource is released by the caller; the calls below that return null leave
    // nothing to release.
    r->Release();
    // The skeleton is no animation; an invalid handle resolves to nothing.
    EXPECT_EQ(ANValidation::ValidateResourceType(rig.handler, rig.skeleton->GetHandle(), false, d, add), nullptr);
    EXPECT_EQ(ANValidation::ValidateResourceType(rig.handler, kInvalidResourceHandle, false, d, add), nullptr);
    // Without key data an animation does not play.
    rig.anim->UnloadDiscardableData();
    // The handle still belongs to a loaded resource here; only the missing key data makes the
    // result null.
    EXPECT_EQ(ANValidation::ValidateResourceType(rig.handler, rig.anim->GetHandle(), false, d, add), nullptr);
    // A cutscene play takes the animation itself, values clamped.
    ASSERT_TRUE(animtest::LoadStreamed(*rig.anim, tools::AnimStreamedChunk(clip)));
    AnimCuePlayParams p;
    p.hCueRes = rig.anim->GetHandle();
    // Out-of-range inputs and their results: speed -2 becomes 0, a NaN factor becomes 1 and start
    // time 6 becomes 1. NaN fails every ordered comparison, so a plain range test would not catch
    // it.
    p.fSpeed = -2.0f;
    p.fFactor = NAN;
    p.fStartTime = 6.0f;
    p.uiTransKind = 1;
    AnimPlayInfo info;
    ASSERT_EQ(info.ValidateCutscene(rig.handler, ANCueView{}, &p), 1);
    EXPECT_EQ(info.pAnim, rig.anim);
    EXPECT_EQ(info.fSpeed, 0.0f);
    EXPECT_EQ(info.fFactor, 1.0f);
    EXPECT_EQ(info.fStartTime, 1.0f);
    EXPECT_EQ(info.uiHasTransition, 1u);
    info.Free();
}
