// Inputs of the texture-family loaders' fuzz target made by the texture and resource writers.
#include "Tools/Fuzz/TexResSeeds.h"

#include <algorithm>

#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace tools {

std::vector<std::vector<uint8_t>> TexResFuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Each input is two leading bytes, the type index and then the body version, with the body
    // copied in from offset 2; an empty body would still give a two-byte input.
    auto add = [&](uint8_t typeIndex, uint8_t version, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> s(2 + body.size());
        s[0] = typeIndex;
        s[1] = version;
        std::copy(body.begin(), body.end(), s.begin() + 2);
        seeds.push_back(s);
    };
    TexImage atlas;
    PakFont font;
    MakeBitmapFont(1, atlas, font);
    PakTexture tex;
    MakeTexture(atlas, kTex_A8, 2, true, tex);
    PakWriter t;
    WriteTextureHeaderSub(t, tex);
    t.Begin(1, 1);
    t.Bytes(tex.data.data(), 256);
    t.End();
    add(0, 1, t.Data());
    // The 40 in the first sub-chunk is the byte count of the zeros in the second, so the two must
    // change together.
    PakWriter b;
    b.Begin(0, 1);
    b.U32(40);
    b.End();
    b.Begin(1, 1);
    b.Zeros(40);
    b.End();
    add(1, 1, b.Data());
    // The font made with the atlas is reused, with its CRC list replaced by one entry and its
    // glyph list set to exactly six.
    font.textureCRCs = {1};
    font.glyphs.resize(6);
    add(2, 3, FontBody(font));
    add(3, 1, TextStyleBody(PakTextStyle()));
    PakCurve c;
    c.samples = {{0, 0}, {1, 2}, {3, 1}};
    c.values = {1, 2, 3};
    add(4, 1, CurveBody(c));
    add(5, 5, TrailBody(PakTrail()));
    return seeds;
}

}  // namespace tools
