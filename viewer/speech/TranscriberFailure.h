// Why a recording could not be transcribed.
#pragma once

#include <exception>

namespace stashwick::Transcriber {

class Failure : public std::exception {
public:
    enum class Case {
        NoAudioTrack, // the file has no sound we can decode
        Unreadable,   // the sound cannot be read, or the recogniser takes no sound we can give
    };

    explicit Failure(Case failure) : m_case(failure) {}
    Case failure() const { return m_case; }
    const char *what() const noexcept override
    {
        return m_case == Case::NoAudioTrack ? "no audio track" : "unreadable audio";
    }

private:
    Case m_case;
};

} // namespace stashwick::Transcriber
