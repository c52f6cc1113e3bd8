// The demo package of textures, a font, a text style, curves, trails and binary data, with an
// object that starts drawing with the reduced-quality texture after a few updates.
#include <cmath>

#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace tools {

namespace {

// Builds the demo package in one writer and supplies its list entry and the script that exercises
// it. The parts refer to each other by name CRC: style to font, font to atlas texture, trail to
// gradient, object parameters to checker, so a renamed entry must be renamed at its users too.
// Textures and the binary blob are written in two steps: their library entries come early with an
// offset word still open, and their data goes behind the object chunk, where the offsets are
// filled in. The entry lists and patch lists must therefore keep the same order until the end.
constexpr uint32_t kLogicLibrary = 8;
constexpr uint32_t kTextureLibrary = 9;
constexpr uint32_t kBinaryLibrary = 22;
constexpr uint32_t kFontLibrary = 12;
constexpr uint32_t kStyleLibrary = 54;
constexpr uint32_t kCurveLibrary = 57;
constexpr uint32_t kTrailLibrary = 36;

TexImage Gradient(uint32_t size, bool checker) {
    TexImage im;
    im.width = im.height = size;
    im.rgba.resize(size_t(size) * size * 4);
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            uint8_t* p = &im.rgba[(size_t(y) * size + x) * 4];
            // Squares of 8x8 texels: (8, 0) gives 1 and takes the fixed colour, (8, 8) gives 2 and
            // keeps the gradient.
            const bool on = checker && (((x / 8) + (y / 8)) & 1);
            // Dividing by size - 1 makes the last column reach 255; size must be at least 2, or
            // this divides by zero.
            p[0] = on ? 250 : uint8_t(x * 255 / (size - 1));
            p[1] = on ? 200 : uint8_t(y * 255 / (size - 1));
            p[2] = on ? 40 : 160;
            p[3] = 255;
        }
    }
    return im;
}

PakStreamedEntry TextureEntry(const std::string& name, const PakTexture& t) {
    PakStreamedEntry e;
    e.name = name;
    // Selects the header form with a preload word in WriteStreamedLibrary, which also moves the
    // offset word that is patched later.
    e.preload = 1;
    PakWriter header, chunk;
    // The header fields are written twice, here as the entry's body and again inside the streamed
    // chunk.
    WriteTextureHeaderSub(header, t);
    WriteTextureChunk(chunk, t);
    e.body = header.Data();
    e.streamed = chunk.Data();
    return e;
}

PakStreamedEntry Entry(const std::string& name, uint16_t version, const std::vector<uint8_t>& body) {
    PakStreamedEntry e;
    e.name = name;
    e.bodyVersion = version;
    e.body = body;
    return e;
}

}  // namespace

