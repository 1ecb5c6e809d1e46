// The speech engine on PocketSphinx. Its languages are the model folders installed under
// PocketSphinx's model directory ("en-us" holding the acoustic model "en-us", the language
// model "en-us.lm.bin" and a ".dict" pronouncing dictionary); a language without a folder
// cannot be downloaded here. Reservations are kept in the preferences.
#pragma once

#include "platform/PreferencesStore.h"
#include "viewer/speech/ModelReservations.h"
#include "viewer/speech/SpeechEngine.h"
#include "viewer/speech/pocketsphinx/PocketSphinxLibrary.h"

#include <QHash>
#include <QString>
#include <mutex>

namespace stashwick {

struct PocketSphinxModel {
    QString acousticModel; // a folder
    QString languageModel;
    QString dictionary;
};

class PocketSphinxEngine : public SpeechEngine, private SpeechModelInventory {
public:
    // Where Debian's packages put the models.
    static QString defaultModelDirectory();
    // As many languages as anyone keeps models of at once.
    static constexpr int kMaximumReservedLocales = 4;

    // `libraryFile` is the library the engine opens before its first recognizer, which says
    // why when it cannot (PocketSphinxLibrary.h).
    explicit PocketSphinxEngine(PreferencesStore &preferences, const QString &modelDirectory = defaultModelDirectory(),
                                const char *libraryFile = PocketSphinxLibrary::kLibrary.file);

    // The models found, by BCP 47 identifier ("en-US" for the folder "en-us").
    static QHash<QString, PocketSphinxModel> findModels(const QString &modelDirectory);

    QStringList supportedLocales() const override;
    SpeechModelInventory &inventory() override { return *this; }
    std::optional<AudioFormat> audioFormat(const QString &locale) const override;
    std::unique_ptr<SpeechRecognizer> makeRecognizer(const QString &locale) override;

private:
    Status status(const QString &locale) const override;
    QStringList reservedLocales() const override { return m_reservations.locales(); }
    int maximumReservedLocales() const override { return m_reservations.maximum(); }
    void reserve(const QString &locale) override { m_reservations.reserve(locale); }
    void release(const QString &locale) override { m_reservations.release(locale); }
    void install(const QString &locale, const std::function<void(double)> &progress,
                 const CancellationToken &token) override;

    // The models, found at the first question about them (any thread) rather than at the
    // program's start.
    const QHash<QString, PocketSphinxModel> &models() const;

    const QString m_modelDirectory;
    mutable std::once_flag m_modelsFound;
    mutable QHash<QString, PocketSphinxModel> m_models;
    ModelReservations m_reservations;
    const char *m_libraryFile;
};

} // namespace stashwick
