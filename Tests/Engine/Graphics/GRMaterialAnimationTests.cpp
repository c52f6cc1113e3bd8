// Material animations: channels and keys from their chunks, the carry-over of texture
// transform values, targets, duration, missing and malformed parts, and playing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BaseUtils/Stream/BUMemStream.h"
#include "Engine/Animation/ANMaterialAnim.h"
#include "Engine/Graphics/GRMaterialAnimation.h"
#include "Engine/Loading/LDChunk.h"
#include "Tools/Lib/PakWriter/PakWriter.h"

namespace {

using tools::kPakChunkHeaderSize;
using tools::PakWriter;

// Both arrays are written after the time and flags, floats first, with no check against the
// channel type. A test therefore fills the one array that fits the type, and may leave values out
// on purpose.
struct MatAnimKey {
    float time;
    uint32_t flags;
    std::vector<float> floats;   // texture transform values in file order, or float values
    std::vector<uint32_t> words;  // other types
};

// One channel as written to the chunk. The three switches leave out the whole channel chunk, its
// header or its keys. A keyCountOverride of zero or more goes into the header in place of the real
// count, while the keys written stay the same, which is how a header and its data are made to
// disagree.
struct MatAnimChannelDesc {
    uint32_t type, target;
    std::vector<MatAnimKey> keys;
    bool withChunk = true, withHeader = true, withKeys = true;
    int keyCountOverride = -1;
};

// Builds chunk 832: sub-chunk 1 holds the channel count and auto-play flags, then one sub-chunk 2
// per channel holds sub-chunk 3 (type, target, key count) and sub-chunk 4 (the keys).
// countOverride works as in the channel header: negative means the real number of channels, which
// still counts those whose chunk is left out.
std::vector<uint8_t> MatAnimChunk(const std::vector<MatAnimChannelDesc>& channels, uint32_t autoPlay = 0,
                                  bool withHeader = true, int countOverride = -1) {
    PakWriter w;
    w.Begin(832);
    if (withHeader) {
        w.Begin(1);
        w.U32(countOverride < 0 ? uint32_t(channels.size()) : uint32_t(countOverride));
        w.U32(autoPlay);
        w.End();
    }
    for (const MatAnimChannelDesc& c : channels) {
        if (!c.withChunk) continue;
        w.Begin(2);
        if (c.withHeader) {
            w.Begin(3);
            w.U32(c.type);
            w.U32(c.target);
            w.U32(c.keyCountOverride < 0 ? uint32_t(c.keys.size()) : uint32_t(c.keyCountOverride));
            // Type 0, the texture transform, has four more floats in its header: 0, 0.5, 1 and
            // 1.5. The last one is checked later as afTexParams[3], so a reader that skips or
            // misplaces these floats is noticed.
            if (c.type == 0)
                for (int k = 0; k < 4; ++k) w.F32(0.5f * float(k));
            w.End();
        }
        if (c.withKeys) {
            w.Begin(4);
            for (const MatAnimKey& k : c.keys) {
                w.F32(k.time);
                w.U32(k.flags);
                for (float f : k.floats) w.F32(f);
                for (uint32_t u : k.words) w.U32(u);
            }
            w.End();
        }
        w.End();
    }
    w.End();
    return w.Data();
}

// False means that either the outer chunk header could not be read or the animation refused the
// contents; callers cannot tell which. The stream reads straight from the caller's bytes, and the
// const_cast is there because Open takes a writable pointer although the stream is opened for
// reading.
bool MatAnimLoad(GRMaterialAnimation& a, const std::vector<uint8_t>& bytes) {
    BUMemStream s;
    s.Open(const_cast<uint8_t*>(bytes.data()), uint32_t(bytes.size()), BUStream::kAcc_Read);
    LDChunk chunk;
    if (!chunk.Read(s)) return false;
    return a.Load(chunk, s);
}

// The first key has only a translation, so its rotation and scale must come from the defaults 0
// and 1. From then on a value that the flags leave out is taken from the key before. The last key
// has none of the three bits, only 0x1, and so repeats the fourth key whole.
TEST(GRMaterialAnimationTest, TextureTransformKeysCarryOverMissingValues) {
    // File order of the optional values: rotation (0x20), scale u v (0x40), translation u v (0x10).
    const std::vector<MatAnimKey> keys = {
        {0.0f, 0x10, {3.0f, 4.0f}, {}},
        {1.0f, 0x20, {0.7f}, {}},
        {2.0f, 0x40, {2.0f, 0.5f}, {}},
        {3.0f, 0x70, {0.1f, 5.0f, 6.0f, 7.0f, 8.0f}, {}},
        {4.0f, 0x1, {}, {}},
    };
    GRMaterialAnimation a;
    ASSERT_TRUE(MatAnimLoad(a, MatAnimChunk({{0, 2, keys}})));
    ASSERT_EQ(a.GetChannelCount(), 1u);
    const MaterialAnimChannel& c = *a.GetChannel(0);
    EXPECT_EQ(c.ucType, 0);
    EXPECT_EQ(c.uiTarget, 2u);
    EXPECT_EQ(c.afTexParams[3], 1.5f);
    ASSERT_EQ(c.uiKeyCount, 5u);
    struct Case {
        const char* name;
        float rotation, moveU, moveV, scaleU, scaleV;
    } const cases[] = {
        {"translation only: rotation 0, scale 1", 0.0f, 3.0f, 4.0f, 1.0f, 1.0f},
        {"rotation only keeps translation and scale", 0.7f, 3.0f, 4.0f, 1.0f, 1.0f},
        {"scale only keeps rotation and translation", 0.7f, 3.0f, 4.0f, 2.0f, 0.5f},
        {"all three", 0.1f, 7.0f, 8.0f, 5.0f, 6.0f},
        {"none keeps everything", 0.1f, 7.0f, 8.0f, 5.0f, 6.0f},
    };
    // Exact float comparison is right here, since the values are stored and copied but not
    // computed with.
    for (unsigned i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].name);
        const MaterialKeyFrameData& k = c.pKeys[i];
        EXPECT_EQ(k.fTime, keys[i].time);
        EXPECT_EQ(k.uiFlags, keys[i].flags);
        EXPECT_EQ(k.GetFloat(MaterialKeyFrameData::kRotation), cases[i].rotation);
        EXPECT_EQ(k.GetFloat(MaterialKeyFrameData::kTranslateU), cases[i].moveU);
        EXPECT_EQ(k.GetFloat(MaterialKeyFrameData::kTranslateV), cases[i].moveV);
        EXPECT_EQ(k.GetFloat(MaterialKeyFrameData::kScaleU), cases[i].scaleU);
        EXPECT_EQ(k.GetFloat(MaterialKeyFrameData::kScaleV), cases[i].scaleV);
    }
    EXPECT_EQ(a.GetDuration(), 4.0f);
}

