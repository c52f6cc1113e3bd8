// Hierarchy resources: every sub-chunk read from fixtures of the model writer, the bind pose
// cross-checked with Eigen, the static frames, and malformed bodies refused.
#include <gtest/gtest.h>

#include <eigen3/Eigen/Dense>

#include <functional>
#include <thread>
#include <vector>

#include "Tests/Engine/Resources/GeometryTestEnv.h"

namespace {

using namespace geomtest;
using Mat4 = Eigen::Matrix<float, 4, 4, Eigen::RowMajor>;

// Checks how a hierarchy body turns into bones, names, constraints, collision data and frames.
// Fixture bodies are loaded either through the package environment or straight into a resource on
// the stack, and the results are compared with known values or with matrices recomputed in Eigen.
// The bind pose test relies on parents being stored before their children, and the malformed table
// proves that the loader enforces this order. Refused bodies must also leave the hierarchy empty,
// so that test checks the state as well as the return value.
Mat4 ToEigen(const BUMatrix& m) {
    Mat4 e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) e(r, c) = m.m[r][c];
    return e;
}

class RZHierarchyTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the two tests that load "Arm" do
    // not meet each other's resource.
    test::PackageTestEnv mEnv{false};
};

TEST_F(RZHierarchyTest, ArmLoadsBonesNamesTransformsAndConstraints) {
    const tools::ModelHierarchy arm = tools::SampleArm();
    RZHierarchy* h = LoadHierarchy(mEnv, "Arm", arm);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->GetBoneCount(), 2u);
    EXPECT_EQ(h->FindBoneIndexFromCRC(tools::PakCrc("Shoulder")), 0u);
    EXPECT_EQ(h->FindBoneIndexFromCRC(tools::PakCrc("Elbow")), 1u);
    // 255 is the answer for an unknown name. It cannot be mistaken for a bone, because a body with
    // 256 bones, the first size to need index 255, is refused.
    EXPECT_EQ(h->FindBoneIndexFromCRC(tools::PakCrc("Wrist")), 255u);
    EXPECT_EQ(h->GetBones()[0].iParent, -1);
    EXPECT_EQ(h->GetBones()[1].iParent, 0);
    ASSERT_NE(h->GetBindTransforms(), nullptr);
    EXPECT_FLOAT_EQ(h->GetBindTransforms()[1].vTranslation.x, 1.0f);
    // The w of a unit quaternion is the cosine of half the angle: 0.7071 is cos 45, so the elbow
    // is turned by 90 degrees.
    EXPECT_NEAR(h->GetBindTransforms()[1].qRotation.w, 0.70710677f, 1e-6f);
    ASSERT_EQ(h->GetConstraintGroupCount(), 1u);
    EXPECT_EQ(h->GetConstraintGroups()[0].uiCount, 1u);
    EXPECT_FLOAT_EQ(h->GetConstraintGroups()[0].pFirst->afValues[1], 1.0f);
    // Version 2 with a stored default of 0: the first group's CRC.
    EXPECT_EQ(h->GetDefaultConstraintGroupCRC(), tools::PakCrc("ArmLimits"));
    // Groups use a signed index with -1 for not found, unlike the 255 that the bone lookup gives.
    EXPECT_EQ(h->FindConstraintGroupIDFromCRC(tools::PakCrc("ArmLimits")), 0);
    EXPECT_EQ(h->FindConstraintGroupIDFromCRC(1), -1);
    EXPECT_FALSE(h->IsStatic());
}

TEST_F(RZHierarchyTest, BindAndInverseBindMatricesAgreeWithEigen) {
    const tools::ModelHierarchy chain = tools::SampleChain(12);
    RZHierarchy* h = LoadHierarchy(mEnv, "Chain", chain);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->GetBoneCount(), 12u);
    BUFrame* frames = h->GetStaticFrames();
    ASSERT_NE(frames, nullptr);
    std::vector<Mat4> world(12);
    // One forward pass is enough: a parent's index is below its child's, so world[iParent] is
    // already filled when bone i needs it.
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const CMHierarchyNode& n = h->GetBones()[i];
        // Row vectors: world = local x parent world.
        world[i] = n.iParent < 0 ? ToEigen(n.mBindLocal) : Mat4(ToEigen(n.mBindLocal) * world[size_t(n.iParent)]);
        EXPECT_TRUE(ToEigen(frames[i].mMatrix).isApprox(world[i], 1e-5f));
        // The inverse bind matrix takes model space to bone space.
        EXPECT_TRUE((ToEigen(n.mInverseBind) * world[i]).isIdentity(1e-4f));
        EXPECT_TRUE(ToEigen(n.mInverseBind).isApprox(world[i].inverse(), 1e-4f));
    }
    // The static array holds one frame more than there are bones. With 12 bones, frames 0 to 11
    // are the bones and frame 12 is an identity root, which becomes the parent of a bone whose
    // iParent is -1.
    EXPECT_EQ(frames[12].mpParent, nullptr);
    EXPECT_TRUE(ToEigen(frames[12].mMatrix).isIdentity());
    EXPECT_EQ(frames[0].mpParent, &frames[12]);
    EXPECT_EQ(frames[5].mpParent, &frames[4]);
    // mpExtra leads to the root frame from a bone deep in the chain too, not just from the first
    // one.
    EXPECT_EQ(frames[5].mpExtra, &frames[12]);
    EXPECT_EQ(h->GetStaticFrames(), frames);
}

