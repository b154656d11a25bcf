// The runner with modules: loads them into itself.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "modules.h"

namespace fs = std::filesystem;

namespace {

enum { EXIT_NO_MODULE = 2 };

} // namespace

// Empty because this runner loads modules itself, so a run that needs them simply continues here.
void hand_over_module_run(const Options&, char**) {}

void* load_module_entry(const char* file, const char* entry) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error).parent_path();
    std::string reason = "no such file";
    // Stays the reason only when neither candidate path exists.
    for (const fs::path& path : {self / file, self / ".." / "lib" / "ostrin" / file}) {
        if (!fs::exists(path, error)) {
            continue;
        }
        // RTLD_NOW binds every function now, so an unresolved one fails here, not midway through a
        // run. The handle is never closed, which keeps the returned entry valid.
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        void* found = module == nullptr ? nullptr : dlsym(module, entry);
        if (found != nullptr) {
            return found;
        }
        reason = dlerror();
    }
    fprintf(stderr, "ostrin-setup: cannot load %s (beside %s): %s\n", file, self.c_str(),
            reason.c_str());
    exit(EXIT_NO_MODULE);
}
