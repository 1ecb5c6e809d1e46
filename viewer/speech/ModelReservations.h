// The languages whose speech models the user keeps, oldest first, as a list in the
// preferences. Safe to use from any thread.
#pragma once

#include "platform/PreferencesStore.h"

#include <QStringList>
#include <mutex>

namespace stashwick {

class ModelReservations {
public:
    static inline const QString kReservedKey = QStringLiteral("speech.reservedLocales");

    ModelReservations(PreferencesStore &preferences, int maximum);

    QStringList locales() const;
    int maximum() const { return m_maximum; }
    // Moves nothing that is already there; a new locale goes last.
    void reserve(const QString &locale);
    void release(const QString &locale);

private:
    // Identifiers have no spaces: the list is kept as one text, separated by spaces.
    QStringList stored() const;
    void store(const QStringList &locales);

    PreferencesStore &m_preferences;
    const int m_maximum;
    mutable std::mutex m_mutex;
};

} // namespace stashwick
