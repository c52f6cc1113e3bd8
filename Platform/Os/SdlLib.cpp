// The SDL2 table of SdlLib.h, filled from the library of the headers' major version.
#include "Platform/Os/SdlLib.h"

#if VK_HAVE_SDL2
#include <iterator>

namespace platform {
namespace {

#define VK_SDL_TEXT(x) VK_SDL_TEXT2(x)
#define VK_SDL_TEXT2(x) #x

SdlApi sSdlTable;
#define VK_SDL_SYMBOL(name) VK_DYNLIB_SYMBOL(sSdlTable, name)
const DynLibSymbol kSdlSymbols[] = {VK_SDL_FUNCTIONS(VK_SDL_SYMBOL)};
#undef VK_SDL_SYMBOL
DynLib sSdlLib("libSDL" VK_SDL_TEXT(SDL_MAJOR_VERSION) "-" VK_SDL_TEXT(SDL_MAJOR_VERSION) ".0.so.0",
               kSdlSymbols, std::size(kSdlSymbols));

}  // namespace

const SdlApi* SdlLoad() { return sSdlLib.Load() ? &sSdlTable : nullptr; }

const char* SdlSoname() { return sSdlLib.GetSoname(); }

}  // namespace platform
#endif
