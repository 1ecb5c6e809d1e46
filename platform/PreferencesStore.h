// The application's preferences: typed values under dotted keys, kept in one JSON file that
// is rewritten atomically after every change, off the changing thread (a change made on the
// GUI thread never waits for the disk). Each value keeps its type, so a stored Boolean is
// never mistaken for a number or a text.
#pragma once

#include "platform/BackgroundFileWriter.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <variant>

namespace stashwick {

class PreferencesStore : public QObject {
    Q_OBJECT

public:
    using Value = std::variant<bool, std::int64_t, double, QString, QByteArray>;

    // Reads the file at `filePath`. A missing, unreadable or undecodable file gives an empty
    // store; the file is written only when a value changes.
    explicit PreferencesStore(QString filePath, QObject *parent = nullptr);

    // "preferences.json" in the application's data folder.
    static QString standardFilePath();

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    std::optional<Value> value(const QString &key) const;

    // Each getter gives the value only when it is stored with that type; number() also
    // gives a stored integer.
    std::optional<bool> boolean(const QString &key) const;
    std::optional<std::int64_t> integer(const QString &key) const;
    std::optional<double> number(const QString &key) const;
    std::optional<QString> string(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;

    // Setting a value replaces the key's value of any type and rewrites the file. A failed
    // write keeps the value in memory (preferences never fail their caller); the next change
    // writes them all again. A number that is not finite is refused with
    // std::invalid_argument: the file could not hold it.
    void setBoolean(const QString &key, bool value);
    void setInteger(const QString &key, std::int64_t value);
    void setNumber(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setData(const QString &key, const QByteArray &value);
    void remove(const QString &key);

    // Waits until the file holds every change made so far.
    void flush();

signals:
    // A key's value was set to a different value or removed; emitted on the changing thread.
    void changed(const QString &key);

private:
    void set(const QString &key, Value value);
    template <typename T> std::optional<T> typed(const QString &key) const;
    QByteArray document() const;

    const QString m_filePath;
    mutable std::mutex m_mutex;
    QHash<QString, Value> m_values;
    // Last, so that it writes what is pending while the rest is still there.
    BackgroundFileWriter m_writer;
};

} // namespace stashwick