// Targets have a limit that depends on the type: a texture target is kept up to 5 and a colour
// target up to 3, and anything above is read as 0 and not refused. The type is cut to its low byte
// before it is used, so 0x102 loads as type 2 and still reads its one value word.
TEST(GRMaterialAnimationTest, TypesTargetsAndDuration) {
    struct Case {
        const char* name;
        uint32_t type, target;
        std::vector<MatAnimKey> keys;
        uint8_t wantType;
        uint32_t wantTarget;
        // Compared as raw words, so float values appear as their bit patterns: 0x3F800000 is 1.0f.
        // A texture key without optional values thus ends as three zeros (rotation and
        // translation) and two ones (scale). An empty list means that no value word is checked.
        std::vector<uint32_t> wantWords;  // of the last key
    } const cases[] = {
        {"texture target 5 kept", 0, 5, {{1.0f, 0, {}, {}}}, 0, 5, {0, 0, 0, 0x3F800000, 0x3F800000}},
        {"texture target 6 read as 0", 0, 6, {{1.0f, 0, {}, {}}}, 0, 0, {0, 0, 0, 0x3F800000, 0x3F800000}},
        {"texture target 7 read as 0", 0, 7, {{1.0f, 0, {}, {}}}, 0, 0, {0, 0, 0, 0x3F800000, 0x3F800000}},
        {"colour target 3 kept", 1, 3, {{2.0f, 0, {}, {0xFF102030}}}, 1, 3, {0xFF102030}},
        {"colour target 4 read as 0", 1, 4, {{2.0f, 0, {}, {0xFF102030}}}, 1, 0, {0xFF102030}},
        {"alpha reference", 2, 0, {{0.5f, 0, {}, {77}}}, 2, 0, {77}},
        {"intensity", 3, 0, {{3.5f, 0, {}, {0x40000000}}}, 3, 0, {0x40000000}},
        {"four floats", 6, 1, {{1.0f, 0, {}, {1, 2, 3, 4}}}, 6, 1, {1, 2, 3, 4}},
        {"type 9: time and flags only", 9, 0, {{1.0f, 7, {}, {}}, {2.5f, 8, {}, {}}}, 9, 0, {}},
        {"type kept as its low byte", 0x102, 0, {{1.0f, 0, {}, {9}}}, 2, 0, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRMaterialAnimation a;
        ASSERT_TRUE(MatAnimLoad(a, MatAnimChunk({{c.type, c.target, c.keys}}, 2)));
        EXPECT_EQ(a.GetAutoPlayFlags(), 2u);
        const MaterialAnimChannel& ch = *a.GetChannel(0);
        EXPECT_EQ(ch.ucType, c.wantType);
        EXPECT_EQ(ch.uiTarget, c.wantTarget);
        ASSERT_EQ(ch.uiKeyCount, c.keys.size());
        // Looking at the last key also checks the size of the keys before it. For type 9 a key is
        // 8 bytes, time and flags; a reader that took more for the first key would not find flags
        // 8 and time 2.5 in the second.
        const MaterialKeyFrameData& last = ch.pKeys[ch.uiKeyCount - 1];
        EXPECT_EQ(last.uiFlags, c.keys.back().flags);
        for (size_t w = 0; w < c.wantWords.size(); ++w) EXPECT_EQ(last.auiValues[w], c.wantWords[w]) << w;
        EXPECT_EQ(a.GetDuration(), c.keys.back().time);
    }
}

TEST(GRMaterialAnimationTest, DurationIsTheLatestLastKey) {
    GRMaterialAnimation a;
    // The channels end at 2.0, nowhere, 3.5 and 0.5, so the duration is 3.5. The longest channel
    // is neither first nor last, and the channel without keys must add nothing and must not be
    // read for a last key.
    ASSERT_TRUE(MatAnimLoad(a, MatAnimChunk({{3, 0, {{0.0f, 0, {}, {0}}, {2.0f, 0, {}, {0}}}},
                                             {3, 0, {}},
                                             {1, 0, {{1.0f, 0, {}, {0}}, {3.5f, 0, {}, {0}}}},
                                             {1, 1, {{0.5f, 0, {}, {0}}}}})));
    EXPECT_EQ(a.GetChannelCount(), 4u);
    EXPECT_EQ(a.GetChannel(1)->uiKeyCount, 0u);
    EXPECT_EQ(a.GetDuration(), 3.5f);
}

// The header promises two channels in each case. A channel that lacks its header or its keys still
// takes up its slot, empty, and the load succeeds, so the good channel after it stays at index 1.
TEST(GRMaterialAnimationTest, MissingPartsGiveChannelsWithoutKeys) {
    const std::vector<MatAnimKey> two = {{0.0f, 0, {}, {1}}, {1.0f, 0, {}, {2}}};
    struct Case {
        const char* name;
        MatAnimChannelDesc broken;
    } const cases[] = {
        {"keys sub-chunk missing", {1, 0, two, true, true, false}},
        {"channel header missing", {1, 0, two, true, false, false}},
        {"channel chunk missing", {1, 0, two, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRMaterialAnimation a;
        // The broken channel comes first; a whole one follows (or takes its place when the
        // broken channel has no chunk at all).
        ASSERT_TRUE(MatAnimLoad(a, MatAnimChunk({c.broken, {3, 0, two}}, 0, true, 2)));
        ASSERT_EQ(a.GetChannelCount(), 2u);
        // Channel chunks fill the slots in the order they are found. With the first chunk gone,
        // the good channel lands in slot 0, and slot 1, which the count promised, stays without
        // keys.
        const bool shifted = !c.broken.withChunk;
        const MaterialAnimChannel& first = *a.GetChannel(0);
        const MaterialAnimChannel& second = *a.GetChannel(1);
        if (shifted) {
            EXPECT_EQ(first.uiKeyCount, 2u);
            EXPECT_EQ(second.uiKeyCount, 0u);
            EXPECT_EQ(second.pKeys, nullptr);
        } else {
            EXPECT_EQ(first.uiKeyCount, 0u);
            EXPECT_EQ(first.pKeys, nullptr);
            EXPECT_EQ(second.uiKeyCount, 2u);
            EXPECT_EQ(second.pKeys[1].auiValues[0], 2u);
        }
        // The whole channel ends at 1.0 in either slot, so the empty channel must not disturb the
        // duration.
        EXPECT_EQ(a.GetDuration(), 1.0f);
    }
    // An 832 chunk without even its header sub-chunk is accepted as an animation with no channels.
    GRMaterialAnimation empty;
    ASSERT_TRUE(MatAnimLoad(empty, MatAnimChunk({}, 0, false)));
    EXPECT_EQ(empty.GetChannelCount(), 0u);
}

TEST(GRMaterialAnimationTest, MalformedChunksAreRefused) {
    const std::vector<MatAnimKey> two = {{0.0f, 0, {}, {1}}, {1.0f, 0, {}, {2}}};
    MatAnimChannelDesc manyKeys{1, 0, two};
    // Keys take at least 8 bytes (time and flags), so this count needs 0x100000000 bytes, which is
    // 0 in 32-bit arithmetic. A size check that multiplies in 32 bits would let it pass. The
    // channel count 0x40000000 below wraps the same way with 4 bytes per entry.
    manyKeys.keyCountOverride = 0x20000000;
    MatAnimChannelDesc moreKeys{1, 0, two};
    // Two keys are written and three are promised, so the data ends exactly where the third key
    // should start.
    moreKeys.keyCountOverride = 3;
    // Flags 0x70 ask for five floats (one rotation, two scale, two translation) and one is given.
    // The key count itself is right, so the shortage shows only once the flags are read.
    MatAnimChannelDesc shortValues{0, 0, {{0.0f, 0x70, {1.0f}, {}}}};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {"channel count beyond the chunk", MatAnimChunk({{1, 0, two}}, 0, true, 0x40000000)},
        {"key count beyond the channel", MatAnimChunk({manyKeys})},
        {"keys shorter than their count", MatAnimChunk({moreKeys})},
        {"values shorter than their flags", MatAnimChunk({shortValues})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GRMaterialAnimation a;
        EXPECT_FALSE(MatAnimLoad(a, c.bytes));
        // A refused load may leave channels behind, but a channel that reports keys must have an
        // array for them; otherwise code that walks the channels after a failure would read
        // through null.
        for (uint32_t i = 0; i < a.GetChannelCount(); ++i) {
            const MaterialAnimChannel& ch = *a.GetChannel(i);
            EXPECT_TRUE(ch.uiKeyCount == 0 || ch.pKeys != nullptr);
        }
    }
}

// A declared size larger than the data must not let counts through: a million channels
// in a chunk claiming 2 GiB, or a channel claiming a huge size with a key count to match, are
// refused at once instead of being allocated and walked.
TEST(GRMaterialAnimationTest, CountsAreCheckedAgainstTheDataNotTheDeclaredSize) {
    const std::vector<MatAnimKey> two = {{0.0f, 0, {}, {1}}, {1.0f, 0, {}, {2}}};
    std::vector<uint8_t> channels = MatAnimChunk({{1, 0, two}}, 0, true, 1000000);
    // The size word sits 8 bytes into a chunk header, low byte first, so these four bytes make it
    // 0x7FFFFFF0, just under 2 GiB. Against that size a million channels look possible; against
    // the real bytes they do not.
    channels[8] = 0xF0, channels[9] = 0xFF, channels[10] = 0xFF, channels[11] = 0x7F;  // outer size word
    MatAnimChannelDesc manyKeys{1, 0, two};
    // At 12 bytes a key (time, flags, one word) this count needs 192 MiB, which fits the 2 GiB
    // that the channel will claim. Comparing it with the declared size would therefore accept it.
    manyKeys.keyCountOverride = 0x01000000;
    std::vector<uint8_t> keys = MatAnimChunk({manyKeys});
    // The channel chunk (after the outer header and the 8-byte header sub-chunk) claims 2 GiB.
    const size_t channel = kPakChunkHeaderSize + kPakChunkHeaderSize + 8;
    // The offset skips the outer header, the header of sub-chunk 1 and its 8 bytes of count and
    // flags, and so arrives at the channel chunk. The same size word is then changed there.
    keys[channel + 8] = 0xF0, keys[channel + 9] = 0xFF, keys[channel + 10] = 0xFF, keys[channel + 11] = 0x7F;
    for (const std::vector<uint8_t>* bytes : {&channels, &keys}) {
        GRMaterialAnimation a;
        EXPECT_FALSE(MatAnimLoad(a, *bytes));
        // A refused channel count may leave no channel at all, so the pointer is tested before the
        // key count is read.
        EXPECT_EQ(a.GetChannel(0) ? a.GetChannel(0)->uiKeyCount : 0u, 0u);
    }
}

// A loaded animation played from its start up to a time: colour 1 interpolated per byte, the
// integer value (alpha reference) interpolated and truncated, both held after their last key.
TEST(GRMaterialAnimationTest, PlayedColourChangesOverFrames) {
    // Colour 1 from red to blue over one second, then held.
    GRMaterialAnimation a;
    // Colour words hold alpha, red, green and blue from the top byte down: the colour goes from
    // opaque red to blue with alpha 0x80. The second channel ends at 0.5 s, half as long, so the
    // later cases show it held while the colour still moves.
    ASSERT_TRUE(MatAnimLoad(a, MatAnimChunk({{1, 1, {{0.0f, 0, {}, {0xFFFF0000}}, {1.0f, 0, {}, {0x800000FF}}}},
                                             {2, 0, {{0.0f, 0, {}, {10}}, {0.5f, 0, {}, {200}}}}})));
    // At 0.25 s the colour is a quarter of the way: alpha is 255 - 0.25 * 127 = 223.25, or 0.87549
    // of 255, so the fraction is not rounded to a whole byte. The alpha reference is halfway at
    // that time: 10 + 0.5 * 190 = 105. A time before the first key gives the first key's values.
    struct Case {
        float time;
        float r, b, alpha;
        uint32_t alphaRef;
    } const cases[] = {
        {-1.0f, 1.0f, 0.0f, 1.0f, 10},  {0.0f, 1.0f, 0.0f, 1.0f, 10},
        {0.25f, 0.75f, 0.25f, 0.87549f, 105}, {0.5f, 0.5f, 0.5f, 0.75098f, 200},
        {1.0f, 0.0f, 1.0f, 0.50196f, 200}, {5.0f, 0.0f, 1.0f, 0.50196f, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // A new player for each case makes the step given to Update the same as the time since the
        // start; a shared player would add the steps up.
        ANMaterialAnim player;
        player.Play(&a, 0, kInvalidGameObjHandle, nullptr, 0);
        (void)player.Update(c.time, 0, kInvalidGameObjHandle);
        const ANMaterialAnimResult& r = player.GetResult();
        // Equality, not a bit test: besides colour 1 and the alpha reference, nothing may be
        // reported as animated.
        EXPECT_EQ(r.uiFlags, ANMaterialAnimResult::kFlag_Colour0 << 1 | ANMaterialAnimResult::kFlag_AlphaRef);
        EXPECT_NEAR(r.afColours[1][0], c.r, 1e-5f);
        EXPECT_NEAR(r.afColours[1][1], 0.0f, 1e-6f);
        EXPECT_NEAR(r.afColours[1][2], c.b, 1e-5f);
        EXPECT_NEAR(r.afColours[1][3], c.alpha, 1e-4f);
        EXPECT_EQ(r.uiAlphaRef, c.alphaRef);
    }
}

}  // namespace
