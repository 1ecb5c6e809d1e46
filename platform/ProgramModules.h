// The program's modules: the parts with large libraries of their own (the web engine, Qt
// Multimedia), loaded when first needed rather than with the program, so that the many runs
// that never need them do not map and relocate those libraries before the tray icon shows.
#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace stashwick {

// Where the build puts the module `fileName` and where it is installed, for the program in
// `programFolder`: lib/stashwick beside its bin folder.
QString programModulePath(const QString &programFolder, const QString &fileName);

// Loads the module at `path`, which stays loaded for the life of the process, and finds its
// function `entryName`: nothing when either fails, with the reason in `error`.
void *loadModuleEntry(const QString &path, const char *entryName, QString &error);

// A module loaded at its first use, whose one exported function fills in its `Parts`. The load
// runs on the GUI thread: the module's libraries set themselves up as they load, some of them
// for the GUI thread. A module that cannot be loaded is tried once: what keeps it from loading
// (no file, a file that is no module, a library it needs) stays so for the run, so each later
// use gets the same reason without another load on the GUI thread, and the log has it once.
template <class Parts, class... Arguments> class ProgramModule {
public:
    using Entry = void (*)(Parts &parts, Arguments... arguments);

    ProgramModule(QString path, const char *entryName) : m_path(std::move(path)), m_entryName(entryName) {}

    // GUI thread only. The parts, loading the module with `arguments` at the first call;
    // nothing when it cannot be loaded, which error() then says.
    const Parts *parts(Arguments... arguments)
    {
        if (m_parts || !m_error.isEmpty())
            return m_parts ? &*m_parts : nullptr;
        void *entry = loadModuleEntry(m_path, m_entryName, m_error);
        if (!entry)
            return nullptr;
        Parts parts;
        reinterpret_cast<Entry>(entry)(parts, std::move(arguments)...);
        return &m_parts.emplace(std::move(parts));
    }
    const QString &error() const { return m_error; }

private:
    const QString m_path;
    const char *const m_entryName;
    std::optional<Parts> m_parts;
    QString m_error;
};

} // namespace stashwick
