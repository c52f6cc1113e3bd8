// fontwriter: writes a package holding the built-in 5x7 bitmap font: its texture (A8 atlas),
// the font resource and a text style using it; optionally the atlas as a PNG (coverage in grey).
//   fontwriter OUT.pak [--scale N] [--png ATLAS.png] [--name FONT]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Tools/Lib/PakFixtures/PakFixtures.h"
#include "Tools/Lib/TexResFixtures/TexResFixtures.h"
#include "Tools/Lib/ToolSupport/ToolHelp.h"

namespace {
// Builds a package in memory from the built-in font and saves it, then optionally writes the atlas
// as a picture. The atlas and the font data are made together, the atlas is turned into an A8
// texture, and the three resources are tied by name checksums: the style holds the font's and the
// font holds the texture's. The texture's pixel data goes to the end of the package, after all
// three libraries. Bad arguments end the program before anything is written.
constexpr char kUsage[] =
    "usage: fontwriter OUT.pak [--scale N] [--png ATLAS.png] [--name FONT]\n"
    "  writes the built-in bitmap font (glyphs scaled by N, 1 to 8, default 1) as a package with\n"
    "  its texture; --png also writes the atlas; --name names the font (default BitmapFont)\n";

int Usage() { return tools::RefuseUsage(kUsage); }
}  // namespace

int main(int argc, char** argv) {
    if (tools::AnswerHelp(argc, argv, kUsage)) return 0;
    // The output name must come first; a leading dash is refused so that a misplaced option does
    // not become a file name.
    if (argc < 2 || argv[1][0] == '-') return Usage();
    uint32_t scale = 1;
    std::string png, name = "BitmapFont";
    for (int i = 2; i < argc; ++i) {
        // An option given last, without its value, fails the i + 1 test and falls through to the
        // usage message.
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
            if (!tools::ReadNumberOption("fontwriter", "scale", argv[++i], 1, &scale, 8)) return 2;
        } else if (std::strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            png = argv[++i];
        } else if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
            name = argv[++i];
        } else {
            return Usage();
        }
    }
    tools::TexImage atlas;
    tools::PakFont font;
    tools::MakeBitmapFont(scale, atlas, font);
    tools::PakTexture tex;
    if (!tools::MakeTexture(atlas, tools::kTex_A8, 1, false, tex)) return 1;
    const std::string texName = name + "Tex";
    // The checksum must be that of the very name the texture entry gets below. With the default
    // name both use "BitmapFontTex".
    font.textureCRCs = {tools::PakCrc(texName)};

    tools::PakStreamedEntry t;
    t.name = texName;
    t.preload = 1;
    tools::PakWriter header, chunk;
    tools::WriteTextureHeaderSub(header, tex);
    tools::WriteTextureChunk(chunk, tex);
    t.body = header.Data();
    t.streamed = chunk.Data();
    tools::PakStreamedEntry f;
    f.name = name;
    f.bodyVersion = 3;
    f.body = tools::FontBody(font);
    tools::PakTextStyle s;
    s.fontCRC = tools::PakCrc(name);
    tools::PakStreamedEntry st;
    st.name = name + "Style";
    st.body = tools::TextStyleBody(s);

    tools::PakWriter w;
    w.FileHeader();
    tools::WritePackageHeader(w, 1, "fontwriter", "bitmap font");
    // The returned patches belong to this entry list and go with the same list to
    // WriteStreamedData. The font and the style have no streamed part, so the results of their
    // calls are dropped.
    const std::vector<size_t> patches = tools::WriteStreamedLibrary(w, 9, {t});
    tools::WriteStreamedLibrary(w, 12, {f});
    tools::WriteStreamedLibrary(w, 54, {st});
    tools::WriteStreamedDataStart(w);
    tools::WriteStreamedData(w, {t}, patches);
    if (!w.Save(argv[1])) return 1;  // the writer names the file and the reason
    // The PNG shows the glyph coverage as grey levels on black.
    tools::TexImage view = atlas;
    // Coverage sits in the atlas's alpha: an alpha of 128 becomes the opaque grey 128, 128, 128,
    // 255. It is read from the atlas, not from the copy being changed.
    for (size_t i = 0; i + 3 < view.rgba.size(); i += 4) {
        view.rgba[i] = view.rgba[i + 1] = view.rgba[i + 2] = atlas.rgba[i + 3];
        view.rgba[i + 3] = 255;
    }
    // The package is already saved at this point, so a failure here returns 1 but leaves the
    // package on disk.
    if (!png.empty() && !tools::WritePng(png, view)) {
        std::fprintf(stderr, "fontwriter: cannot write %s: %s\n", png.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s: font '%s' (%zu glyphs, line height %g), texture '%s' %ux%u a8, style '%s'\n", argv[1],
                name.c_str(), font.glyphs.size(), double(font.lineHeight), texName.c_str(), atlas.width, atlas.height,
                st.name.c_str());
    return 0;
}
