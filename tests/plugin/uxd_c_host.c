/* A host written in C. It includes the boundary header as C and binds every
   export of UXD_EXPORTS from the built plug-in by name, as a C host would. */
#include <stdio.h>
#include <string.h>

#include "contracts/uxd.h"

#ifdef _WIN32
/* Loads the plug-in from the folder given as first argument, or from the current one, and looks up
   one function pointer for each entry of UXD_EXPORTS. It then calls UXDGetVersion, and exits with
   0 only if every name was found and the version is 0x0100. */
typedef HMODULE Library;
static Library Open(const char* folder) {
    char path[1024];
    snprintf(path, sizeof path, "%s\\vimdest.dll", folder);
    return LoadLibraryA(path);
}
static void (*Find(Library library, const char* name))(void) {
    return (void (*)(void))GetProcAddress(library, name);
}
#else
#include <dlfcn.h>
typedef void* Library;
static Library Open(const char* folder) {
    char path[1024];
    snprintf(path, sizeof path, "%s/libvimdest.so", folder);
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}
static void (*Find(Library library, const char* name))(void) {
    void (*function)(void);
    void* symbol = dlsym(library, name);
    /* ISO C defines no conversion from an object pointer to a function pointer, so the bytes are
       copied; both must have the same size. */
    memcpy(&function, &symbol, sizeof function);
    return function;
}
#endif

#define UXD_C_MEMBER(result, name, parameters) name##Fn name;
struct Plugin {
    UXD_EXPORTS(UXD_C_MEMBER)
};
#undef UXD_C_MEMBER

int main(int argc, char** argv) {
    struct Plugin plugin;
    int missing = 0;
    Library library = Open(argc > 1 ? argv[1] : ".");
    if (!library) {
        fprintf(stderr, "the plug-in does not load\n");
        return 1;
    }
/* Counts a missing name and goes on, so one run lists them all before main gives up. */
#define UXD_C_BIND(result, name, parameters)                  \
    plugin.name = (name##Fn)Find(library, #name);             \
    if (!plugin.name) {                                       \
        fprintf(stderr, "%s is not exported\n", #name);       \
        ++missing;                                            \
    }
    UXD_EXPORTS(UXD_C_BIND)
#undef UXD_C_BIND
    if (missing) return 1;
    if (plugin.UXDGetVersion() != 0x0100) {
        fprintf(stderr, "UXDGetVersion gives %#x\n", (unsigned)plugin.UXDGetVersion());
        return 1;
    }
    printf("all exports bound from C\n");
    return 0;
}
