// The one error type of resolving, fetching and downloading. Cancellation is never one of
// these: it is CancelledError.
#pragma once

#include "web/WebUrl.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <string>
#include <system_error>

namespace stashwick {

class LinkVideoError : public std::exception {
public:
    enum class Case {
        ParseFailed,
        HttpStatus,
        TooLarge,
        SoundPage,
        UnsupportedLink,
        VideoUnavailable,
        Network,
        InsufficientStorage,
        NotAVideo,
        NoAudio,
        UnsupportedFormat,
        AddressTooLong,
    };

    static LinkVideoError parseFailed(const QString &reason);
    static LinkVideoError httpStatus(std::int64_t code);
    static LinkVideoError tooLarge(std::int64_t limitBytes);
    static LinkVideoError soundPage(const WebUrl &url);
    static LinkVideoError unsupportedLink() { return LinkVideoError(Case::UnsupportedLink); }
    static LinkVideoError videoUnavailable() { return LinkVideoError(Case::VideoUnavailable); }
    static LinkVideoError network() { return LinkVideoError(Case::Network); }
    static LinkVideoError insufficientStorage() { return LinkVideoError(Case::InsufficientStorage); }
    static LinkVideoError notAVideo() { return LinkVideoError(Case::NotAVideo); }
    static LinkVideoError noAudio() { return LinkVideoError(Case::NoAudio); }
    // Media of a kind that is known but not played here: no later attempt can save it.
    static LinkVideoError unsupportedFormat() { return LinkVideoError(Case::UnsupportedFormat); }
    // A page names its video at an address longer, as sent, than any address the program
    // asks for.
    static LinkVideoError addressTooLong() { return LinkVideoError(Case::AddressTooLong); }
    // A full disk or quota is the user's to free; any other failed write of a download is
    // told as the transfer failing.
    static LinkVideoError writeFailed(const std::system_error &failure);

    Case kind() const { return m_case; }
    // Payloads; each is meaningful only for its own case.
    const QString &reason() const { return m_reason; }
    std::int64_t statusCode() const { return m_number; }
    std::int64_t limitBytes() const { return m_number; }
    const WebUrl &soundPageUrl() const { return m_url; }

    bool is(Case c) const { return m_case == c; }
    const char *what() const noexcept override { return m_description.c_str(); }

    friend bool operator==(const LinkVideoError &a, const LinkVideoError &b);

private:
    explicit LinkVideoError(Case c);
    void describe();

    Case m_case;
    QString m_reason;
    std::int64_t m_number = 0;
    WebUrl m_url;
    std::string m_description;
};

} // namespace stashwick
