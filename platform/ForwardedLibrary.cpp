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

void *openForCalls(const char *file, const char *what, bool global)
{
    const Opened opened = open(file, global);
    if (!opened.handle)
        qFatal("%s could not be loaded: %s", what, qPrintable(opened.error));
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
