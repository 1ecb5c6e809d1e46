// The JSON data blocks that pages keep for their scripts (<script type="application/json">).
// A page may hold megabytes of them, nested a thousand levels deep, and a resolver wants one
// small record: the blocks are searched without building Qt's document of them, and only the
// record found is.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>
#include <optional>

namespace stashwick::ScriptData {

// The object at `path` ("a.0.b": a piece of digits indexes an array, any other piece names a
// member) below the first value that has one. The blocks are searched in page order, each
// depth first, elements and members in the order written; with `marker`, only values inside
// an array whose first element is the text `marker` (that array included) count. Each block
// is walked once, however deep marked arrays nest in each other. A block that is no JSON
// document, nests deeper than 1024 levels or holds an integer beyond 64 bits is skipped.
std::optional<QJsonObject> firstObjectAt(const QString &html, QStringView path, QStringView marker = {});

} // namespace stashwick::ScriptData
