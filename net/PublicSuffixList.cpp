#include "net/PublicSuffixList.h"

#include "platform/ForwardedLibrary.h"

namespace stashwick {
namespace {

// libpsl's rule types: the registries' entries, the name owners' entries, and no implicit rule
// that makes every unlisted top-level name a suffix.
constexpr int kIcannRules = 1 << 0;
constexpr int kPrivateRules = 1 << 1;
constexpr int kNoStarRule = 1 << 2;

} // namespace

PublicSuffixList::PublicSuffixList(const char *libraryFile)
{
    const forwarding::Opened opened = forwarding::open(libraryFile);
    if (opened.handle) {
        // The newest of the system's list file and the list built into the library.
        using Latest = Context *(*)(const char *);
        const auto latest = reinterpret_cast<Latest>(forwarding::function(opened.handle, "psl_latest"));
        m_isPublicSuffix =
            reinterpret_cast<IsPublicSuffix>(forwarding::function(opened.handle, "psl_is_public_suffix2"));
        m_free = reinterpret_cast<Free>(forwarding::function(opened.handle, "psl_free"));
        m_context = latest(nullptr);
    }
    if (!m_context)
        qWarning("Cookies stay with the host that set them: no public suffix list (%s).",
                 opened.handle ? "libpsl holds none" : qPrintable(opened.error));
}

PublicSuffixList::~PublicSuffixList()
{
    if (m_context)
        m_free(m_context);
}

const PublicSuffixList &PublicSuffixList::system()
{
    // Never destroyed: a fetch on another thread may still ask while the program ends.
    static const PublicSuffixList *const list = new PublicSuffixList(kFile);
    return *list;
}

bool PublicSuffixList::isPublicSuffix(const QString &domain) const
{
    if (!m_context)
        return true;
    return m_isPublicSuffix(m_context, domain.toUtf8().constData(), kIcannRules | kPrivateRules | kNoStarRule) == 1;
}

} // namespace stashwick
