// The demo's HUD package.
#include "Tools/Lib/HudDemoData/HudDemoData.h"

#include <cstring>

#include "Engine/Loading/CMChunkTypes.h"
#include "Tools/Lib/GameObjFixtures/GameObjFixtures.h"
#include "Tools/Lib/PakFixtures/LevelFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"

namespace huddemo {

namespace {

constexpr uint32_t kHudDemoRes_Texture = 4;
constexpr uint32_t kHudDemoRes_TextStyle = 25;
constexpr uint32_t kHudDemoTextureLibrary = 9;
constexpr uint32_t kHudDemoFontLibrary = 12;
constexpr uint32_t kHudDemoStyleLibrary = 54;

// A texture entry whose pixels are streamed (loaded while a shown window uses it).
tools::PakStreamedEntry HudDemoTexture(const std::string& name, const tools::PakTexture& t) {
    tools::PakStreamedEntry e;
    e.name = name;
    e.preload = 1;
    tools::PakWriter header, chunk;
    tools::WriteTextureHeaderSub(header, t);
    tools::WriteTextureChunk(chunk, t);
    e.body = header.Data();
    e.streamed = chunk.Data();
    return e;
}

// A 32 x 32 picture of four coloured quadrants with a lighter checker over them.
tools::TexImage HudDemoPicture() {
    tools::TexImage im;
    im.width = im.height = 32;
    im.rgba.resize(32 * 32 * 4);
    const uint8_t colours[4][3] = {{230, 60, 50}, {60, 190, 80}, {50, 90, 230}, {240, 210, 50}};
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            uint8_t* p = &im.rgba[(y * 32 + x) * 4];
            const uint8_t* c = colours[(x / 16) + 2 * (y / 16)];
            const bool light = ((x / 4) + (y / 4)) & 1;
            for (int k = 0; k < 3; ++k) p[k] = uint8_t(light ? (c[k] + 255) / 2 : c[k]);
            p[3] = 255;
        }
    }
    return im;
}

// The built-in bitmap font with its metrics in fractions of the screen (the layout multiplies
// them by the screen's units), white glyphs with coverage in alpha.
void HudDemoFont(tools::TexImage& atlas, tools::PakFont& font, const std::vector<tools::BitmapGlyph>& extra = {}) {
    tools::MakeBitmapFont(1, atlas, font, extra);
    const float px = 1.0f / 400.0f, py = 1.0f / 240.0f;
    font.spacing *= px, font.spaceWidth *= px, font.lineHeight *= py;
    for (tools::PakGlyph& g : font.glyphs) g.width *= px, g.height *= py, g.glyphTop *= py;
    for (size_t i = 0; i + 3 < atlas.rgba.size(); i += 4) atlas.rgba[i] = atlas.rgba[i + 1] = atlas.rgba[i + 2] = 255;
}

// One variant of a window as the library stores it.
struct HudDemoWnd {
    uint32_t flags = 0x1;  // record flags (0x10 wide variant, 0x20 background, 0x40 hit-testable)
    uint32_t screen = 0;
    std::string parent;    // empty: the root of its screen
    uint32_t parentCrc = 0;  // the parent by CRC (0: by its name)
    float pos[4] = {0, 0, 1, 1};
    float clip[4] = {0, 0, 1, 1};
    uint32_t priority = 0;
    uint32_t colours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};  // 0xRRGGBBAA
    float rotation = 0.0f;
    // Text part.
    bool text = false;
    uint32_t textFlags = 0x30000;  // alignment from the window
    std::string style = "HudDemoStyle", string;
    uint32_t styleCrc = 0;   // the style by CRC (0: by its name)
    uint32_t stringCrc = 0;  // the string by CRC (0: by its name)
    float margins[4] = {0.03f, 0.05f, 0.03f, 0.05f};
    uint32_t alignX = 1, alignY = 1;
    uint32_t textColour = 0xFFFFFFFFu;  // alpha, red, green, blue
    // Image part.
    bool image = false;
    std::string texture, mask, spriteTexture;
    uint32_t imageFlags = 0;
    // 3D part.
    bool view = false;
    std::string object;
    float fov = 0.0f;
    float scaling = 1.0f;  // on all three axes
};

uint32_t HudDemoCrc(const std::string& name) { return name.empty() ? 0xFFFFFFFFu : tools::PakCrc(name); }

