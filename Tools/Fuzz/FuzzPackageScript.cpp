// libFuzzer target: arbitrary bytes parsed as the package script (T:/PackageScript.txt). Bad
// lines are skipped; the commands kept never exceed the script's capacity.
#include <cstddef>
#include <cstdint>

#include "Engine/Package/PKDebugScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    PKDebugScript script;
    const bool any = script.Parse(reinterpret_cast<const char*>(data), uint32_t(size));
    if (script.GetCount() > PKDebugScript::kMaxCommands || any != (script.GetCount() != 0)) __builtin_trap();
    return 0;
}