TEST_F(RZHierarchyTest, InitFramesLinksBonesToTheirParentsAndTheRoot) {
    RZHierarchy* h = LoadHierarchy(mEnv, "Arm", tools::SampleArm());
    ASSERT_NE(h, nullptr);
    // InitFrames fills storage owned by the caller: one frame per bone, here two, with the root
    // passed separately instead of sitting at the end of the array.
    BUFrame frames[2];
    BUFrame root;
    h->InitFrames(frames, &root);
    EXPECT_EQ(frames[0].mpParent, &root);
    EXPECT_EQ(frames[1].mpParent, &frames[0]);
    EXPECT_EQ(frames[1].mpExtra, &root);
    EXPECT_TRUE(ToEigen(frames[1].mLocalMatrix).isApprox(ToEigen(h->GetBones()[1].mBindLocal)));
}

TEST_F(RZHierarchyTest, OptionalSubChunksByVersionAndCount) {
    tools::ModelHierarchy h = tools::SampleArm();
    h.constraintVersion = 1;
    h.colVolumes = 2;
    h.colExtra = 1;
    h.colData.assign(40, 0xAB);
    h.flags = RZHierarchy::kFlag_Static;
    h.extraData = {1, 2, 3, 4, 5};
    RZHierarchy* r = LoadHierarchy(mEnv, "Full", h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetDefaultConstraintGroupCRC(), tools::PakCrc("ArmLimits"));
    EXPECT_EQ(r->GetColVolumeCount(), 2u);
    EXPECT_EQ(r->GetColExtraCount(), 1u);
    EXPECT_EQ(r->GetColVolumeDataSize(), 40u);
    EXPECT_EQ(r->GetColVersion(), 1u);
    // Two volumes and one extra share one name table, so index 2 is its last entry.
    EXPECT_EQ(r->GetColNames()[2].uiKey, 0x1002u);
    EXPECT_TRUE(r->IsStatic());
    EXPECT_EQ(r->GetExtraCount(), 1u);
    EXPECT_EQ(r->GetExtraDataSize(), 5u);

    // A 906 whose count is 0 stores nothing.
    std::vector<uint8_t> body = tools::HierarchyBody(tools::SampleArm());
    // The sub-chunk is written on its own and appended to a complete body, since sub-chunks simply
    // follow one another.
    tools::PakWriter w;
    w.Begin(906);
    w.U32(0);
    // With a count of 0 this word must not be taken as the size of data to come: the load succeeds
    // and the data pointer stays null.
    w.U32(77);
    w.End();
    body.insert(body.end(), w.Data().begin(), w.Data().end());
    RZHierarchy* none = LoadEntry<RZHierarchy>(mEnv, kHierarchyLib, kRes_Hierarchy, "NoExtra", body);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetExtraCount(), 0u);
    EXPECT_EQ(none->GetExtraData(), nullptr);
}

TEST_F(RZHierarchyTest, StaticFramesAreBuiltOnceWhateverTheThreads) {
    RZHierarchy* h = LoadHierarchy(mEnv, "Chain", tools::SampleChain(40));
    ASSERT_NE(h, nullptr);
    BUFrame* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes only its own slot of seen, so the test adds no race of its own. t is
    // captured by value because the loop goes on changing it.
    for (int t = 0; t < 4; ++t) threads.emplace_back([h, &seen, t] { seen[t] = h->GetStaticFrames(); });
    // The joins must come before seen is read; they make the threads' writes visible here.
    for (std::thread& th : threads) th.join();
    ASSERT_NE(seen[0], nullptr);
    for (BUFrame* f : seen) EXPECT_EQ(f, seen[0]);
    EXPECT_EQ(h->GetStaticFrames(), seen[0]);
}

TEST_F(RZHierarchyTest, ZeroBonesGetOneIdentityRootFrame) {
    RZHierarchy h(RZResource::kAnonymousCRC);
    ASSERT_TRUE(LoadBody(h, tools::HierarchyBody(tools::ModelHierarchy{})));
    EXPECT_EQ(h.GetBoneCount(), 0u);
    // With no bones even CRC 0 must miss, not match some empty entry.
    EXPECT_EQ(h.FindBoneIndexFromCRC(0), 255u);
    BUFrame* frames = h.GetStaticFrames();
    ASSERT_NE(frames, nullptr);
    // Bone count plus one still holds: zero bones leave the root alone, at index 0.
    EXPECT_TRUE(ToEigen(frames[0].mMatrix).isIdentity());
}