struct HudDemoRecord {
    std::vector<uint8_t> bytes;
    explicit HudDemoRecord(size_t n) : bytes(n, 0) {}
    void Put(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void PutF(size_t at, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        Put(at, v);
    }
};

void HudDemoVariant(tools::PakWriter& w, const HudDemoWnd& v) {
    w.Begin(4, 1);
    HudDemoRecord r(136);
    r.Put(0, (v.text ? 1u : 0u) | (v.image ? 2u : 0u) | (v.view ? 4u : 0u));
    r.Put(4, v.flags);
    for (int i = 0; i < 4; ++i) r.PutF(12 + 4 * i, v.pos[i]), r.PutF(28 + 4 * i, v.clip[i]);
    r.Put(44, v.parentCrc != 0 ? v.parentCrc : HudDemoCrc(v.parent));
    r.Put(48, v.priority);
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 4; ++c) r.PutF(52 + 16 * k + 4 * c, float((v.colours[k] >> (24 - 8 * c)) & 0xFF) / 255.0f);
    r.PutF(116, v.rotation);
    r.PutF(120, 0.5f), r.PutF(124, 0.5f);
    r.Put(128, v.screen);
    w.Chunk(1, 7, r.bytes.data(), r.bytes.size());
    if (v.text) {
        HudDemoRecord t(60);
        t.Put(0, v.textFlags);
        t.Put(4, v.styleCrc != 0 ? v.styleCrc : HudDemoCrc(v.style));
        for (int i = 0; i < 4; ++i) t.PutF(8 + 4 * i, v.margins[i]);
        t.Put(24, v.stringCrc != 0 ? v.stringCrc : HudDemoCrc(v.string));
        t.Put(28, 1);
        t.PutF(32, 1.5f), t.PutF(36, 0.5f), t.PutF(40, 1.0f), t.PutF(44, 1.0f);
        t.Put(48, v.alignX), t.Put(52, v.alignY);
        t.Put(56, v.textColour);
        w.Chunk(1603, 1, t.bytes.data(), t.bytes.size());
    }
    if (v.image) {
        HudDemoRecord t(80);
        t.Put(0, v.texture.empty() ? 0u : tools::PakCrc(v.texture));
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        for (int i = 0; i < 8; ++i) t.PutF(4 + 4 * i, uv[i]), t.PutF(36 + 4 * i, uv[i]);
        t.Put(68, v.spriteTexture.empty() ? 0u : tools::PakCrc(v.spriteTexture));
        t.Put(72, v.mask.empty() ? 0u : tools::PakCrc(v.mask));
        t.Put(76, v.imageFlags);
        w.Chunk(1604, 1, t.bytes.data(), t.bytes.size());
    }
    if (v.view) {
        HudDemoRecord t(28);
        t.Put(0, HudDemoCrc(v.object));
        t.PutF(4, v.scaling), t.PutF(8, v.scaling), t.PutF(12, v.scaling);
        t.PutF(16, v.fov);
        t.PutF(20, 0.5f), t.PutF(24, 0.5f);
        w.Chunk(1605, 1, t.bytes.data(), t.bytes.size());
    }
    w.End();
}

struct HudDemoEntry {
    std::string name;
    std::vector<HudDemoWnd> variants;
    uint32_t crc = 0;  // 0: the CRC of the name
};

std::vector<HudDemoEntry> HudDemoWindows() {
    std::vector<HudDemoEntry> out;
    // The panel: wide variant on the upper screen first, a narrow one (for a 4:3 screen) second.
    HudDemoWnd panel;
    panel.flags = 0x1 | 0x10 | 0x20 | 0x40;
    const float panelPos[4] = {0.02f, 0.03f, 0.5f, 0.25f};
    std::memcpy(panel.pos, panelPos, sizeof(panelPos));
    const uint32_t panelColours[4] = {0x203080E0u, 0x4060C0E0u, 0x101830E0u, 0x101830E0u};
    std::memcpy(panel.colours, panelColours, sizeof(panelColours));
    HudDemoWnd narrowPanel = panel;
    narrowPanel.flags &= ~0x10u;
    narrowPanel.pos[2] = 0.6f;
    out.push_back({"HudPanel", {panel, narrowPanel}});
    // The title inside the panel: a localised string in the demo style, fitted to the panel.
    HudDemoWnd title;
    title.flags = 0x1 | 0x10 | 0x8000;
    title.parent = "HudPanel";
    const float titlePos[4] = {0.0f, 0.0f, 1.0f, 0.5f};
    std::memcpy(title.pos, titlePos, sizeof(titlePos));
    title.text = true;
    title.string = "HudTitle";
    HudDemoWnd narrowTitle = title;
    narrowTitle.flags &= ~0x10u;
    out.push_back({"HudTitle", {title, narrowTitle}});
    HudDemoWnd score = title;
    score.pos[1] = 0.5f;
    score.string = "HudScore";
    score.flags = 0x1 | 0x10;
    score.textColour = 0xFFFFE060u;
    score.textFlags = 0x70000;
    out.push_back({"HudScore", {score}});
    // A textured window, turned, and a masked, mirrored one.
    HudDemoWnd image;
    image.flags = 0x1 | 0x10 | 0x40;
    const float imagePos[4] = {0.62f, 0.06f, 0.14f, 0.22f};
    std::memcpy(image.pos, imagePos, sizeof(imagePos));
    image.rotation = 0.35f;
    image.image = true;
    image.texture = "HudDemoPicture";
    HudDemoWnd narrowImage = image;
    narrowImage.flags &= ~0x10u;
    narrowImage.pos[0] = 0.7f;
    out.push_back({"HudImage", {image, narrowImage}});
    HudDemoWnd masked = image;
    masked.flags = 0x1 | 0x10;
    masked.pos[0] = 0.82f;
    masked.rotation = 0.0f;
    masked.mask = "HudDemoFontTex";
    masked.imageFlags = 0x400 | 0x4000;
    out.push_back({"HudMasked", {masked}});
    // A window for sprites (set up at run time) with the checker as their texture.
    HudDemoWnd sprites;
    sprites.flags = 0x1 | 0x10 | 0x20;
    const float spritePos[4] = {0.02f, 0.7f, 0.4f, 0.26f};
    std::memcpy(sprites.pos, spritePos, sizeof(spritePos));
    const uint32_t grey[4] = {0x30303080u, 0x30303080u, 0x50505080u, 0x50505080u};
    std::memcpy(sprites.colours, grey, sizeof(grey));
    sprites.image = true;
    sprites.spriteTexture = "HudDemoPicture";
    out.push_back({"HudSprites", {sprites}});
    // The demo crate in a window of its own (perspective), over a background.
    HudDemoWnd view;
    view.flags = 0x1 | 0x10 | 0x20;
    const float viewPos[4] = {0.7f, 0.55f, 0.27f, 0.4f};
    std::memcpy(view.pos, viewPos, sizeof(viewPos));
    const uint32_t viewColours[4] = {0x406040C0u, 0x406040C0u, 0x102010C0u, 0x102010C0u};
    std::memcpy(view.colours, viewColours, sizeof(viewColours));
    view.view = true;
    view.object = "Crate";
    view.fov = 0.9f;
    // The view's eye is one unit in front of the object: the unit crate is shrunk to fit.
    view.scaling = 0.4f;
    out.push_back({"HudView", {view}});
    // Lower screen: a panel with a hint blended with its background, along the bottom edge
    // (below the movie's frame counter).
    HudDemoWnd low;
    low.flags = 0x1 | 0x20 | 0x40;
    low.screen = 1;
    const float lowPos[4] = {0.05f, 0.83f, 0.9f, 0.15f};
    std::memcpy(low.pos, lowPos, sizeof(lowPos));
    const uint32_t lowColours[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x4080FFFFu, 0x4080FFFFu};
    std::memcpy(low.colours, lowColours, sizeof(lowColours));
    out.push_back({"HudLowPanel", {low}});
    HudDemoWnd hint = low;
    hint.flags = 0x1 | 0x200;
    hint.parent = "HudLowPanel";
    const float full[4] = {0, 0, 1, 1};
    std::memcpy(hint.pos, full, sizeof(full));
    hint.text = true;
    hint.string = "HudHint";
    out.push_back({"HudHint", {hint}});
    return out;
}

