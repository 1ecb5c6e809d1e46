// A system library that the program opens at its first call into it rather than links: the
// program defines each function it uses, under the library's own name so that the library's
// headers still declare it, and passes the call to the library's own, looked up at its first
// call. Libraries that many runs never call would otherwise be mapped and relocated, with all
// they depend on, before the tray icon can show.
#pragma once

#include <QString>

namespace stashwick::forwarding {

struct Opened {
    void *handle = nullptr;
    // The loader's reason when the library could not be opened.
    QString error;
};

// Opens `file` with every symbol bound at once. Its symbols stay its own unless `global`, for a
// library whose definitions replace those of one opened after it (tables before their code).
Opened open(const char *file, bool global = false);

// Opens `file` for the calls that follow (as open() does). A library the program cannot run
// without, or one found there before, that cannot be opened is a broken installation: that ends
// the program, naming `what`.
void *openForCalls(const char *file, const char *what, bool global = false);

// The function `name` of an opened library. A library that opened but lacks a function the
// program was built against is a broken installation: that ends the program, naming both.
void *function(void *library, const char *name);

// The library's own `Function`, looked up at its first call; `Library` gives the library's
// handle, opening it the first time.
template <auto Function, void *(*Library)()> decltype(Function) forwarded(const char *name)
{
    static const auto real = reinterpret_cast<decltype(Function)>(function(Library(), name));
    return real;
}

} // namespace stashwick::forwarding
