/*
 * Builds errors through named factories, each storing a case, at most one payload and a ready-made
 * description. The description is derived from the other fields, so it must be rebuilt whenever a
 * payload is set. Equality looks at the case and its payload, not at the text.
 */
#include "net/LinkVideoError.h"

#include <cerrno>

namespace stashwick {

LinkVideoError::LinkVideoError(Case c) : m_case(c)
{
    // Enough for the cases without a payload; the factories that set one call describe again.
    describe();
}

LinkVideoError LinkVideoError::parseFailed(const QString &reason)
{
    LinkVideoError error(Case::ParseFailed);
    error.m_reason = reason;
    // The constructor described the error while the reason was still empty, so without this second
    // call what() would lack it.
    error.describe();
    return error;
}

LinkVideoError LinkVideoError::httpStatus(std::int64_t code)
{
    LinkVideoError error(Case::HttpStatus);
    // The status code and the size limit share m_number; the case tells which of them it holds.
    error.m_number = code;
    error.describe();
    return error;
}

LinkVideoError LinkVideoError::tooLarge(std::int64_t limitBytes)
{
    LinkVideoError error(Case::TooLarge);
    error.m_number = limitBytes;
    error.describe();
    return error;
}

LinkVideoError LinkVideoError::soundPage(const WebUrl &url)
{
    LinkVideoError error(Case::SoundPage);
    error.m_url = url;
    error.describe();
    return error;
}

LinkVideoError LinkVideoError::writeFailed(const std::system_error &failure)
{
    // Turns a platform-specific code into a portable condition where a mapping exists, so that it
    // can be compared with the generic ones below.
    const std::error_condition condition = failure.code().default_error_condition();
    // std::errc has no name for an exceeded quota, so that condition is made from EDQUOT by hand.
    const bool full = condition == std::errc::no_space_on_device ||
                      condition == std::error_condition(EDQUOT, std::generic_category());
    return full ? insufficientStorage() : network();
}

void LinkVideoError::describe()
{
    // The text is built ahead because what() is noexcept and returns a pointer into m_description.
    // There is no default branch: a new case without a line here would keep an empty description.
    switch (m_case) {
    case Case::ParseFailed: m_description = "parse failed: " + m_reason.toStdString(); break;
    case Case::HttpStatus: m_description = "HTTP status " + std::to_string(m_number); break;
    case Case::TooLarge: m_description = "too large (limit " + std::to_string(m_number) + " bytes)"; break;
    case Case::SoundPage: m_description = "sound page " + m_url.toString().toStdString(); break;
    case Case::UnsupportedLink: m_description = "unsupported link"; break;
    case Case::VideoUnavailable: m_description = "video unavailable"; break;
    case Case::Network: m_description = "network failure"; break;
    case Case::InsufficientStorage: m_description = "insufficient storage"; break;
    case Case::NotAVideo: m_description = "not a video"; break;
    case Case::NoAudio: m_description = "no audio"; break;
    case Case::UnsupportedFormat: m_description = "unsupported format"; break;
    case Case::AddressTooLong: m_description = "video address too long"; break;
    }
}

bool operator==(const LinkVideoError &a, const LinkVideoError &b)
{
    // Must come first: httpStatus(404) and tooLarge(404) hold the same number but are different
    // errors.
    if (a.m_case != b.m_case)
        return false;
    switch (a.m_case) {
    case LinkVideoError::Case::ParseFailed: return a.m_reason == b.m_reason;
    case LinkVideoError::Case::HttpStatus:
    case LinkVideoError::Case::TooLarge: return a.m_number == b.m_number;
    case LinkVideoError::Case::SoundPage: return a.m_url == b.m_url;
    // These cases carry no payload, so the same case is enough; a new case with one needs its own
    // branch above.
    default: return true;
    }
}

} // namespace stashwick