// Names of a font, its texture and a text style on it.
struct FontNames {
    std::string texture, font, style;
};

// Writes the texture library (the font's atlas, then `more`), the built-in bitmap font and a
// text style on it (white with a shadow, scaled by `scale`), with `glyphs` added to the font;
// `textures` receives the library's
// entries, and the answer is their patches, for the package's streamed data.
std::vector<size_t> WriteFontAndStyle(tools::PakWriter& w, const FontNames& names, float scale,
                                      const std::vector<tools::PakStreamedEntry>& more,
                                      std::vector<tools::PakStreamedEntry>& textures,
                                      const std::vector<tools::BitmapGlyph>& glyphs = {},
                                      const std::vector<ExtraTextStyle>& extraStyles = {}) {
    tools::TexImage atlas;
    tools::PakFont font;
    HudDemoFont(atlas, font, glyphs);
    tools::PakTexture fontTexture;
    tools::MakeTexture(atlas, tools::kTex_RGBA8, 1, false, fontTexture);
    textures = {HudDemoTexture(names.texture, fontTexture)};
    textures.insert(textures.end(), more.begin(), more.end());
    const std::vector<size_t> patches = tools::WriteStreamedLibrary(w, kHudDemoTextureLibrary, textures);
    font.textureCRCs = {tools::PakCrc(names.texture)};
    tools::PakStreamedEntry fontEntry;
    fontEntry.name = names.font;
    fontEntry.bodyVersion = 3;
    fontEntry.body = tools::FontBody(font);
    tools::WriteStreamedLibrary(w, kHudDemoFontLibrary, {fontEntry});
    tools::PakTextStyle style;
    style.fontCRC = tools::PakCrc(names.font);
    style.colour = 0xFFFFFFFFu;
    style.colour2 = 0xC0000000u;  // shadow: black, three quarters opaque
    style.value7 = style.value8 = 4.0f;  // shadow offset in pixels of a 640 x 480 screen
    style.scaleX = style.scaleY = scale;
    style.spacing = 1.0f / 400.0f;
    tools::PakStreamedEntry styleEntry;
    styleEntry.name = names.style;
    styleEntry.bodyVersion = 1;
    styleEntry.body = tools::TextStyleBody(style);
    std::vector<tools::PakStreamedEntry> styles = {styleEntry};
    // Styles of the same font in other colours (0xAARRGGBB) or scales, found by their CRCs.
    for (const ExtraTextStyle& extra : extraStyles) {
        tools::PakTextStyle other = style;
        other.colour = extra.colour;
        if (extra.scale > 0.0f) other.scaleX = other.scaleY = extra.scale;
        tools::PakStreamedEntry e;
        e.name = names.style + std::to_string(styles.size());
        e.crc = extra.crc;
        e.bodyVersion = 1;
        e.preload = 1;  // loaded with the package, whether a window names it or the game sets it
        e.body = tools::TextStyleBody(other);
        styles.push_back(e);
    }
    tools::WriteStreamedLibrary(w, kHudDemoStyleLibrary, styles);
    return patches;
}

}  // namespace

tools::PakListEntry HudDemoListEntry() { return {kHudDemoIndex, "HudDemo", {3}}; }

namespace {

// A window library chunk (19) of the given entries.
void WriteWindowLibrary(tools::PakWriter& w, const std::vector<HudDemoEntry>& entries) {
    w.Begin(19, 1);
    w.Begin(1, 1);
    w.U32(uint32_t(entries.size()));
    w.End();
    for (const HudDemoEntry& e : entries) {
        w.Begin(2, 1);
        tools::PakResource header;
        header.name = e.name;
        header.crc = e.crc;
        tools::WriteResourceHeader(w, header);
        w.Begin(3, 1);
        for (const HudDemoWnd& v : e.variants) HudDemoVariant(w, v);
        w.End();
        // The resources whose streamed data the window needs while it is shown.
        const HudDemoWnd& v = e.variants.front();
        std::vector<std::pair<uint32_t, uint32_t>> refs;
        if (v.text) refs.push_back({kHudDemoRes_TextStyle, v.styleCrc != 0 ? v.styleCrc : tools::PakCrc(v.style)});
        for (const std::string* t : {&v.texture, &v.mask, &v.spriteTexture})
            if (!t->empty()) refs.push_back({kHudDemoRes_Texture, tools::PakCrc(*t)});
        if (!refs.empty()) {
            w.Begin(kSubChunk_RefList, 1);
            for (const auto& r : refs) w.U32(r.first), w.U32(r.second);
            w.End();
        }
        w.End();
    }
    w.End();
}

}  // namespace

