/*
 * Offers the model folders on disk as languages and makes recognisers from them. The directory is
 * scanned once, at the first question, and the answers about locales, format, status and
 * installation all come from that one table, so a folder added later goes unnoticed by this
 * engine. Reservations are kept apart from the table and do not affect which languages can be
 * used.
 */
#include "viewer/speech/pocketsphinx/PocketSphinxEngine.h"

#include "viewer/speech/pocketsphinx/PocketSphinxLibrary.h"
#include "viewer/speech/pocketsphinx/PocketSphinxRecognizer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace stashwick {
namespace {

// The models are trained on 16 kHz mono sound.
constexpr AudioFormat kModelFormat{16000, 1};

// "en-us" -> "en-US", "zh-hans-cn" -> "zh-Hans-CN": the folder names are lower-case tags.
QString bcp47(const QString &folderName)
{
    QStringList parts = folderName.split(QRegularExpression(QStringLiteral("[-_]")), Qt::SkipEmptyParts);
    // Starts at 1 because the first part is the language: "en" must not become "EN". Parts that
    // are neither two nor four characters long, such as "419", stay as they are.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 2)
            parts[i] = parts[i].toUpper();
        else if (parts[i].size() == 4)
            parts[i] = parts[i].left(1).toUpper() + parts[i].mid(1).toLower();
    }
    if (!parts.isEmpty())
        parts[0] = parts[0].toLower();
    return parts.join(u'-');
}

// For a folder "en-us" this looks for "en-us/mdef", "en-us.lm.bin" and the first ".dict" by name,
// all inside it. If one is missing the folder counts as no model.
std::optional<PocketSphinxModel> modelIn(const QDir &folder)
{
    const QString name = folder.dirName();
    const QStringList dictionaries = folder.entryList({QStringLiteral("*.dict")}, QDir::Files, QDir::Name);
    const PocketSphinxModel model{folder.filePath(name), folder.filePath(name + QStringLiteral(".lm.bin")),
                                  dictionaries.isEmpty() ? QString() : folder.filePath(dictionaries.first())};
    if (!QFileInfo(model.acousticModel + QStringLiteral("/mdef")).isFile() ||
        !QFileInfo(model.languageModel).isFile() || model.dictionary.isEmpty())
        return std::nullopt;
    return model;
}

} // namespace

QString PocketSphinxEngine::defaultModelDirectory()
{
    // QStringLiteral needs the build to define this macro as a quoted string literal.
    return QStringLiteral(STASHWICK_POCKETSPHINX_MODEL_DIR);
}

// Only the pointer `libraryFile` is kept, so its text must outlive the engine.
PocketSphinxEngine::PocketSphinxEngine(PreferencesStore &preferences, const QString &modelDirectory,
                                       const char *libraryFile)
    : m_modelDirectory(modelDirectory), m_reservations(preferences, kMaximumReservedLocales), m_libraryFile(libraryFile)
{
}

QHash<QString, PocketSphinxModel> PocketSphinxEngine::findModels(const QString &modelDirectory)
{
    QHash<QString, PocketSphinxModel> models;
    const QDir directory(modelDirectory);
    for (const QString &name : directory.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (auto model = modelIn(QDir(directory.filePath(name))))
            models.insert(bcp47(name), *model);
    }
    return models;
}

const QHash<QString, PocketSphinxModel> &PocketSphinxEngine::models() const
{
    // call_once lets several threads ask first: one scans and the others wait. The table is not
    // changed afterwards, so the reference can be read without a lock.
    std::call_once(m_modelsFound, [this] { m_models = findModels(m_modelDirectory); });
    return m_models;
}

QStringList PocketSphinxEngine::supportedLocales() const
{
    QStringList locales = models().keys();
    locales.sort();
    return locales;
}

std::optional<AudioFormat> PocketSphinxEngine::audioFormat(const QString &locale) const
{
    if (!models().contains(locale))
        return std::nullopt;
    return kModelFormat;
}

std::unique_ptr<SpeechRecognizer> PocketSphinxEngine::makeRecognizer(const QString &locale)
{
    const auto model = models().constFind(locale);
    if (model == models().cend())
        throw SpeechModelUnavailable();
    // Checked before the recogniser is made, so that a library that cannot be opened becomes an
    // exception carrying the reason.
    if (const std::optional<QString> error = forwarding::openingError(PocketSphinxLibrary::kLibrary, m_libraryFile))
        throw std::runtime_error(
            QStringLiteral("Speech recognition is not available: PocketSphinx could not be loaded (%1).")
                .arg(*error)
                .toStdString());
    return std::make_unique<PocketSphinxRecognizer>(*model);
}

SpeechModelInventory::Status PocketSphinxEngine::status(const QString &locale) const
{
    return models().contains(locale) ? Status::Installed : Status::Unsupported;
}

void PocketSphinxEngine::install(const QString &locale, const std::function<void(double)> &,
                                 const CancellationToken &token)
{
    // The progress function is never called, as nothing is downloaded: a known locale simply
    // returns.
    token.throwIfCancelled();
    // Models come with the system's packages; there is nowhere to download one from.
    if (!models().contains(locale))
        throw SpeechModelUnavailable();
}

} // namespace stashwick
