// Text on a clipboard comes under many type names: the MIME types of Wayland programs, with or
// without a character set, and the target names of X11 programs, which some Wayland programs
// offer as they are (UTF8_STRING, STRING, TEXT). An X11 program's text reaches Wayland
// programs through XWayland as "text/plain;charset=utf-8" alone, and a program that looks for
// "text/plain" only never sees it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class QMimeData;

namespace stashwick::clipboard_text {

// Of the types offered, the one the text is best read from (a declared UTF-8 first, Latin-1
// last); none when no type holds plain text.
std::optional<QString> bestType(const QStringList &types);
// The bytes offered under `type` (one bestType() chose) as text.
QString decode(const QString &type, const QByteArray &bytes);
// The content's text under its best type; none when no type holds plain text.
std::optional<QString> textOf(const QMimeData *content);

} // namespace stashwick::clipboard_text