void WriteHudDemoLibrary(tools::PakWriter& w) { WriteWindowLibrary(w, HudDemoWindows()); }

namespace {

HudDemoEntry PlainEntry(const PlainWindow& p) {
    HudDemoWnd v;
    v.flags = p.flags;
    v.screen = p.screen;
    for (int i = 0; i < 4; ++i) v.pos[i] = p.pos[i], v.colours[i] = p.colour;
    v.priority = p.priority;
    v.parentCrc = p.parentCrc;
    if (p.text) {
        v.text = true;
        v.style = "GameHudStyle";
        v.styleCrc = p.styleCrc;
        v.stringCrc = p.stringCrc;
        v.textColour = p.textColour;
        // A colour of its own (not the style's white) is drawn as the window's own.
        if (p.textColour != 0xFFFFFFFFu) v.textFlags |= 0x40000u;
        v.alignX = p.alignX;
        v.alignY = p.alignY;
        std::memset(v.margins, 0, sizeof v.margins);
    }
    return {p.name, {v}, p.crc};
}

}  // namespace

tools::PakStreamedEntry DiscardableTexture(const std::string& name, uint32_t crc, const tools::TexImage& image) {
    tools::PakTexture texture;
    tools::MakeTexture(image, tools::kTex_RGBA8, 1, false, texture);
    tools::PakStreamedEntry e = HudDemoTexture(name, texture);
    e.crc = crc;
    e.preload = 0;
    return e;
}

void WritePlainWindowLibrary(tools::PakWriter& w, const std::vector<PlainWindow>& windows) {
    std::vector<HudDemoEntry> entries;
    for (const PlainWindow& p : windows) entries.push_back(PlainEntry(p));
    WriteWindowLibrary(w, entries);
}

TextPageStreamed WriteTextPage(tools::PakWriter& w, const std::string& prefix,
                               const std::vector<TextPageWindow>& windows) {
    tools::WriteLanguageMap(w, {1});
    tools::PakStringTable table;
    table.name = prefix + "TextEn";
    table.languageMask = 0x1;
    for (const TextPageWindow& p : windows) {
        if (!p.text.empty()) table.rows.push_back({p.name + "Text", {p.text}, {}});
    }
    if (!table.rows.empty()) tools::WriteStringTableLibrary(w, {table});
    tools::TexImage atlas;
    tools::PakFont font;
    HudDemoFont(atlas, font);
    tools::PakTexture fontTexture;
    tools::MakeTexture(atlas, tools::kTex_RGBA8, 1, false, fontTexture);
    TextPageStreamed page;
    page.textures = {HudDemoTexture(prefix + "FontTex", fontTexture)};
    page.patches = tools::WriteStreamedLibrary(w, kHudDemoTextureLibrary, page.textures);
    font.textureCRCs = {tools::PakCrc(prefix + "FontTex")};
    tools::PakStreamedEntry fontEntry;
    fontEntry.name = prefix + "Font";
    fontEntry.bodyVersion = 3;
    fontEntry.body = tools::FontBody(font);
    tools::WriteStreamedLibrary(w, kHudDemoFontLibrary, {fontEntry});
    tools::PakTextStyle style;
    style.fontCRC = tools::PakCrc(prefix + "Font");
    style.colour = 0xFFFFFFFFu;
    style.colour2 = 0xC0000000u;
    style.value7 = style.value8 = 4.0f;
    style.scaleX = style.scaleY = 2.0f;
    style.spacing = 1.0f / 400.0f;
    tools::PakStreamedEntry styleEntry;
    styleEntry.name = prefix + "Style";
    styleEntry.bodyVersion = 1;
    styleEntry.body = tools::TextStyleBody(style);
    tools::WriteStreamedLibrary(w, kHudDemoStyleLibrary, {styleEntry});
    std::vector<HudDemoEntry> entries;
    for (const TextPageWindow& p : windows) {
        HudDemoWnd v;
        // A coloured panel draws its background (0x20); a text alone draws only its text.
        v.flags = (p.visible ? 0x1u : 0x0u) | (p.screen == 0 ? 0x10u : 0x0u) | ((p.colour & 0xFFu) != 0 ? 0x20u : 0x0u) |
                  (p.parent.empty() ? 0x0u : 0x200u);
        v.screen = p.screen;
        v.parent = p.parent;
        v.priority = p.priority;
        for (int i = 0; i < 4; ++i) v.pos[i] = p.pos[i], v.colours[i] = p.colour;
        if (!p.text.empty()) {
            v.text = true;
            v.style = prefix + "Style";
            v.string = p.name + "Text";
            v.textColour = p.textColour;
        }
        entries.push_back({p.name, {v}, 0});
    }
    WriteWindowLibrary(w, entries);
    return page;
}

void WriteTextPageStreamed(tools::PakWriter& w, const TextPageStreamed& page) {
    tools::WriteStreamedData(w, page.textures, page.patches);
}

