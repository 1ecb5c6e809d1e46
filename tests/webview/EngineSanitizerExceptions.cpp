// What the sanitizers report of the web engine's own code in this suite's program, passed over
// by name and for this program only; the rest of the program is checked as everywhere.
// - LeakSanitizer: the engine and the system libraries it drives (fontconfig, udev) keep some
//   allocations to the end of the process.
// - AddressSanitizer: the engine's teardown of a page frees some objects with the size of
//   another type (new-delete-type-mismatch). The sanitizer can pass over that report only for a
//   whole program (ASAN_OPTIONS=new_delete_type_mismatch=0). With GCC its runtime is a library
//   of its own, so this program's sized deletion comes first and lets a mismatch through
//   unreported only when the page's teardown in the engine (QtWebEngineCore::
//   WebContentsAdapter's destructor) is on the stack. Clang links its runtime into the program,
//   where nothing can come before it: there the check is off for this program.
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_EXCEPTIONS_CLANG_ASAN
#endif
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(ENGINE_EXCEPTIONS_CLANG_ASAN)

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6WebEngineCore.so\n"
           "leak:libfontconfig.so\n"
           "leak:libudev.so\n";
}

#endif

#if defined(ENGINE_EXCEPTIONS_CLANG_ASAN)

extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

#elif defined(__SANITIZE_ADDRESS__)

#include <cstdint>
#include <cstring>
#include <dlfcn.h>

extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void *pointer);

namespace {

// Walks the frame pointers, as the sanitizer's own fast unwinder does: the engine has no
// unwind tables for the C library's backtrace() to follow.
bool inEnginePageTeardown()
{
    constexpr std::uintptr_t kLongestStep = 1 << 20;
    auto *frame = static_cast<void *const *>(__builtin_frame_address(0));
    for (int depth = 0; frame && depth < 64; ++depth) {
        Dl_info symbol;
        if (dladdr(frame[1], &symbol) && symbol.dli_sname &&
            (std::strcmp(symbol.dli_sname, "_ZN15QtWebEngineCore18WebContentsAdapterD1Ev") == 0 ||
             std::strcmp(symbol.dli_sname, "_ZN15QtWebEngineCore18WebContentsAdapterD2Ev") == 0))
            return true;
        const auto *next = static_cast<void *const *>(frame[0]);
        const auto step = reinterpret_cast<std::uintptr_t>(next) - reinterpret_cast<std::uintptr_t>(frame);
        if (next <= frame || step > kLongestStep || reinterpret_cast<std::uintptr_t>(next) % sizeof(void *) != 0)
            break;
        frame = next;
    }
    return false;
}

// The sanitizer's deletions, found after this program's own.
template <class Function> Function sanitizers(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void deleteUnsized(void *pointer)
{
    static const auto unsized = sanitizers<void (*)(void *)>("_ZdlPv");
    unsized(pointer);
}

} // namespace

void operator delete(void *pointer) noexcept
{
    deleteUnsized(pointer);
}

void operator delete(void *pointer, std::size_t size) noexcept
{
    static const auto sized = sanitizers<void (*)(void *, std::size_t)>("_ZdlPvm");
    if (pointer && __sanitizer_get_allocated_size(pointer) != size && inEnginePageTeardown())
        deleteUnsized(pointer);
    else
        sized(pointer, size);
}

#endif
