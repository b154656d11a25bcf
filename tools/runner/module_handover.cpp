// ostrin-setup, which loads no module: a run that uses one goes to
// ostrin-setup-with-modules, which does the whole run in its place.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "modules.h"

namespace fs = std::filesystem;

namespace {

enum { EXIT_NO_MODULE = 2 };

constexpr const char* WITH_MODULES = "ostrin-setup-with-modules";

char** run_arguments;

// Beside this program (the build tree), else in ../libexec (installed).
[[noreturn]] void start_over_with_modules() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error).parent_path();
    int reason = ENOENT;
    for (const fs::path& path : {self / WITH_MODULES, self / ".." / "libexec" / WITH_MODULES}) {
        execv(path.c_str(), run_arguments);
        if (errno != ENOENT) {
            reason = errno;
        }
    }
    fprintf(stderr, "ostrin-setup: cannot start %s (beside %s): %s\n", WITH_MODULES, self.c_str(),
            strerror(reason));
    exit(EXIT_NO_MODULE);
}

} // namespace

void hand_over_module_run(const Options& options, char** argv) {
    run_arguments = argv;
    if (run_uses_modules(options)) {
        start_over_with_modules();
    }
}

// Reached only by a run run_uses_modules did not foresee: what it did so
// far (drive C:'s directory, the outputs made empty) is done again alike.
void* load_module_entry(const char*, const char*) {
    start_over_with_modules();
}
