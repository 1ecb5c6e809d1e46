#include "platform/PreferencesStore.h"

#include "platform/AppFolders.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <stdexcept>

namespace stashwick {

namespace {

// The file: {"format": 1, "values": {"<key>": {"<type>": <value>}}}. Integers are written as
// decimal text so that every 64-bit value survives the JSON number's double precision; data
// is base64 text.
constexpr int kFormat = 1;
// Far more than any user's preferences; a larger file was never ours to read.
constexpr qint64 kMaxFileBytes = qint64(4) << 20;
const QString kBoolean = QStringLiteral("bool");
const QString kInteger = QStringLiteral("integer");
const QString kNumber = QStringLiteral("number");
const QString kString = QStringLiteral("string");
const QString kData = QStringLiteral("data");

QJsonObject encoded(const PreferencesStore::Value &value)
{
    struct Encoder {
        QJsonObject operator()(bool v) const { return {{kBoolean, v}}; }
        QJsonObject operator()(std::int64_t v) const { return {{kInteger, QString::number(v)}}; }
        QJsonObject operator()(double v) const { return {{kNumber, v}}; }
        QJsonObject operator()(const QString &v) const { return {{kString, v}}; }
        QJsonObject operator()(const QByteArray &v) const { return {{kData, QString::fromLatin1(v.toBase64())}}; }
    };
    return std::visit(Encoder{}, value);
}

std::optional<PreferencesStore::Value> decoded(const QJsonValue &entry)
{
    const QJsonObject object = entry.toObject();
    if (object.size() != 1)
        return std::nullopt;
    const QString type = object.begin().key();
    const QJsonValue value = object.begin().value();
    if (type == kBoolean && value.isBool())
        return value.toBool();
    if (type == kNumber && value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    if (type == kString)
        return text;
    if (type == kInteger) {
        bool ok = false;
        const qlonglong number = text.toLongLong(&ok);
        return ok ? std::optional<PreferencesStore::Value>(std::int64_t(number)) : std::nullopt;
    }
    if (type == kData) {
        auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        return bytes ? std::optional<PreferencesStore::Value>(*bytes) : std::nullopt;
    }
    return std::nullopt;
}

// Entries that cannot be decoded are dropped one by one; a file that is not our document
// gives no values at all, and so does one that cannot be read: the window must come up
// whatever lies at the path.
QHash<QString, PreferencesStore::Value> readValues(const QString &path)
{
    QHash<QString, PreferencesStore::Value> values;
    QByteArray bytes;
    try {
        bytes = readFileCapped(path, kMaxFileBytes);
    } catch (const std::exception &) {
        return values;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toInt() != kFormat)
        return values;
    const QJsonObject stored = root.value(QStringLiteral("values")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (auto value = decoded(it.value()))
            values.insert(it.key(), *value);
    }
    return values;
}

// QSaveFile writes a temporary file beside the target, flushes it to disk and renames it over
// the target on commit; on any failure the old file stays, and the next change writes every
// value again.
void writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(contents);
    file.commit();
}

} // namespace

PreferencesStore::PreferencesStore(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath)), m_values(readValues(m_filePath)),
      m_writer([path = m_filePath](const QByteArray &contents) { writeFile(path, contents); })
{
}

QString PreferencesStore::standardFilePath()
{
    return QDir(appFolder()).filePath(QStringLiteral("preferences.json"));
}

bool PreferencesStore::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

std::optional<PreferencesStore::Value> PreferencesStore::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_values.constFind(key);
    return it == m_values.cend() ? std::nullopt : std::optional<Value>(*it);
}

template <typename T> std::optional<T> PreferencesStore::typed(const QString &key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (const T *typedValue = std::get_if<T>(&*stored))
        return *typedValue;
    return std::nullopt;
}

std::optional<bool> PreferencesStore::boolean(const QString &key) const
{
    return typed<bool>(key);
}

std::optional<std::int64_t> PreferencesStore::integer(const QString &key) const
{
    return typed<std::int64_t>(key);
}

std::optional<double> PreferencesStore::number(const QString &key) const
{
    if (const auto whole = integer(key))
        return double(*whole);
    return typed<double>(key);
}

std::optional<QString> PreferencesStore::string(const QString &key) const
{
    return typed<QString>(key);
}

std::optional<QByteArray> PreferencesStore::data(const QString &key) const
{
    return typed<QByteArray>(key);
}

void PreferencesStore::setBoolean(const QString &key, bool value)
{
    set(key, value);
}

void PreferencesStore::setInteger(const QString &key, std::int64_t value)
{
    set(key, value);
}

void PreferencesStore::setNumber(const QString &key, double value)
{
    if (!std::isfinite(value))
        throw std::invalid_argument("a preference cannot hold a number that is not finite");
    set(key, value);
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    set(key, value);
}

void PreferencesStore::setData(const QString &key, const QByteArray &value)
{
    set(key, value);
}

void PreferencesStore::set(const QString &key, Value value)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_values.constFind(key);
        if (it != m_values.cend() && *it == value)
            return;
        m_values.insert(key, std::move(value));
        m_writer.post(document());
    }
    emit changed(key);
}

void PreferencesStore::remove(const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_values.remove(key))
            return;
        m_writer.post(document());
    }
    emit changed(key);
}

void PreferencesStore::flush()
{
    m_writer.flush();
}

// Made with the mutex held, so that the writes follow each other in the order of the changes.
QByteArray PreferencesStore::document() const
{
    QJsonObject values;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        values.insert(it.key(), encoded(it.value()));
    const QJsonObject root{{QStringLiteral("format"), kFormat}, {QStringLiteral("values"), values}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace stashwick
