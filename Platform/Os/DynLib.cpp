// dlopen and dlsym behind DynLib.
#include "Platform/Os/DynLib.h"

#include <dlfcn.h>

#include <cstring>

#include "Platform/Os/Log.h"

namespace platform {

bool DynLib::Load() {
    std::call_once(mOnce, [this] {
        // Never closed: the library's threads and exit handlers may outlive any user of it.
        void* handle = dlopen(mszSoname, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            Log("platform", "cannot load %s: %s", mszSoname, why ? why : "not found");
            return;
        }
        for (size_t i = 0; i < muiCount; ++i) {
            void* address = dlsym(handle, mpSymbols[i].name);
            if (!address) {
                Log("platform", "cannot load %s: it has no %s", mszSoname, mpSymbols[i].name);
                return;
            }
            // (POSIX gives data and function pointers one representation.)
            std::memcpy(mpSymbols[i].slot, &address, sizeof address);
        }
        mbLoaded = true;
    });
    return mbLoaded;
}

}  // namespace platform