bool WriteHudDemo(const std::string& root) {
    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, kHudDemoIndex, "demo", "HUD windows");
    // Column 0 English, column 1 French. Strings come before the windows that name them.
    tools::WriteLanguageMap(w, {1, 2});
    auto table = [](const char* name, uint32_t mask, const std::u16string& title, const std::u16string& score,
                    const std::u16string& hint) {
        tools::PakStringTable t;
        t.name = name;
        t.languageMask = mask;
        t.rows.push_back({"HudTitle", {title}, {}});
        t.rows.push_back({"HudScore", {score}, {}});
        t.rows.push_back({"HudHint", {hint}, {}});
        return t;
    };
    // Colour codes: push red (alpha, red, green, blue), pop.
    const std::u16string red = u"\xE002\x00FF\x00FF\x0040\x0040";
    tools::WriteStringTableLibrary(
        w, {table("HudTextEn", 0x1, u"STAGE 3  THE COURTYARD", u"SCORE " + red + u"1250" + u"\xE003" + u" - 7",
                  u"PRESS A TO JUMP"),
            table("HudTextFr", 0x2, u"NIVEAU 3  LA COUR", u"SCORE " + red + u"1250" + u"\xE003" + u" - 7",
                  u"APPUIE SUR A POUR SAUTER")});
    // Textures, the font and its text style (before the windows that name them).
    tools::PakTexture picture;
    tools::MakeTexture(HudDemoPicture(), tools::kTex_RGBA8, 1, false, picture);
    std::vector<tools::PakStreamedEntry> textures;
    const std::vector<size_t> patches = WriteFontAndStyle(w, {"HudDemoFontTex", "HudDemoFont", "HudDemoStyle"}, 2.0f,
                                                          {HudDemoTexture("HudDemoPicture", picture)}, textures);
    WriteHudDemoLibrary(w);
    // An object chunk, even empty, is what finishes the windows once the objects exist
    // (resources, the 3D window's object, the texts, the streamed data of shown windows).
    tools::WriteGameObjChunk(w, {});
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, textures, patches);
    return w.SaveToRom(root, "Data/HudDemo.pak");
}

const char* HudDemoScript() {
    return "42 load 8             # HudDemo: strings, font, style, pictures, HUD windows (Common first)\n"
           "44 activate 3         # Common again: the crate the HUD's 3D window shows\n"
           "44 activate 8\n";
}

