#include "viewer/MediaModule.h"

#include "platform/ProgramModules.h"

#include <cmath>

namespace stashwick {

namespace {

// Stands in for a player while the module cannot be loaded: it never plays, and says why.
class UnavailablePlayer : public Player {
public:
    explicit UnavailablePlayer(QString reason) : m_reason(std::move(reason)) {}

    void play() override {}
    void pause() override {}
    double rate() const override { return 0; }
    double defaultRate() const override { return m_defaultRate; }
    // Still kept and announced, though nothing plays; setting the same rate again emits nothing.
    void setDefaultRate(double rate) override
    {
        if (rate == m_defaultRate)
            return;
        m_defaultRate = rate;
        emit defaultRateChanged(rate);
    }
    double currentTime() const override { return std::nan(""); }
    std::optional<double> duration() const override { return std::nullopt; }
    void seek(double) override {}
    void seekToStart(std::function<void()> done) override
    {
        // Queued, so the callback runs from the event loop after this function has returned, and
        // is dropped if the player is destroyed first.
        if (done)
            QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    }
    QString errorText() const override { return m_reason; }

private:
    const QString m_reason;
    double m_defaultRate = 1.0;
};

using Module = ProgramModule<MediaParts>;
// The entry type the loader calls and the one the header declares must agree; a difference stops
// the build here.
static_assert(std::is_same_v<Module::Entry, MediaModuleEntry>);

} // namespace

QString mediaModulePath(const QString &programFolder)
{
    return programModulePath(programFolder, QStringLiteral("stashwick-media.so"));
}

MediaParts mediaModuleParts(QString path)
{
    // Owned jointly by the two functions below, so it lives as long as a copy of either.
    auto module = std::make_shared<Module>(std::move(path), kMediaModuleEntry);
    return MediaParts{[module](const QString &file) -> std::unique_ptr<Player> {
                          if (const MediaParts *parts = module->parts())
                              return parts->makePlayer(file);
                          return std::make_unique<UnavailablePlayer>(
                              QStringLiteral("Playback is not available: the media module could not be loaded (%1).")
                                  .arg(module->error()));
                      },
                      [module](const QString &soundFile) {
                          if (const MediaParts *parts = module->parts())
                              parts->playSound(soundFile);
                      }};
}

} // namespace stashwick
