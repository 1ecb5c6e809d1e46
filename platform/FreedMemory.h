// Handing freed heap memory back to the system. The allocator keeps what a large piece of
// work freed (reading the library file leaves megabytes behind on its worker thread) for
// later use, and the process is charged for it while it idles.
#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace stashwick {

inline void returnFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace stashwick
