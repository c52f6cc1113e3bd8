// Shared libraries opened at their first use (dlopen) instead of at every program's start: a
// program that never decodes a movie or opens a window does not load FFmpeg or SDL2.
#pragma once

#include <cstddef>
#include <mutex>

namespace platform {

// One function of a library: its name and the function pointer that receives its address.
struct DynLibSymbol {
    const char* name;
    void* slot;  // the address of a function pointer of the caller's table
};

// A shared library known by its soname and the functions of it a caller uses.
class DynLib {
public:
    constexpr DynLib(const char* soname, const DynLibSymbol* symbols, size_t count)
        : mszSoname(soname), mpSymbols(symbols), muiCount(count) {}
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;

    // Opens the library and resolves every symbol, once; later calls return the first answer.
    // False when the library or a symbol is missing (said once on the "platform" channel), and
    // then the table must not be used. Any thread.
    bool Load();

    const char* GetSoname() const { return mszSoname; }

private:
    const char* mszSoname;
    const DynLibSymbol* mpSymbols;
    size_t muiCount;
    std::once_flag mOnce;
    bool mbLoaded = false;
};

}  // namespace platform

// For a table listed once as X(name): the member holding the function's pointer, and the
// symbol entry of table `t` that fills it.
#define VK_DYNLIB_MEMBER(name) decltype(&::name) name = nullptr;
#define VK_DYNLIB_SYMBOL(t, name) ::platform::DynLibSymbol{#name, &(t).name},
