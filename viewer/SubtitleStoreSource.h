// The subtitle store as the viewer's views see it: the store's state and operations, with the
// application model the store's calls take (its library and its writes), and the locales the
// speech engine can recognise.
#pragma once

#include "viewer/SubtitleSource.h"

#include <functional>

namespace stashwick {

class LibraryModel;
class LibraryWrites;
class SubtitleStore;

class SubtitleStoreSource : public SubtitleSource {
    Q_OBJECT

public:
    using Locales = std::function<QStringList()>;

    // Subtitles can be made when `supportedLocales` gives any locale.
    SubtitleStoreSource(SubtitleStore &store, LibraryModel &model, LibraryWrites &writes, Locales supportedLocales,
                        QObject *parent = nullptr);

    std::optional<Transcript> transcript(const QUuid &itemID) const override;
    std::optional<SubtitleJob> job() const override;
    std::optional<SubtitleMessage> message() const override;
    void load(const SavedItem &item) override;
    void create(const SavedItem &item, const QString &locale) override;
    void cancel() override;
    bool canCreate() const override;
    QStringList supportedLocales() const override;

private:
    SubtitleStore &m_store;
    LibraryModel &m_model;
    LibraryWrites &m_writes;
    const Locales m_supportedLocales;
};

} // namespace stashwick