// Raw sub-chunk writers for malformed bodies.
void Bones(tools::PakWriter& w, uint32_t n, uint32_t declared, const std::vector<int32_t>& parents,
           uint32_t badNameValue = 0xFFFFFFFFu) {
    // A 901 payload is a 12-byte header, n name pairs of 8 bytes and n bone records of 148 bytes.
    // n is what gets written and declared is what the header claims: Bones(w, 2, 3, ...) writes 12
    // + 2 * 156 = 324 bytes where three bones need 480.
    w.Begin(901);
    w.U32(declared);
    w.U32(0);
    w.F32(0);
    for (uint32_t i = 0; i < n; ++i) {
        w.U32(i + 1);
        // The pair maps a key to a bone index. badNameValue replaces the index in the first pair
        // only, and 0xFFFFFFFF means no replacement. With two bones, a value of 2 is the first
        // index out of range.
        w.U32(i == 0 && badNameValue != 0xFFFFFFFFu ? badNameValue : i);
    }
    for (uint32_t i = 0; i < n; ++i) {
        w.Zeros(128);
        // parents must hold at least n entries, as it is indexed without a check.
        w.S32(parents[i]);
        w.Zeros(16);
    }
    w.End();
}

TEST_F(RZHierarchyTest, MalformedBodiesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(tools::PakWriter&)> write;
        bool accepted;
    };
    // Most refused cases start from a valid 901, so that only the later sub-chunk can be the
    // cause. A 905 needs exactly 40 bytes per bone: 80 passes for two bones, 40 and 120 fail. A
    // 903 needs 8 bytes per name after its two counts, and 0xFFFFFFFF + 1 would wrap to 0 in 32
    // bits and seem to fit an empty payload.
    const Case cases[] = {
        {"valid three bones", [](tools::PakWriter& w) { Bones(w, 3, 3, {-1, 0, 1}); }, true},
        {"valid with transforms", [](tools::PakWriter& w) { Bones(w, 2, 2, {-1, 0}); w.Begin(905); w.Zeros(80); w.End(); }, true},
        {"no 901", [](tools::PakWriter& w) { w.Begin(912); w.U32(1); w.End(); }, false},
        {"901 not first", [](tools::PakWriter& w) { w.Begin(912); w.U32(1); w.End(); Bones(w, 1, 1, {-1}); }, false},
        {"two 901", [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); Bones(w, 1, 1, {-1}); }, false},
        {"count beyond payload", [](tools::PakWriter& w) { Bones(w, 2, 3, {-1, 0}); }, false},
        {"256 bones", [](tools::PakWriter& w) { Bones(w, 256, 256, std::vector<int32_t>(256, -1)); }, false},
        {"parent is itself", [](tools::PakWriter& w) { Bones(w, 2, 2, {-1, 1}); }, false},
        {"parent follows", [](tools::PakWriter& w) { Bones(w, 3, 3, {-1, 2, 0}); }, false},
        {"parent below -1", [](tools::PakWriter& w) { Bones(w, 2, 2, {-1, -2}); }, false},
        {"name names no bone", [](tools::PakWriter& w) { Bones(w, 2, 2, {-1, 0}, 2); }, false},
        {"905 short", [](tools::PakWriter& w) { Bones(w, 2, 2, {-1, 0}); w.Begin(905); w.Zeros(40); w.End(); }, false},
        {"905 long", [](tools::PakWriter& w) { Bones(w, 2, 2, {-1, 0}); w.Begin(905); w.Zeros(120); w.End(); }, false},
        {"903 names beyond payload",
         [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); w.Begin(903); w.U32(2); w.U32(1); w.Zeros(16); w.End(); }, false},
        {"903 counts overflow",
         [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); w.Begin(903); w.U32(0xFFFFFFFFu); w.U32(1); w.End(); }, false},
        {"903 exact", [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); w.Begin(903); w.U32(1); w.U32(0); w.Zeros(8); w.End(); }, true},
        {"911 group beyond payload",
         [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); w.Begin(911, 2); w.U32(0); w.U32(1); w.U32(5); w.U32(3); w.End(); }, false},
        {"911 constraint values cut",
         [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); w.Begin(911, 2); w.U32(0); w.U32(1); w.U32(5); w.U32(1); w.U32(0); w.U32(4); w.Zeros(20); w.End(); }, false},
        {"912 short", [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); w.Begin(912); w.U16(1); w.End(); }, false},
        {"906 without count", [](tools::PakWriter& w) { Bones(w, 1, 1, {-1}); w.Begin(906); w.End(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tools::PakWriter body;
        c.write(body);
        // A new object per case, so bones from an accepted body cannot show up in the next check.
        RZHierarchy h(RZResource::kAnonymousCRC);
        EXPECT_EQ(LoadBody(h, body.Data()), c.accepted);
        if (!c.accepted) {
            // This matters where the 901 itself was good, as in "905 short": bones already read
            // must not survive the failure.
            EXPECT_EQ(h.GetBoneCount(), 0u);
            EXPECT_EQ(h.GetBones(), nullptr);
        }
    }
}

}  // namespace