namespace {

// The game HUD's windows: the transition screen's full-screen quads on both screens, and the
// button help bar along the bottom of the lower screen (container, label line, two text lines)
// with the template of the frames drawn behind its labels.
std::vector<HudDemoEntry> GameHudWindows() {
    std::vector<HudDemoEntry> out;
    HudDemoWnd quad;
    quad.flags = 0x1 | 0x10 | 0x20;  // the upper screen's wide variant, drawn filled
    for (uint32_t& c : quad.colours) c = 0x000000FFu;
    quad.priority = 1000;
    out.push_back({"TransitionScreen", {quad}, kGameHudTransitionCRC});
    // Its twin on the lower screen (a window belongs to one screen): the element keeps it in step.
    // It covers the lower screen's HUD, the button help bar too (wrapper priority up to 2510);
    // only the modal windows lie over it.
    HudDemoWnd lowerQuad = quad;
    lowerQuad.flags = 0x1 | 0x20;
    lowerQuad.screen = 1;
    lowerQuad.priority = 3000;
    out.push_back({"TransitionScreenLower", {lowerQuad}, 0});

    HudDemoWnd base;
    base.screen = 1;
    const float basePos[4] = {0.0f, 0.76f, 1.0f, 0.24f};
    std::memcpy(base.pos, basePos, sizeof basePos);
    base.priority = 900;
    out.push_back({"ButtonHelp", {base}, kGameHudButtonHelpCRC});
    HudDemoWnd bar;
    bar.flags = 0x1 | 0x20;
    bar.screen = 1;
    bar.parentCrc = kGameHudButtonHelpCRC;
    const uint32_t barColours[4] = {0x203050D0u, 0x203050D0u, 0x101828D0u, 0x101828D0u};
    std::memcpy(bar.colours, barColours, sizeof barColours);
    out.push_back({"ButtonHelpBar", {bar}, kGameHudButtonBarCRC});
    HudDemoWnd labels;
    labels.screen = 1;
    labels.parentCrc = kGameHudButtonBarCRC;
    const float labelPos[4] = {0.0f, 0.06f, 1.0f, 0.46f};
    std::memcpy(labels.pos, labelPos, sizeof labelPos);
    labels.text = true;
    labels.style = "GameHudStyle";
    std::memset(labels.margins, 0, sizeof labels.margins);
    labels.priority = 2;
    out.push_back({"ButtonHelpLabels", {labels}, kGameHudButtonLabelsCRC});
    HudDemoWnd lineA = labels;
    const float linePos[4] = {0.0f, 0.52f, 1.0f, 0.24f};
    std::memcpy(lineA.pos, linePos, sizeof linePos);
    lineA.textColour = 0xFFC0D0FFu;
    out.push_back({"ButtonHelpTextA", {lineA}, kGameHudButtonTextACRC});
    HudDemoWnd lineB = lineA;
    lineB.pos[1] = 0.76f;
    out.push_back({"ButtonHelpTextB", {lineB}, kGameHudButtonTextBCRC});
    // The frame template: hidden, a light translucent box the height of the label line.
    HudDemoWnd frame;
    frame.flags = 0x20;
    frame.screen = 1;
    frame.parentCrc = kGameHudButtonHelpCRC;
    const float framePos[4] = {0.0f, 0.0f, 0.1f, 1.0f};
    std::memcpy(frame.pos, framePos, sizeof framePos);
    for (uint32_t& c : frame.colours) c = 0x6090FF40u;
    frame.priority = 1;
    out.push_back({"ButtonHelpFrame", {frame}, kGameHudButtonFrameCRC});
    // The notification panel, in the middle of the lower screen above the button help bar,
    // with its text line; the notification element slides it in and out.
    HudDemoWnd panel;
    panel.flags = 0x20;
    panel.screen = 1;
    const float panelPos[4] = {0.1f, 0.5f, 0.8f, 0.16f};
    std::memcpy(panel.pos, panelPos, sizeof panelPos);
    const uint32_t panelColours[4] = {0x705020E0u, 0x705020E0u, 0x402810E0u, 0x402810E0u};
    std::memcpy(panel.colours, panelColours, sizeof panelColours);
    panel.priority = 950;
    out.push_back({"NotificationPanel", {panel}, kGameHudNotificationPanelCRC});
    HudDemoWnd text = labels;
    text.parentCrc = kGameHudNotificationPanelCRC;
    const float textPos[4] = {0.0f, 0.3f, 1.0f, 0.4f};
    std::memcpy(text.pos, textPos, sizeof textPos);
    text.textColour = 0xFFFFF0C0u;
    out.push_back({"NotificationText", {text}, kGameHudNotificationTextCRC});
    // The reward notification's panel above it: title, reward name, and the icon with its halo.
    HudDemoWnd bonus = panel;
    bonus.pos[1] = 0.12f;
    bonus.pos[3] = 0.3f;
    const uint32_t bonusColours[4] = {0x205070E0u, 0x205070E0u, 0x102840E0u, 0x102840E0u};
    std::memcpy(bonus.colours, bonusColours, sizeof bonusColours);
    out.push_back({"BonusPanel", {bonus}, kGameHudBonusPanelCRC});
    HudDemoWnd title = text;
    title.parentCrc = kGameHudBonusPanelCRC;
    const float titlePos[4] = {0.25f, 0.1f, 0.75f, 0.35f};
    std::memcpy(title.pos, titlePos, sizeof titlePos);
    out.push_back({"BonusTitle", {title}, kGameHudBonusTitleCRC});
    HudDemoWnd name = title;
    name.pos[1] = 0.55f;
    name.textColour = 0xFFC0FFC0u;
    out.push_back({"BonusName", {name}, kGameHudBonusNameCRC});
    HudDemoWnd halo;
    halo.flags = 0x1 | 0x20;
    halo.screen = 1;
    halo.parentCrc = kGameHudBonusPanelCRC;
    const float haloPos[4] = {0.05f, 0.15f, 0.15f, 0.7f};
    std::memcpy(halo.pos, haloPos, sizeof haloPos);
    for (uint32_t& c : halo.colours) c = 0xFFF0A060u;
    halo.priority = 1;
    out.push_back({"BonusHalo", {halo}, kGameHudBonusHaloCRC});
    HudDemoWnd icon = halo;
    for (uint32_t& c : icon.colours) c = 0xFFD040FFu;
    icon.priority = 2;
    out.push_back({"BonusIcon", {icon}, kGameHudBonusIconCRC});
    // The essence counter: a dark panel at the upper screen's top right with its number.
    HudDemoWnd essence;
    essence.flags = 0x1 | 0x10 | 0x20;
    const float essencePos[4] = {0.80f, 0.04f, 0.17f, 0.13f};
    std::memcpy(essence.pos, essencePos, sizeof essencePos);
    const uint32_t essenceColours[4] = {0x302050E0u, 0x302050E0u, 0x181030E0u, 0x181030E0u};
    std::memcpy(essence.colours, essenceColours, sizeof essenceColours);
    essence.priority = 940;
    out.push_back({"EssencePanel", {essence}, kGameHudEssencePanelCRC});
    HudDemoWnd essenceText = labels;
    essenceText.flags = 0x1 | 0x10;
    essenceText.screen = 0;
    essenceText.parentCrc = kGameHudEssencePanelCRC;
    const float essenceTextPos[4] = {0.0f, 0.15f, 1.0f, 0.7f};
    std::memcpy(essenceText.pos, essenceTextPos, sizeof essenceTextPos);
    essenceText.textColour = 0xFFFFE080u;
    out.push_back({"EssenceText", {essenceText}, kGameHudEssenceTextCRC});
    // The markers' parent: the whole upper screen, nothing drawn.
    HudDemoWnd markers;
    markers.flags = 0x1 | 0x10;
    markers.priority = 930;
    out.push_back({"MarkerRoot", {markers}, kGameHudMarkerRootCRC});
    // The loading screen (hidden until it is enabled), under the transition screen: a dark
    // full view with a scrolling band and the "LOADING" text, an icon, and a simple view.
    HudDemoWnd loading;
    loading.flags = 0x10 | 0x20;
    for (uint32_t& c : loading.colours) c = 0x080810FFu;
    loading.priority = 990;
    out.push_back({"LoadingRoot", {loading}, kGameHudLoadingRootCRC});
    HudDemoWnd full;
    full.flags = 0x1 | 0x10;
    full.parentCrc = kGameHudLoadingRootCRC;
    full.priority = 1;
    out.push_back({"LoadingFull", {full}, kGameHudLoadingFullCRC});
    HudDemoWnd band = full;
    band.flags = 0x1 | 0x10 | 0x20;
    band.parentCrc = kGameHudLoadingFullCRC;
    const float bandPos[4] = {0.0f, 0.70f, 1.0f, 0.06f};
    std::memcpy(band.pos, bandPos, sizeof bandPos);
    const uint32_t bandColours[4] = {0x4060C0FFu, 0xC0A040FFu, 0xC0A040FFu, 0x4060C0FFu};
    std::memcpy(band.colours, bandColours, sizeof bandColours);
    out.push_back({"LoadingBand", {band}, kGameHudLoadingBandCRC});
    HudDemoWnd loadingText = labels;
    loadingText.flags = 0x1 | 0x10;
    loadingText.screen = 0;
    loadingText.parentCrc = kGameHudLoadingFullCRC;
    const float loadingTextPos[4] = {0.55f, 0.80f, 0.42f, 0.12f};
    std::memcpy(loadingText.pos, loadingTextPos, sizeof loadingTextPos);
    loadingText.alignX = 0;
    loadingText.textColour = 0xFFF0F0F0u;
    out.push_back({"LoadingText", {loadingText}, kGameHudLoadingTextCRC});
    HudDemoWnd loadingIcon = band;
    const float iconPos[4] = {0.44f, 0.80f, 0.08f, 0.12f};
    std::memcpy(loadingIcon.pos, iconPos, sizeof iconPos);
    for (uint32_t& c : loadingIcon.colours) c = 0xF0C020FFu;
    out.push_back({"LoadingIcon", {loadingIcon}, kGameHudLoadingIconCRC});
    HudDemoWnd simple = full;
    simple.flags = 0x10;
    out.push_back({"LoadingSimple", {simple}, kGameHudLoadingSimpleCRC});
    // The hints on the lower screen: a panel with its title and text, the next-tip line below.
    HudDemoWnd hintPanel;
    hintPanel.flags = 0x20;
    hintPanel.screen = 1;
    const float hintPos[4] = {0.05f, 0.05f, 0.9f, 0.48f};
    std::memcpy(hintPanel.pos, hintPos, sizeof hintPos);
    const uint32_t hintColours[4] = {0x183050FFu, 0x183050FFu, 0x0C1828FFu, 0x0C1828FFu};
    std::memcpy(hintPanel.colours, hintColours, sizeof hintColours);
    hintPanel.priority = 990;
    out.push_back({"HintPanel", {hintPanel}, kGameHudHintPanelCRC});
    HudDemoWnd hintTitle = labels;
    hintTitle.screen = 1;
    hintTitle.parentCrc = kGameHudHintPanelCRC;
    const float hintTitlePos[4] = {0.0f, 0.05f, 1.0f, 0.25f};
    std::memcpy(hintTitle.pos, hintTitlePos, sizeof hintTitlePos);
    hintTitle.textColour = 0xFFFFD060u;
    out.push_back({"HintTitle", {hintTitle}, kGameHudHintTitleCRC});
    HudDemoWnd hintText = hintTitle;
    const float hintTextPos[4] = {0.0f, 0.35f, 1.0f, 0.5f};
    std::memcpy(hintText.pos, hintTextPos, sizeof hintTextPos);
    hintText.textColour = 0xFFFFFFFFu;
    out.push_back({"HintText", {hintText}, kGameHudHintTextCRC});
    HudDemoWnd tipPanel = hintPanel;
    const float tipPos[4] = {0.05f, 0.56f, 0.9f, 0.15f};
    std::memcpy(tipPanel.pos, tipPos, sizeof tipPos);
    out.push_back({"NextTipPanel", {tipPanel}, kGameHudNextTipPanelCRC});
    HudDemoWnd tipText = hintTitle;
    tipText.parentCrc = kGameHudNextTipPanelCRC;
    const float tipTextPos[4] = {0.0f, 0.1f, 1.0f, 0.8f};
    std::memcpy(tipText.pos, tipTextPos, sizeof tipTextPos);
    tipText.textColour = 0xFFC0D0FFu;
    out.push_back({"NextTipText", {tipText}, kGameHudNextTipTextCRC});
    // The subtitles: a base window over the lower fifth of the upper screen and its two text
    // windows (in-game speech, movies) on a dark translucent band.
    HudDemoWnd subtitles;
    subtitles.flags = 0x1 | 0x10;
    const float subtitlePos[4] = {0.0f, 0.8f, 1.0f, 0.2f};
    std::memcpy(subtitles.pos, subtitlePos, sizeof subtitlePos);
    subtitles.priority = 950;
    out.push_back({"Subtitles", {subtitles}, kGameHudSubtitlesCRC});
    HudDemoWnd line;
    line.flags = 0x1 | 0x10 | 0x20;
    line.parentCrc = kGameHudSubtitlesCRC;
    for (uint32_t& c : line.colours) c = 0x000000A0u;
    line.text = true;
    line.style = "GameHudStyle";
    line.textColour = 0xFFFFFFFFu;
    line.priority = 1;
    out.push_back({"SubtitleGame", {line}, kGameHudSubtitleGameCRC});
    out.push_back({"SubtitleMovie", {line}, kGameHudSubtitleMovieCRC});
    return out;
}

}  // namespace

