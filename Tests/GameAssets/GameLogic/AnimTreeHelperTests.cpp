// The animation tree helper's play records (tag, size and field order of each variant, as the
// facade receives them), its queries, and the cue-resource queries of AnimUtil.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Engine/Animation/ANAnimationMgr.h"
#include "Engine/Animation/TreeStruct/ANAnimCue.h"
#include "Engine/GameLogic/GLAPIAnimation.h"
#include "Engine/GameLogic/GLAPIGameObj.h"
#include "Engine/GameLogic/GLAPIResource.h"
#include "Engine/GameLogic/GLAPIUtil.h"
#include "GameAssets/GameLogic/Main/Helper/AnimTreeHelper.h"
#include "GameAssets/GameLogic/Main/Util/AnimUtil.h"

namespace {

// What the fake animation table saw.
struct AnimSeen {
    GameObjHandle object = 0;
    AnimCueGetParams cue;
    BlenderGetParams blender;
    BlenderFadeParams fade;
    std::vector<uint8_t> head;  // the record's first 48 bytes
    // update is written only by AnimFakePlayProc, so a nonzero value also shows that a play went
    // through AnimCuePlayProc and not AnimCuePlay.
    uint32_t tag = 0, size = 0, update = 0;
    AnimPoseTransitionParams pose;
    AnimBoneTransitionParams bone;
    // Copies of the lists that pose and bone point to. The copied structs still hold the caller's
    // pointers, so tests read the lists from here once the play call has returned.
    std::vector<ANBoneOverride> overrides;
    std::vector<uint32_t> excluded;
    uint32_t status = 1;
    // Starts as the idle-node handle, for which GetDuration is expected to give 0.
    ResourceHandle playingAnim = 0xFFFFFFFFu;
    uint16_t resourceType = 5;
    uint32_t animCount = 0;
    float speed = 0.0f;
    uint32_t workBytes = 0;
    uint32_t freedBytes = 0;
};
AnimSeen gAnim;
alignas(8) uint8_t gAnimWork[256];

// The tag selects the downcast, so a variant's extra fields are read only when the record claims
// to be that variant. A plain play matches no branch and leaves pose, bone and both lists as they
// were.
void AnimTakeRecord(GameObjHandle h, const AnimCueGetParams& sel, const AnimCuePlayParams* r) {
    gAnim.object = h;
    gAnim.cue = sel;
    gAnim.tag = r->uiTag;
    gAnim.size = r->uiSize;
    // 48 bytes is the whole of a plain record and the common start of the longer variants, so this
    // copy stays inside each of them.
    gAnim.head.assign(reinterpret_cast<const uint8_t*>(r), reinterpret_cast<const uint8_t*>(r) + 48);
    if (r->uiTag == kTag_AnimPoseTransition) {
        gAnim.pose = *static_cast<const AnimPoseTransitionParams*>(r);
        // A count of 0 gives an empty range, which also clears what an earlier play left in the
        // list.
        gAnim.excluded.assign(gAnim.pose.puiExcluded, gAnim.pose.puiExcluded + gAnim.pose.uiExcludedCount);
    } else if (r->uiTag == kTag_AnimBoneTransition) {
        gAnim.bone = *static_cast<const AnimBoneTransitionParams*>(r);
        gAnim.overrides.assign(gAnim.bone.pOverrides, gAnim.bone.pOverrides + gAnim.bone.uiOverrideCount);
    } else if (r->uiTag == kTag_AnimCueSyncPlayParams) {
        // The sync selector is parked in the blender field, which BlenderSetFade also fills. A
        // test must read it before the next fade or synchronised play overwrites it.
        gAnim.blender.hTree = static_cast<const AnimCueSyncPlayParams*>(r)->mSync.hTree;
        gAnim.blender.uiId = static_cast<const AnimCueSyncPlayParams*>(r)->mSync.uiId;
    }
}
AnimTreeHandle AnimFakePlay(GameObjHandle h, GetObjParams*, const AnimCueGetParams& sel, const AnimCuePlayParams* r) {
    AnimTakeRecord(h, sel, r);
    // The two play fakes return different handles, 7 here and 8 below, so a returned handle tells
    // which table entry was used.
    return 7;
}
AnimTreeHandle AnimFakePlayProc(GameObjHandle h, GetObjParams*, const AnimCueGetParams& sel,
                                const AnimCuePlayParams* r, uint32_t update) {
    AnimTakeRecord(h, sel, r);
    gAnim.update = update;
    return 8;
}
uint32_t AnimFakeFade(GameObjHandle h, GetObjParams*, const BlenderGetParams& sel, const BlenderFadeParams& f) {
    gAnim.object = h;
    gAnim.blender = sel;
    gAnim.fade = f;
    return 1;
}
void AnimFakeSetSpeed(GameObjHandle, GetObjParams*, const AnimCueGetParams& sel, float s) {
    gAnim.cue = sel;
    gAnim.speed = s;
}
uint32_t AnimFakeStatus(GameObjHandle, GetObjParams*, const AnimCueGetParams&) { return gAnim.status; }
float AnimFakeTime(GameObjHandle, GetObjParams*, const AnimCueGetParams&) { return 1.5f; }
float AnimFakeTransTime(GameObjHandle, GetObjParams*, const AnimCueGetParams&) { return 0.25f; }
ResourceHandle AnimFakePlayingAnim(GameObjHandle, GetObjParams*, const AnimCueGetParams&) { return gAnim.playingAnim; }
// Only 0x500, the first handle AnimFakeAnims hands out, lasts 2.5. Picking another animation of
// the cue would show up as 9.0.
float AnimFakeDuration(ResourceHandle anim) { return anim == 0x500 ? 2.5f : 9.0f; }
uint16_t AnimFakeType(ResourceHandle) { return gAnim.resourceType; }
uint32_t AnimFakeCount(ResourceHandle) { return gAnim.animCount; }
uint32_t AnimFakeAnims(ResourceHandle, uint32_t max, ResourceHandle* out) {
    // Fills exactly max slots with 0x500, 0x501 and so on, so out must have room for max handles.
    for (uint32_t i = 0; i < max; ++i) out[i] = 0x500 + i;
    return max;
}
uint32_t AnimFakeMoveBone(ResourceHandle anim, BUVector3* p, BUVector4* r) {
    // The animation handle goes into z, so the caller can tell which animation was asked for.
    // Either output pointer may be null.
    if (p) *p = BUVector3(1, 2, float(anim));
    if (r) *r = BUVector4(0, 0, 0, 1);
    return 1;
}
void* AnimFakeWork(uint32_t size) {
    // The request is recorded before the size check, so a refused request over 256 bytes is still
    // visible to the test.
    gAnim.workBytes = size;
    return size <= sizeof gAnimWork ? gAnimWork : nullptr;
}
void AnimFakeFree(uint32_t size, void*) { gAnim.freedBytes = size; }
GameObjHandle AnimFakeGetGameObj(GameObjHandle, GetObjParams*) { return 0x00C0FFEEu; }

// Points the four global API tables at fakes for one test and puts the old pointers back on
// destruction. Declare it before any helper: constructing one with the self handle already calls
// through gpAPIGameObj.
class AnimTablesScope {
public:
    AnimTablesScope() : mpAnim(gpAPIAnimation), mpObj(gpAPIGameObj), mpRes(gpAPIResource), mpUtil(gpAPIUtil) {
        // Entries that are not assigned below stay null, so a call to an unfaked function fails at
        // once instead of jumping through an indeterminate pointer.
        std::memset(&mAnim, 0, sizeof mAnim);
        std::memset(&mObj, 0, sizeof mObj);
        std::memset(&mRes, 0, sizeof mRes);
        std::memset(&mUtil, 0, sizeof mUtil);
        mAnim.AnimCuePlay = &AnimFakePlay;
        mAnim.AnimCuePlayProc = &AnimFakePlayProc;
        mAnim.BlenderSetFade = &AnimFakeFade;
        mAnim.AnimCueSetSpeed = &AnimFakeSetSpeed;
        mAnim.AnimCueGetStatus = &AnimFakeStatus;
        mAnim.AnimCueGetTime = &AnimFakeTime;
        mAnim.AnimCueInTransitionGetTime = &AnimFakeTransTime;
        mAnim.AnimCueGetPlayingAnim = &AnimFakePlayingAnim;
        mAnim.AnimationGetDuration = &AnimFakeDuration;
        mAnim.AnimCueResourceGetAnimsCount = &AnimFakeCount;
        mAnim.AnimCueResourceGetAnims = &AnimFakeAnims;
        mAnim.AnimationGetMoveBoneFinalPosition = &AnimFakeMoveBone;
        mRes.GetResourceType = &AnimFakeType;
        mUtil.GetWorkBuffer = &AnimFakeWork;
        mUtil.FreeWorkBuffer = &AnimFakeFree;
        mObj.GetGameObj = &AnimFakeGetGameObj;
        gpAPIAnimation = &mAnim;
        gpAPIGameObj = &mObj;
        gpAPIResource = &mRes;
        gpAPIUtil = &mUtil;
        // Clears the shared recorder, so values seen by an earlier test cannot satisfy this one.
        gAnim = AnimSeen();
    }
    ~AnimTablesScope() {
        gpAPIAnimation = mpAnim;
        gpAPIGameObj = mpObj;
        gpAPIResource = mpRes;
        gpAPIUtil = mpUtil;
    }

private:
    APIAnimation* mpAnim;
    APIGameObj* mpObj;
    APIResource* mpRes;
    APIUtil* mpUtil;
    // The globals point into these members, so the tables are valid only while the scope object
    // lives.
    APIAnimation mAnim;
    APIGameObj mObj;
    APIResource mRes;
    APIUtil mUtil;
};

uint32_t AnimWord(const std::vector<uint8_t>& b, size_t offset) {
    // memcpy reads the word without alignment or aliasing trouble. The offset is not checked, so
    // offset + 4 must not exceed the vector's size.
    uint32_t w;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}
float AnimFloat(const std::vector<uint8_t>& b, size_t offset) {
    float f;
    std::memcpy(&f, b.data() + offset, 4);
    return f;
}

// The 48-byte play head: tag, size, A, resource, (unwritten), F1, F2, F3, transition, F0, B, version.
void ExpectAnimHead(uint32_t tag, uint32_t size, uint32_t a, uint32_t resource, float f1, float f2, float f3,
                    uint8_t transition, float f0, uint32_t b) {
    const std::vector<uint8_t>& h = gAnim.head;
    // A failed ASSERT leaves this function and so prevents reads past the end, but the calling
    // test carries on.
    ASSERT_EQ(h.size(), 48u);
    EXPECT_EQ(AnimWord(h, 0), tag);
    EXPECT_EQ(AnimWord(h, 4), size);
    // The size read through the struct field must match the raw word at offset 4, which ties the
    // declared layout to the bytes.
    EXPECT_EQ(gAnim.size, size);
    EXPECT_EQ(AnimWord(h, 8), a);
    EXPECT_EQ(AnimWord(h, 12), resource);
    // Offset 16 is skipped because that word is unwritten and its content is not defined.
    EXPECT_EQ(AnimFloat(h, 20), f1);
    EXPECT_EQ(AnimFloat(h, 24), f2);
    EXPECT_EQ(AnimFloat(h, 28), f3);
    EXPECT_EQ(h[32], transition);
    EXPECT_EQ(AnimFloat(h, 36), f0);
    EXPECT_EQ(AnimWord(h, 40), b);
    EXPECT_EQ(AnimWord(h, 44), 5u) << "end-message version";
}

TEST(AnimTreeHelper, SelfHandleIsResolvedAtConstruction) {
    AnimTablesScope scope;
    AnimTreeHelper h(3, kGameObjHandle_Self);
    EXPECT_EQ(h.GetObject(), 0x00C0FFEEu);
    EXPECT_EQ(h.GetCueQuery().uiTag, 0xD4E50003u);
    EXPECT_EQ(h.GetCueQuery().uiSize, 16u);
    EXPECT_EQ(h.GetCueQuery().hTree, 3u);
    EXPECT_EQ(h.GetCueQuery().uiId, 0xFFFFFFFFu) << "no node until the first call";
    EXPECT_EQ(h.GetBlenderQuery().uiTag, 0xD4E50000u);
    // The fake would answer 0x00C0FFEE for any handle, so getting 0x42 back shows that an ordinary
    // handle is kept without a lookup.
    AnimTreeHelper other(3, 0x42);
    EXPECT_EQ(other.GetObject(), 0x42u);
}

TEST(AnimTreeHelper, PlayRecords) {
    AnimTablesScope scope;
    AnimTreeHelper h(3, 0x42);
    {
        SCOPED_TRACE("plain play");
        EXPECT_EQ(h.Play(4, 0x99, 1, 2, 0.3f, 0.1f, 1.5f, 0.75f, 3), 7u);
        // The values differ so that a swapped field shows. 0.3 is the first float in the call but
        // lands at offset 36, after 0.1, 1.5 and 0.75 at offsets 20, 24 and 28.
        ExpectAnimHead(0xD4E50005u, 48, 1, 0x99, 0.1f, 1.5f, 0.75f, 2, 0.3f, 3);
        EXPECT_EQ(gAnim.cue.uiId, 4u);
        EXPECT_EQ(gAnim.object, 0x42u);
    }
    {
        SCOPED_TRACE("synchronised play");
        AnimCueGetParams sync;
        sync.hTree = 9;
        sync.uiId = 11;
        h.PlaySync(5, 0x98, sync, 0, 1, 0.2f, 0.0f, 1.0f, 1.0f, 3);
        // 64 is the 48-byte head plus 16 bytes, the same size a cue query reports for itself.
        ExpectAnimHead(0xD4E50017u, 64, 0, 0x98, 0.0f, 1.0f, 1.0f, 1, 0.2f, 3);
        EXPECT_EQ(gAnim.blender.hTree, 9u);
        EXPECT_EQ(gAnim.blender.uiId, 11u);
        EXPECT_EQ(gAnim.cue.uiId, 5u);
    }
    {
        SCOPED_TRACE("procedural transition with a bone");
        h.PlayProcTransition(6, 0x97, 0x10, 0.4f, 12);
        // The head carries no resource and a zero transition time. The cue 0x97 and the 0.4 time
        // travel in the variant's own fields, checked below.
        ExpectAnimHead(0xD4E50011u, 72, 0x10, 0xFFFFFFFFu, 0.0f, 1.0f, 1.0f, 0, 0.0f, 3);
        EXPECT_EQ(gAnim.object, kGameObjHandle_Self) << "addressed to the calling logic's object";
        EXPECT_EQ(gAnim.pose.uiUnread, 0xFFFFFFFFu);
        EXPECT_EQ(gAnim.pose.hCueRes2, 0x97u);
        EXPECT_EQ(gAnim.pose.fTime, 0.4f);
        EXPECT_EQ(gAnim.pose.ucMode, 2);
        ASSERT_EQ(gAnim.excluded.size(), 1u);
        EXPECT_EQ(gAnim.excluded[0], 12u);
    }
    {
        SCOPED_TRACE("procedural transition with bone 255: empty list");
        h.PlayProcTransition(6, 0x97, 0, 0.4f, 255);
        EXPECT_EQ(gAnim.pose.uiExcludedCount, 0u);
    }
    AnimCuePlayParams p;
    p.uiFlags = 1;
    p.hCueRes = 0x96;
    p.fStartTime = 0.5f;
    p.fSpeed = 2.0f;
    p.fFactor = 0.5f;
    p.uiTransKind = 1;
    p.fTransTime = 0.2f;
    p.uiTransFlags = 7;
    // The head check still expects 5 in the version word, so this 1 must not reach the record.
    p.uiEndMsgVersion = 1;
    BXMatrix3 ori;
    ori.FromAtAndWantedUp(BXVector3(1, 0, 0), BXVector3(0, 1, 0));
    const BXVector3 pos(4, 5, 6);
    {
        SCOPED_TRACE("play and move without a bone: one entry");
        h.PlayAndMove(7, p, pos, ori, 0xFFFFFFFFu);
        ExpectAnimHead(0xD4E50016u, 108, 1, 0x96, 0.5f, 2.0f, 0.5f, 1, 0.2f, 7);
        EXPECT_EQ(gAnim.update, 1u);
        EXPECT_EQ(gAnim.bone.uiUnread, 0xFFFFFFFFu);
        EXPECT_EQ(gAnim.bone.afWorld[2], ori.row[0].z);
        // The position fills elements 9 to 11 of the matrix: 4 at index 9 here, with 5 at 10 and 6
        // at 11 checked in the override entries.
        EXPECT_EQ(gAnim.bone.afWorld[9], 4.0f);
        ASSERT_EQ(gAnim.overrides.size(), 1u);
        EXPECT_EQ(gAnim.overrides[0].uiBone, 0u);
        EXPECT_EQ(gAnim.overrides[0].afMatrix[11], 6.0f);
    }
    {
        SCOPED_TRACE("play and move with a bone: two entries");
        // The entry for bone 0 stays first and the requested bone is appended, so bone 3 is found
        // at index 1.
        h.PlayAndMove(7, p, pos, ori, 3);
        ASSERT_EQ(gAnim.overrides.size(), 2u);
        EXPECT_EQ(gAnim.overrides[1].uiBone, 3u);
        EXPECT_EQ(gAnim.overrides[1].afMatrix[10], 5.0f);
    }
}

TEST(AnimTreeHelper, FadeSpeedAndQueries) {
    AnimTablesScope scope;
    AnimTreeHelper h(3, 0x42);
    h.BlenderSetFade(2, 0.25f, 0.5f, 0x11);
    EXPECT_EQ(gAnim.blender.uiId, 2u);
    EXPECT_EQ(gAnim.fade.uiTag, 0xD4E50001u);
    // Five 4-byte words: tag, size, flags, target and time.
    EXPECT_EQ(gAnim.fade.uiSize, 20u);
    EXPECT_EQ(gAnim.fade.uiFlags, 0x11u) << "the word first";
    EXPECT_EQ(gAnim.fade.fTarget, 0.25f);
    EXPECT_EQ(gAnim.fade.fTime, 0.5f);
    h.SetSpeed(8, 1.25f);
    EXPECT_EQ(gAnim.cue.uiId, 8u);
    EXPECT_EQ(gAnim.speed, 1.25f);
    EXPECT_EQ(h.GetTime(8), 1.5f);
    // With the initial status of 1, GetTime returned the cue time of 1.5. Status 3 makes it return
    // the transition time instead.
    gAnim.status = 3;
    EXPECT_EQ(h.GetTime(8), 0.25f) << "in transition";
    struct Case {
        const char* name;
        ResourceHandle anim;
        uint16_t type;
        float expected;
    };
    // The idle row keeps type 5, so its 0 comes from the handle alone. The second row has a valid
    // handle whose duration would be 2.5, so its 0 comes from the type alone.
    const Case cases[] = {
        {"idle node: 0", 0xFFFFFFFFu, 5, 0.0f},
        {"not an animation: 0", 0x500, 4, 0.0f},
        {"an animation", 0x500, 5, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gAnim.playingAnim = c.anim;
        gAnim.resourceType = c.type;
        EXPECT_EQ(h.GetDuration(8), c.expected);
    }
}

TEST(AnimTreeHelper, CueEndMessageChainsThePlay) {
    AnimCueEnd_MsgData m;
    // This static overload takes the values of the member Play without the node, and stores them
    // in the message. No fake tables are installed, so it has to work without them.
    AnimTreeHelper::Play(&m, 0x77, 1, 2, 0.3f, 0.1f, 1.5f, 0.75f, 4);
    EXPECT_EQ(m.hReply, 0x77u);
    EXPECT_EQ(m.uiFlags, 1u);
    EXPECT_EQ(m.uiTransKind, 2);
    EXPECT_EQ(m.fTransTime, 0.3f);
    EXPECT_EQ(m.fTime, 0.1f);
    EXPECT_EQ(m.fSpeed, 1.5f);
    EXPECT_EQ(m.fFactor, 0.75f);
    EXPECT_EQ(m.uiThree, 4u);
    AnimTreeHelper::Play(nullptr, 0x77, 1, 2, 0.3f, 0.1f, 1.5f, 0.75f, 4);  // no message: nothing
}

TEST(AnimUtil, FirstAnimationOfACue) {
    AnimTablesScope scope;
    struct Case {
        const char* name;
        uint32_t count;
        float duration;
        uint32_t moveResult;
    };
    const Case cases[] = {
        {"no animation: 0 without reading the list", 0, 0.0f, 0},
        {"one animation", 1, 2.5f, 1},
        {"three animations: the first", 3, 2.5f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gAnim.animCount = c.count;
        // Without this reset, sizes from an earlier row could be mistaken for requests made by the
        // current one.
        gAnim.workBytes = gAnim.freedBytes = 0;
        EXPECT_EQ(AnimUtil::GetFirstDuration(0x1000), c.duration);
        // Four bytes per handle plus 8: one animation asks for 12 bytes, three ask for 20. An
        // empty cue must not ask for a buffer at all.
        EXPECT_EQ(gAnim.workBytes, c.count == 0 ? 0u : c.count * 4 + 8);
        EXPECT_EQ(gAnim.freedBytes, gAnim.workBytes) << "the scratch buffer is given back";
        BXVector3 p;
        BXVector4 r;
        EXPECT_EQ(AnimUtil::GetFirstMoveByAnimDisplacement(0x1000, &p, &r), c.moveResult);
        // With no animation the call returns 0 and the outputs are not checked, as nothing
        // promises they were written.
        if (c.count > 0) {
            // z is the handle that was queried. With three animations, taking the second would
            // give 0x501 and fail here.
            EXPECT_EQ(p, BXVector3(1, 2, float(0x500)));
            EXPECT_EQ(r.w, 1.0f);
        }
    }
}

}  // namespace