void WriteTexResDemoPackage(PakWriter& w, uint32_t index) {
    w.FileHeader();
    WritePackageHeader(w, index, "demo", "textures, font, text style, curves, trails");
    WriteLibrary(w, kLogicLibrary, {LogicResource("DemoTextureUser")});

    PakTexture checker, gradient, fontTex;
    // A reduced texture needs a second level. Level 0 takes 64 * 64 * 4 = 16384 bytes, so the
    // low-quality data starts at offset 16384.
    MakeTexture(Gradient(64, true), kTex_RGBA8, 2, true, checker);
    MakeTexture(Gradient(32, false), kTex_RGB565, 1, false, gradient);
    TexImage atlas;
    PakFont font;
    MakeBitmapFont(1, atlas, font);
    MakeTexture(atlas, kTex_A8, 1, false, fontTex);
    const std::vector<PakStreamedEntry> textures = {TextureEntry("DemoChecker", checker),
                                                    TextureEntry("DemoGradient", gradient),
                                                    TextureEntry("DemoFontTex", fontTex)};
    // These are positions of offset words in w, usable once the final place of the streamed data
    // is known.
    const std::vector<size_t> texturePatches = WriteStreamedLibrary(w, kTextureLibrary, textures);

    // 33 bytes of binary data, loaded on demand.
    PakStreamedEntry blob = Entry("DemoBlob", 1, BinaryDataBody(33));
    {
        // The size 33 stands in the entry body, in sub-chunk 0 and in the loop below, and the
        // three must agree. The bytes run through the alphabet, so byte 26 is 'a' again.
        PakWriter data;
        data.Begin(22, 1);
        data.Begin(0, 1);
        data.U32(33);
        data.End();
        data.Begin(1, 1);
        for (uint32_t i = 0; i < 33; ++i) data.U8(uint8_t('a' + i % 26));
        data.End();
        data.End();
        blob.streamed = data.Data();
    }
    const std::vector<PakStreamedEntry> blobs = {blob};
    const std::vector<size_t> blobPatches = WriteStreamedLibrary(w, kBinaryLibrary, blobs);

    font.textureCRCs = {PakCrc("DemoFontTex")};
    WriteStreamedLibrary(w, kFontLibrary, {Entry("DemoFont", 3, FontBody(font))});
    PakTextStyle style;
    style.fontCRC = PakCrc("DemoFont");
    style.colour = 0xFFFFE080u;
    style.colour2 = 0x80000000u;
    style.value7 = 1.0f;
    style.value8 = 1.0f;
    style.scaleX = style.scaleY = 2.0f;
    style.flags = 1;
    style.spacing = 2.0f;
    WriteStreamedLibrary(w, kStyleLibrary, {Entry("DemoStyle", 1, TextStyleBody(style))});

    PakCurve ramp;
    ramp.samples = {{0, 0}, {1, 0.25f}, {2, 1}, {4, 1}};
    ramp.values = {0, 1, 2, 3};
    PakCurve bump;
    // Nine samples of half a sine wave over x = 0 to 2: it starts at 0, peaks at 1 for i = 4 and
    // returns to about 0 at i = 8.
    for (int i = 0; i <= 8; ++i) {
        const float x = float(i) * 0.25f;
        bump.samples.push_back({x, std::sin(x * 1.5707964f)});
        bump.values.push_back(uint32_t(i));
    }
    WriteStreamedLibrary(w, kCurveLibrary, {Entry("DemoCurveRamp", 1, CurveBody(ramp)), Entry("DemoCurveBump", 1, CurveBody(bump))});

    PakTrail sword;
    sword.textureCRC = PakCrc("DemoGradient");
    sword.duration = 0.5f;
    sword.rate = 30;
    sword.subdivisions = 1;
    PakTrail old;
    // Makes TrailBody leave out the two length floats; the entry below must state the same version
    // 4.
    old.version = 4;
    old.duration = 2.0f;
    old.rate = 60;
    old.subdivisions = 9;
    WriteStreamedLibrary(w, kTrailLibrary, {Entry("DemoTrailSword", 5, TrailBody(sword)), Entry("DemoTrailOld", 4, TrailBody(old))});

    // The object that starts using the reduced-quality texture after 20 updates.
    PakGameObj user;
    user.name = "TextureUser";
    user.hasLogic = true;
    user.logic.className = "DemoTextureUser";
    user.logic.hasParamBlock = true;
    // Bytes 0 to 3 hold the texture CRC, 4 to 7 the update count, and 8 to 11 stay zero.
    std::vector<uint8_t> params(12, 0);
    const uint32_t crc = PakCrc("DemoChecker"), firstUse = 20;
    for (int i = 0; i < 4; ++i) {
        // Stored low byte first whatever the host's byte order: 20 becomes 20, 0, 0, 0.
        params[i] = uint8_t(crc >> (8 * i));
        params[4 + i] = uint8_t(firstUse >> (8 * i));
    }
    user.logic.paramBlock = {0xFFFFFFFFu, PakParamBlock::Blob(params)};
    WriteGameObjChunk(w, {user});

    // Comes after all libraries and objects, since the streamed offsets are taken from the
    // writer's size at this stage.
    WriteStreamedDataStart(w);
    WriteStreamedData(w, textures, texturePatches);
    WriteStreamedData(w, blobs, blobPatches);
}

PakListEntry TexResDemoListEntry() { return {kTexResDemoIndex, "TexDemo", {}}; }

bool SaveTexResDemo(const std::string& root) {
    PakWriter w;
    WriteTexResDemoPackage(w, kTexResDemoIndex);
    return w.SaveToRom(root, "Data/TexDemo.pak");
}

const char* TexResDemoScript() {
    // The package number is spelled out as 6 in this text, so it has to follow a change of
    // kTexResDemoIndex by hand.
    return "41 load 6 4     # TexDemo at reduced texture quality (load flag 4)\n"
           "42 activate 6   # its object starts drawing with a texture after 20 updates\n"
           "80 deactivate 6 # its textures go back to reduced quality\n";
}

}  // namespace tools
