// Where the plug-in finds the mail system's vim32.dll.
#pragma once
#include "platform/win32/win32.h"

// Loads vim32.dll by full path from the first of these places that has it:
// the mail system's registered program directory (SOFTWARE\Lotus\Notes "path"),
// the plug-in's own folder (where the package's optional mail system goes; an
// installed mail system still wins), the application's directory, the system
// directory, the Windows directory,
// then the rooted entries of PATH in their order. The current directory, and
// entries of PATH relative to it, are never searched: a library planted beside
// a report must not run inside the host. The process's DLL directory is left as
// the host set it. Null when no place has a library that loads.
HMODULE LoadVimLibraryFile();
