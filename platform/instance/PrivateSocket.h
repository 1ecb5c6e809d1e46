// The running copy's socket as the system sees it: a Unix-domain stream socket in a folder
// that only the user can enter. Both ends reach it through the folder as opened and checked
// ("/proc/self/fd/N/name"), so that a path swapped between the check and the use leads nowhere
// else: a folder someone else made could hold their socket, which would be handed the request.
#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace stashwick {

// Makes the folder (and its parents) when missing and closes it to others when it is the
// user's; the folder as opened, or none when it is not then the user's alone.
FileDescriptor makePrivateFolder(const QString &folder);

// Listens at `name` in the opened folder; none when it cannot. Taking a connection never waits.
FileDescriptor listenIn(const FileDescriptor &folder, const QByteArray &name);

// Connects to the socket only when its folder is the user's alone; none when no one answers
// within `timeLimitMs`, which is how long a copy whose backlog is full may take to make room.
// `busy`, when given, tells whether a listener was there but made no room in that time.
FileDescriptor connectPrivately(const QString &socketPath, int timeLimitMs, bool *busy = nullptr);

// Sends every byte within `timeLimitMs`; false when the other end is gone or takes no more.
bool sendWithin(const FileDescriptor &socket, QByteArrayView bytes, int timeLimitMs);

// The line the other end sends, with its line feed, within `timeLimitMs`; none when it sends
// no whole line of at most `maxBytes` in that time, or hangs up first.
std::optional<QByteArray> receiveLine(const FileDescriptor &socket, qsizetype maxBytes, int timeLimitMs);

} // namespace stashwick
