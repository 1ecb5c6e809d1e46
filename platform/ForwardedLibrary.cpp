/*
 * Loads shared libraries at run time in two ways that differ in how a failure ends.
 * openFunctions() and openingError() hand the loader's reason back to their caller, while
 * openForCalls() and function() end the program through qFatal(). Both ways first open the library
 * that `first` points to, and neither closes a handle.
 */
#include "platform/ForwardedLibrary.h"

#include <dlfcn.h>

namespace stashwick::forwarding {

Opened open(const char *file, bool global)
{
    Opened opened;
    opened.handle = dlopen(file, RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!opened.handle)
        opened.error = QString::fromLocal8Bit(dlerror());
    return opened;
}

std::optional<QString> openingError(const LateLibrary &library, const char *file)
{
    // With no names to look up, only the opening itself can fail.
    return openFunctions(library, file, {}).error;
}

Functions openFunctions(const LateLibrary &library, const char *file, std::initializer_list<const char *> names)
{
    // This recurses down the chain: if A follows B and B follows C, they open as C, B, A, and a
    // failure stops the rest.
    if (library.first)
        if (auto error = openingError(*library.first, library.first->file))
            return {.error = error};
    const Opened opened = open(file, library.global);
    if (!opened.handle)
        return {.error = opened.error};
    Functions functions;
    for (const char *name : names) {
        void *address = dlsym(opened.handle, name);
        if (!address)
            return {.error = QString::fromLocal8Bit(dlerror())};
        functions.addresses.push_back(address);
    }
    return functions;
}

void *openForCalls(const LateLibrary &library)
{
    if (library.first)
        openForCalls(*library.first);
    const Opened opened = open(library.file, library.global);
    if (!opened.handle)
        qFatal("%s could not be loaded: %s", library.what, qPrintable(opened.error));
    return opened.handle;
}

void *function(void *library, const char *name)
{
    void *symbol = dlsym(library, name);
    if (!symbol)
        qFatal("A library the program was built with has no %s: %s", name, dlerror());
    return symbol;
}

} // namespace stashwick::forwarding
