#include "net/PublicSuffixList.h"

#include "platform/ForwardedLibrary.h"

namespace stashwick {
namespace {

// libpsl's rule types: the registries' entries, the name owners' entries, and no implicit rule
// that makes every unlisted top-level name a suffix.
constexpr int kIcannRules = 1 << 0;
constexpr int kPrivateRules = 1 << 1;
constexpr int kNoStarRule = 1 << 2;

// Cookies do without it: a libpsl that cannot be opened, or lacks a function, means no list.
constexpr forwarding::LateLibrary kLibrary{.file = "libpsl.so.5", .what = "libpsl"};

} // namespace

PublicSuffixList::PublicSuffixList(const char *libraryFile)
{
    if (const std::optional<QString> why = read(libraryFile))
        qWarning("Cookies stay with the host that set them: no public suffix list (%s).", qPrintable(*why));
}

std::optional<QString> PublicSuffixList::read(const char *libraryFile)
{
    const forwarding::Functions functions =
        forwarding::openFunctions(kLibrary, libraryFile, {"psl_latest", "psl_is_public_suffix2", "psl_free"});
    if (functions.error)
        return functions.error;
    // The newest of the system's list file and the list built into the library.
    using Latest = Context *(*)(const char *);
    const auto latest = reinterpret_cast<Latest>(functions.addresses[0]);
    m_isPublicSuffix = reinterpret_cast<IsPublicSuffix>(functions.addresses[1]);
    m_free = reinterpret_cast<Free>(functions.addresses[2]);
    m_context = latest(nullptr);
    if (!m_context)
        return QStringLiteral("libpsl holds none");
    return std::nullopt;
}

PublicSuffixList::~PublicSuffixList()
{
    if (m_context)
        m_free(m_context);
}

const PublicSuffixList &PublicSuffixList::system()
{
    // Never destroyed: a fetch on another thread may still ask while the program ends.
    static const PublicSuffixList *const list = new PublicSuffixList(kLibrary.file);
    return *list;
}

bool PublicSuffixList::isPublicSuffix(const QString &domain) const
{
    if (!m_context)
        return true;
    return m_isPublicSuffix(m_context, domain.toUtf8().constData(), kIcannRules | kPrivateRules | kNoStarRule) == 1;
}

} // namespace stashwick
