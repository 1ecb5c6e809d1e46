#include "viewer/MediaModule.h"

#include "platform/ProgramModules.h"

#include <QLibrary>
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
        if (done)
            QMetaObject::invokeMethod(this, std::move(done), Qt::QueuedConnection);
    }
    QString errorText() const override { return m_reason; }

private:
    const QString m_reason;
    double m_defaultRate = 1.0;
};

class Module {
public:
    explicit Module(QString path) : m_path(std::move(path)) {}

    // GUI thread only. The library stays loaded: QLibrary unloads only when asked to.
    // Nothing when it cannot be loaded, which error() then says.
    const MediaParts *parts()
    {
        if (!m_parts && m_error.isEmpty())
            load();
        return m_parts ? &*m_parts : nullptr;
    }
    const QString &error() const { return m_error; }

private:
    void load()
    {
        QLibrary library(m_path);
        const auto entry = reinterpret_cast<MediaModuleEntry>(library.resolve(kMediaModuleEntry));
        if (!entry) {
            m_error = QStringLiteral("Playback is not available: the media module could not be loaded (%1).")
                          .arg(library.errorString());
            qWarning("%s", qPrintable(m_error));
            return;
        }
        MediaParts parts;
        entry(parts);
        m_parts = std::move(parts);
    }

    const QString m_path;
    std::optional<MediaParts> m_parts;
    QString m_error;
};

} // namespace

QString mediaModulePath(const QString &programFolder)
{
    return programModulePath(programFolder, QStringLiteral("stashwick-media.so"));
}

MediaParts mediaModuleParts(QString path)
{
    auto module = std::make_shared<Module>(std::move(path));
    return MediaParts{[module](const QString &file) -> std::unique_ptr<Player> {
                          if (const MediaParts *parts = module->parts())
                              return parts->makePlayer(file);
                          return std::make_unique<UnavailablePlayer>(module->error());
                      },
                      [module](const QString &soundFile) {
                          if (const MediaParts *parts = module->parts())
                              parts->playSound(soundFile);
                      }};
}

} // namespace stashwick
