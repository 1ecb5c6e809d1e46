// A system library that the program opens at its first call into it rather than links: the
// program defines each function it uses, under the library's own name so that the library's
// headers still declare it, and passes the call to the library's own, looked up at its first
// call. Libraries that many runs never call would otherwise be mapped and relocated, with all
// they depend on, before the tray icon can show.
#pragma once

#include <QString>
#include <initializer_list>
#include <optional>
#include <vector>

namespace stashwick::forwarding {

struct Opened {
    void *handle = nullptr;
    // The loader's reason when the library could not be opened.
    QString error;
};

// Opens `file` with every symbol bound at once. Its symbols stay its own unless `global`, for a
// library whose definitions replace those of one opened after it (tables before their code).
Opened open(const char *file, bool global = false);

// The function `name` of an opened library. A library that opened but lacks a function the
// program was built against is a broken installation: that ends the program, naming both.
void *function(void *library, const char *name);

// A library whose calls are forwarded, or made through the addresses openFunctions() gives
// where the system has no headers of it: its file, what a person knows it as, whether its
// symbols are global (see open()), and a library opened just before it, when one is.
struct LateLibrary {
    const char *file;
    const char *what;
    bool global = false;
    const LateLibrary *first = nullptr;
};

// Opens `library` (after the one it follows) at `file` in place of its own, from any thread,
// and keeps it open: why it cannot be opened, or nothing. For a part that does without the
// library; a library already open is only counted again.
std::optional<QString> openingError(const LateLibrary &library, const char *file);

// The functions of `library` that a part which does without it calls through their addresses.
struct Functions {
    // In the order they were named: every one of them, or none.
    std::vector<void *> addresses;
    // Why there are none: the library could not be opened, or it lacks one of them.
    std::optional<QString> error;
};

// Opens `library` as openingError() does and looks up each of `names` in it. A library there
// without one of them is then one the part does without, where forwarded() would end the
// program.
Functions openFunctions(const LateLibrary &library, const char *file, std::initializer_list<const char *> names);

// The handle of `library`, opened at the first call. A library the program cannot run without,
// or one found there before, that cannot be opened is a broken installation: that ends the
// program, naming it.
void *openForCalls(const LateLibrary &library);
template <const LateLibrary &Library> void *handle()
{
    static void *const opened = openForCalls(Library);
    return opened;
}

// The library's own `Function`, looked up at its first call.
template <auto Function, const LateLibrary &Library> decltype(Function) forwarded(const char *name)
{
    static const auto real = reinterpret_cast<decltype(Function)>(function(handle<Library>(), name));
    return real;
}

} // namespace stashwick::forwarding
