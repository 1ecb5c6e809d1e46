/*
 * Keeps the reserved locales as one preference string, read afresh on each call. The public
 * methods take the mutex and hold it from reading to writing, so two changes cannot overwrite each
 * other; stored and store take no lock themselves, because std::mutex cannot be locked twice by
 * one thread.
 */
#include "viewer/speech/ModelReservations.h"

namespace stashwick {

ModelReservations::ModelReservations(PreferencesStore &preferences, int maximum)
    : m_preferences(preferences), m_maximum(maximum)
{
}

QStringList ModelReservations::locales() const
{
    std::lock_guard lock(m_mutex);
    return stored();
}

QStringList ModelReservations::stored() const
{
    return m_preferences.string(kReservedKey).value_or(QString()).split(u' ', Qt::SkipEmptyParts);
}

void ModelReservations::reserve(const QString &locale)
{
    std::lock_guard lock(m_mutex);
    QStringList reserved = stored();
    if (!reserved.contains(locale))
        store(reserved << locale);
}

void ModelReservations::release(const QString &locale)
{
    std::lock_guard lock(m_mutex);
    QStringList reserved = stored();
    if (reserved.removeAll(locale) > 0)
        store(reserved);
}

void ModelReservations::store(const QStringList &locales)
{
    m_preferences.setString(kReservedKey, locales.join(u' '));
}

} // namespace stashwick
