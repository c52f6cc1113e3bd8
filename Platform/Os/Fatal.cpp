/*
 * Prints the error to stderr and flushes it before the optional hook runs, so the message is
 * already out if the hook leaves by longjmp or exits.
 */
#include "Platform/Os/Fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {
std::atomic<FatalHook> sHook{nullptr};
}

void FatalError(uint32_t code, const char* file, int line, const char* what) {
    std::fprintf(stderr, "FATAL ERROR 0x%08X at %s:%d: %s\n", code, file ? file : "?", line, what ? what : "");
    std::fflush(stderr);
    if (FatalHook hook = sHook.load()) hook(code, file, line, what);
    std::abort();
}

void SetFatalHook(FatalHook hook) { sHook.store(hook); }

}  // namespace platform