GameHudData::GameHudData()
    // Labels of the button help bar by mask bit (the font tags show the controls' glyphs).
    : mLabels{{0x60EA4847u, u"\\HEROMOVEX\\ MOVE"}, {0x9C249268u, u"\\JUMP\\ JUMP"},
              {0x5C5B4AA0u, u"\\PUNCH\\ PUNCH"},    {0x1781E339u, u"\\THROW\\ THROW"},
              {0x2F582A1Cu, u"\\GRAB\\ GRAB"},      {0x7B94AA08u, u"BACK"},
              {0x90A4BA19u, u"OK"},                 {kGameHudCheckpointTextCRC, u"CHECKPOINT"},
              {kGameHudBonusTitle3CRC, u"BONUS"},   {kGameHudBonusNoNameCRC, u"A NEW REWARD"},
              {kGameHudNumberFormatCRC, u"\xE008"}, {kGameHudLoadingFormatCRC, u"LOADING\xE00B"},
              {kGameHudHintTitleTipCRC, u"TIP"},     {kGameHudHintTitleDidYouKnowCRC, u"DID YOU KNOW?"},
              {kGameHudNextTipStringCRC, u"X: NEXT HINT"}} {}

void GameHudData::SetLabel(uint32_t crc, const std::u16string& text) {
    for (auto& label : mLabels) {
        if (label.first == crc) {
            label.second = text;
            return;
        }
    }
    mLabels.push_back({crc, text});
}

