// The fatal-error handler: logs the error code and the call site, then aborts the process.
#pragma once

#include <cstdint>

namespace platform {

// Called where the console would stop the program with a fatal error screen. Any thread;
// never returns.
[[noreturn]] void FatalError(uint32_t code, const char* file, int line, const char* what);

// Lets tests observe fatal errors: the hook runs before the abort (and may longjmp out or
// terminate the process itself). Null removes it.
using FatalHook = void (*)(uint32_t code, const char* file, int line, const char* what);
void SetFatalHook(FatalHook hook);

}  // namespace platform

#define VK_FATAL(code, what) ::platform::FatalError((code), __FILE__, __LINE__, (what))
