// HUD rendering scenarios shared by the tests and the benchmarks.
#include "Support/HUDRenderEnv.h"

#include <new>
#include <vector>

#include "Engine/Graphics/3ds/GRDeviceMgr.h"
#include "Engine/Memory/MMMemoryMgr.h"
#include "Engine/Resources/RZFont.h"
#include "Engine/Resources/RZResourceMgr.h"
#include "Engine/Resources/RZTextStyle.h"
#include "Platform/Gpu/GpuCommandList.h"
#include "Platform/Gpu/GpuMemory.h"
#include "Platform/Os/Memory.h"
#include "Support/PackageTestEnv.h"
#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace testsupport {

// Builds what a HUD drawing scenario needs: a global memory manager over host and device memory, a
// tiled test texture, and a font with a text style. The text fixture writes its font and style as
// chunk bytes, loads them through the package environment and then points the font's glyphs at the
// test texture. That pointer is a plain one, so the texture has to outlive any drawing with the
// font.
bool HUDInstallDeviceMemoryMgr() {
    static MMMemoryMgr* sMgr = nullptr;
    if (sMgr) return true;
    // Device memory that already exists keeps its size; 16 MiB is requested only when there is
    // none.
    if (platform::GetDeviceMemorySize() == 0 && !platform::SetDeviceMemorySize(16u << 20)) return false;
    // Held by pointer and never freed, so blocks from it stay valid during static destruction.
    static std::vector<uint8_t>* sHeap = new std::vector<uint8_t>(64u << 20);
    sMgr = new MMMemoryMgr();
    sMgr->Init(sHeap->data(), uint32_t(sHeap->size()));
    uint8_t* start[2] = {sHeap->data(), platform::GetDeviceMemoryAddress()};
    uint32_t size[2] = {uint32_t(sHeap->size()), uint32_t(platform::GetDeviceMemorySize())};
    const uint32_t table[5] = {0, 0, 1, 0xFFFFFFFFu, 0};
    sMgr->InitHeaps(start, size, table);
    sMgr->GetQuarantine().SetEnabled(false);
    MMSetGlobalAllocator(sMgr);
    return true;
}

HUDTestTexture::HUDTestTexture(bool alphaRamp) {
    data = static_cast<uint8_t*>(GRDeviceMgr::nngxAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0,
                                                            32 * 32 * 4));
    const uint8_t colours[4][4] = {{255, 40, 40, 255}, {40, 200, 40, 255}, {40, 80, 255, 255}, {240, 220, 40, 255}};
    for (uint32_t tile = 0; tile < 16; ++tile) {
        const uint32_t tx = tile % 4, ty = tile / 4;
        // Two tiles per quadrant side: tile 6 has tx 2 and ty 1, giving index 1, the green entry.
        const uint8_t* c = colours[(tx / 2) + 2 * (ty / 2)];
        for (uint32_t k = 0; k < 64; ++k) {
            // A tile fills 256 bytes in a row, so tile 6 starts at byte 1536. With the ramp its
            // alpha is 6 * 16 + 15 = 111, and tile 15 reaches 255.
            uint8_t* p = data + (tile * 64 + k) * 4;
            // Bytes alpha, blue, green, red.
            p[0] = alphaRamp ? uint8_t(tile * 16 + 15) : c[3];
            p[1] = c[2], p[2] = c[1], p[3] = c[0];
        }
    }
    platform::GpuUpdateBuffer(data, 32 * 32 * 4);
    texture = GRTexture(32, 32, data);
    // Built in place inside storage, so it must never be deleted. The id depends only on
    // alphaRamp.
    resource = new (storage) RZTexture(0x7E570000u + (alphaRamp ? 1u : 0u));
    resource->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    resource->SetOverride(&texture);
    resource->Get();  // the test's own reference: the windows never drop the last one
}

HUDTestTexture::~HUDTestTexture() {
    // Ends the placement-new object by hand, before the texels that its texture shows are given
    // back.
    resource->~RZTexture();
    GRDeviceMgr::nngxDeAllocate(platform::kGpuArea_Main, platform::kGpuPurpose_Texture, 0, data);
}

namespace {

// Wraps one body as a library with a single entry and loads it into package 3, the package
// resolved later.
void HUDTextFixtureLoad(test::PackageTestEnv& env, uint32_t type, const char* name, uint16_t version,
                        const std::vector<uint8_t>& body) {
    tools::PakStreamedEntry e;
    e.name = name;
    e.bodyVersion = version;
    e.body = body;
    tools::PakWriter w;
    tools::WriteStreamedLibrary(w, type, {e});
    env.LoadChunkBytes(w.Data(), 3);
}

}  // namespace

HUDTextFixture::HUDTextFixture(test::PackageTestEnv& env, HUDTestTexture& glyphs, float shadowAlpha,
                               const std::string& name) {
    tools::TexImage atlas;
    tools::PakFont f;
    tools::MakeBitmapFont(1, atlas, f);
    // Pixel metrics become fractions of a 400 x 240 screen: a width of 8 turns into 0.02, a height
    // of 12 into 0.05.
    for (tools::PakGlyph& g : f.glyphs) g.width /= 400.0f, g.height /= 240.0f, g.glyphTop /= 240.0f;
    f.spacing /= 400.0f, f.spaceWidth /= 400.0f, f.lineHeight /= 240.0f;
    f.textureCRCs = {tools::PakCrc("HudTestFontTex")};
    HUDTextFixtureLoad(env, 12, (name + "Font").c_str(), 3, tools::FontBody(f));
    tools::PakTextStyle s;
    s.fontCRC = tools::PakCrc(name + "Font");
    s.colour = 0xFFFFFFFFu;
    // The alpha goes in the top byte above zero colour bytes: 0.5 gives 127, so 0x7F000000.
    // Expects 0 to 1.
    s.colour2 = uint32_t(shadowAlpha * 255.0f) << 24;
    s.value7 = s.value8 = 8.0f;
    HUDTextFixtureLoad(env, 54, (name + "Style").c_str(), 1, tools::TextStyleBody(s));
    // The style names its font by CRC, so both are loaded before references are resolved.
    env.Resources().ResolveCRC(3);
    style = static_cast<RZTextStyle*>(env.Resources().GetResourceByCRC(25, tools::PakCrc(name + "Style")));
    if (!style) return;
    // The style pointer is kept without a reference of its own.
    style->Release();
    style->SetFlags(RZResource::kFlag_Loaded | RZResource::kFlag_DataPresent);
    // Every glyph draws with the test texture.
    RZFont* font = style->GetFont();
    // A style without a font skips the loop, and absent pages are passed over.
    for (uint32_t p = 0; font && p < font->GetPageTableSize(); ++p) {
        RZFontChar* page = const_cast<RZFontChar*>(font->GetPage(p));
        for (uint32_t i = 0; page && i < RZFont::kPageSize; ++i) page[i].pTexture = glyphs.resource;
    }
}

}  // namespace testsupport