void GameHudData::AddTexture(const std::string& name, const tools::TexImage& image) {
    tools::PakTexture texture;
    tools::MakeTexture(image, tools::kTex_RGBA8, 1, false, texture);
    mMoreTextures.push_back(HudDemoTexture(name, texture));
}

std::vector<size_t> GameHudData::WriteResources(tools::PakWriter& w) {
    tools::WriteLanguageMap(w, {1, 2});
    tools::PakStringTable table;
    table.name = "GameHudText";
    // The line format: one wide string argument (the text code of %s).
    table.rows.push_back({"ButtonHelpLine", {u"\xE007"}, {}, kGameHudLineFormatCRC});
    for (const auto& [crc, text] : mLabels) {
        table.rows.push_back({"ButtonHelpLabel" + std::to_string(table.rows.size()), {text}, {}, crc});
    }
    // The cinema's subtitles, two timed sub-strings in English and French.
    tools::PakStringTable english;
    english.name = "GameHudSubtitlesEn";
    english.languageMask = 0x1;
    english.rows.push_back({"DemoCinemaSub", {u"The courtyard at dusk.", u"Press B to skip."}, {{0.0f, 2.0f}, {2.0f, 4.0f}}});
    tools::PakStringTable french;
    french.name = "GameHudSubtitlesFr";
    french.languageMask = 0x2;
    french.rows.push_back({"DemoCinemaSub", {u"La cour au cr\u00E9puscule.", u"B pour passer."}, {{0.0f, 2.0f}, {2.0f, 4.0f}}});
    tools::WriteStringTableLibrary(w, {table, english, french});
    // The controls' glyphs the input manager's font tags name: the A, B, X and Y buttons (a
    // round button with its letter cut out) and the Circle Pad (a ring around a dot).
    const std::vector<tools::BitmapGlyph> controls = {
        {0x300, ".###.##.###.#.##...##.#.##.#.#.###."},
        {0x301, ".###.#..###.#.##..###.#.##..##.###."},
        {0x302, ".###.######.#.###.###.#.######.###."},
        {0x303, ".###.######.#.###.####.#######.###."},
        {0x30E, "......###.#...##.#.##...#.###......"}};
    const std::vector<size_t> patches =
        WriteFontAndStyle(w, {"GameHudFontTex", "GameHudFont", "GameHudStyle"}, 1.5f, mMoreTextures, mTextures, controls,
                          mExtraStyles);
    // One window library per package: the game HUD's windows and the added plain ones.
    std::vector<HudDemoEntry> windows = GameHudWindows();
    for (const PlainWindow& p : mPlainWindows) windows.push_back(PlainEntry(p));
    for (const TextWindow& t : mTextWindows) {
        HudDemoWnd v;
        v.flags = (t.visible ? 0x1u : 0x0u) | (t.screen == 0 ? 0x10u : 0x0u) | ((t.colour & 0xFFu) != 0 ? 0x20u : 0x0u);
        v.screen = t.screen;
        v.parentCrc = t.parentCrc;
        v.priority = t.priority;
        for (int i = 0; i < 4; ++i) v.pos[i] = t.pos[i], v.colours[i] = t.colour;
        if (t.textColour != 0) {
            v.text = true;
            v.style = "GameHudStyle";
            std::memset(v.margins, 0, sizeof v.margins);
            v.textColour = t.textColour;
            v.stringCrc = t.stringCrc;
        }
        windows.push_back({t.name, {v}, t.crc});
    }
    WriteWindowLibrary(w, windows);
    mPatches = patches;
    return patches;
}

void GameHudData::WriteStreamed(tools::PakWriter& w) const { tools::WriteStreamedData(w, mTextures, mPatches); }

PlainWindow Quad(const std::string& name, uint32_t crc, uint32_t screen, float x, float y, float w, float h,
                 uint32_t colour, uint32_t flags, uint32_t priority) {
    PlainWindow p;
    p.name = name;
    p.crc = crc;
    p.screen = screen;
    p.pos[0] = x, p.pos[1] = y, p.pos[2] = w, p.pos[3] = h;
    p.colour = colour;
    p.flags = flags;
    p.priority = priority;
    return p;
}

PlainWindow UpperWindow(const std::string& name, uint32_t crc, uint32_t parent, float x, float y, float w, float h,
                        uint32_t colour, uint32_t priority, bool visible) {
    const bool filled = (colour & 0xFFu) != 0;
    PlainWindow p = Quad(name, crc, 0, x, y, w, h, filled ? colour : 0xFFFFFFFFu,
                         (visible ? 0x1u : 0x0u) | 0x10u | (filled ? 0x20u : 0x0u) | (parent != 0 ? 0x200u : 0x0u), priority);
    p.parentCrc = parent;
    return p;
}

PlainWindow ScreenWindow(const std::string& name, uint32_t crc, uint32_t screen, uint32_t parent, float x, float y, float w,
                         float h, uint32_t colour, uint32_t priority, bool visible, bool text) {
    const bool filled = (colour & 0xFFu) != 0;
    PlainWindow p = Quad(name, crc != 0 ? crc : tools::PakCrc(name), screen, x, y, w, h, filled ? colour : 0xFFFFFFFFu,
                         (visible ? 0x1u : 0x0u) | (screen == 0 ? 0x10u : 0x0u) | (filled ? 0x20u : 0x0u) |
                             (parent != 0 ? 0x200u : 0x0u),
                         priority);
    p.parentCrc = parent;
    p.text = text;
    p.alignX = 1;
    p.alignY = 1;
    return p;
}

}  // namespace huddemo
