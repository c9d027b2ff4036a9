// Linked into a copy of exporthost in the sanitizer build: every block that the
// process frees is searched for a secret, and a block that holds it is counted
// by the module whose code allocated it. At exit the counts are printed:
//
//   freed secrets: exporthost N, plug-in N, elsewhere N; environment clean|holds it; check live|dead
//
// The secret is named by VIMDEST_FREED_SECRET (the password the run hands
// exporthost by its own ways). It is looked for as bytes and as UTF-16.
// "check live" says that a block made and freed here at start was seen, so a
// count of 0 means something. Allocation stacks come from AddressSanitizer;
// run with ASAN_OPTIONS=fast_unwind_on_malloc=0 so that frames of code without
// frame pointers are not skipped. With VIMDEST_FREED_SECRET_STACKS set, the
// stack of each such free is printed, to find the copy.
#include <dlfcn.h>
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/common/freed_blocks.h"

extern char** environ;

namespace {

std::atomic<int> fromHost{0}, fromPlugin{0}, fromElsewhere{0};
const char* hostImage = nullptr;  // this program's file, as dladdr names it

bool InRuntimeLibrary(const char* image) {
    for (const char* name : {"libstdc++", "libc.so", "libc-", "libgcc", "libm.so"})
        if (std::strstr(image, name)) return true;
    return false;
}

// Frames of the allocator and of the standard library's templates, which run
// for whichever module asked: the sanitizer's allocation functions live in this
// program, the templates in every module that uses them.
bool IsAllocatorFrame(const void* pc) {
    char function[256] = "";
    __sanitizer_symbolize_pc(const_cast<void*>(pc), "%f", function, sizeof function);
    for (const char* prefix : {"__asan", "__sanitizer", "__interceptor", "__lsan", "operator new", "malloc", "calloc",
                               "realloc", "strdup", "strndup", "std::", "__gnu_cxx::"})
        if (std::strncmp(function, prefix, std::strlen(prefix)) == 0) return true;
    return false;
}

// The module of the first frame of the block's allocation stack that is
// neither the allocator nor the C or C++ runtime.
void CountBlock(void* block) {
    void* frames[32];
    int thread;
    const size_t count = __asan_get_alloc_stack(block, frames, 32, &thread);
    for (size_t i = 0; i < count; ++i) {
        const char* pc = static_cast<const char*>(frames[i]) - 1;  // inside the call, not after it
        Dl_info info;
        if (!dladdr(pc, &info) || !info.dli_fname || InRuntimeLibrary(info.dli_fname) || IsAllocatorFrame(pc))
            continue;
        if (std::strcmp(info.dli_fname, hostImage) == 0) ++fromHost;
        else if (std::strstr(info.dli_fname, "vimdest")) ++fromPlugin;
        else ++fromElsewhere;
        if (std::getenv("VIMDEST_FREED_SECRET_STACKS")) __sanitizer_print_stack_trace();
        return;
    }
    ++fromElsewhere;
}

// Whether a variable of the environment (but the one that names the secret
// here) holds the secret.
bool EnvironmentHoldsSecret() {
    const char* own = "VIMDEST_FREED_SECRET=";
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, own, std::strlen(own)) != 0 && std::strstr(*entry, FreedBlockSecret())) return true;
    return false;
}

bool live = false;

void Report() {
    std::fprintf(stderr, "freed secrets: exporthost %d, plug-in %d, elsewhere %d; environment %s; check %s\n",
                 fromHost.load(), fromPlugin.load(), fromElsewhere.load(),
                 EnvironmentHoldsSecret() ? "holds it" : "clean", live ? "live" : "dead");
}

__attribute__((constructor)) void InstallHook() {
    const char* wanted = std::getenv("VIMDEST_FREED_SECRET");
    if (!wanted || !*wanted || !WatchFreedBlocksFor(wanted, std::strlen(wanted))) return;
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&InstallHook), &info) || !info.dli_fname) return;
    hostImage = info.dli_fname;
    if (!InstallFreedBlockSearch(CountBlock)) return;
    // The check itself: a copy made and freed here, unwiped, must be seen.
    std::string* probe = new std::string(std::string(32, '.') + FreedBlockSecret());
    delete probe;
    live = fromHost.exchange(0) > 0;
    std::atexit(Report);
}

}  // namespace
