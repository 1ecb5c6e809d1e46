// The one running copy of the application per data folder, and the short requests other
// programs send it over a local socket in a private folder of the user's runtime folder:
// come forward, or take the links just put into the share inbox. A request is one short word
// and a line feed; "activate" may carry, after one space, the activation token a launcher
// gave the second start, which the running copy needs to be let to the front on some
// desktops. Anything longer, slower or unknown is dropped. The copy answers a request it took
// with "ok" and a line feed, from the thread that runs its windows: a copy that does not
// answer is busy or hung, whatever the socket's backlog still takes in.
#pragma once

#include "platform/EventLoopScheduler.h"
#include "platform/FileSystem.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

class QFileSystemWatcher;

namespace stashwick {

class RequestListener;

class InstanceChannel : public QObject {
    Q_OBJECT

public:
    enum class Request { Activate, TakeSharedLinks };
    Q_ENUM(Request)

    // How long one request may take to arrive, and to be handed over.
    static constexpr int kRequestTimeLimitMs = 2000;
    // How long a sender waits for the copy's answer once its request is handed over.
    static constexpr int kAnswerTimeLimitMs = 4000;
    // How long a start or sender waits for its turn: as long as a request may take to be handed
    // over. A start keeps the turn a moment, until it listens; one that keeps it longer is
    // stopped or hangs, and would hold up every start and sender after it for ever.
    static constexpr std::chrono::milliseconds kTurnTimeLimit{kRequestTimeLimitMs};
    // Launchers' tokens are a few dozen characters; a longer one is not passed on.
    static constexpr qsizetype kMaxActivationTokenBytes = 256;
    static constexpr qsizetype kMaxRequestBytes = sizeof("activate ") - 1 + kMaxActivationTokenBytes + 1;

    struct Message {
        Request request;
        QString activationToken; // empty when none

        friend bool operator==(const Message &, const Message &) = default;
    };

    // The socket's path: "stashwick.socket" in `folder`, by default the instance folder of
    // the application's data folder in the user's runtime folder. Always absolute, so that
    // the program and the share command meet from any working folder. Empty where there is no
    // runtime folder only the user can use ($XDG_RUNTIME_DIR, else Qt's stand-in in the
    // temporary folder): any other place that others can write to could hold a folder that
    // someone else made first, and with it their socket.
    static QString socketPath();
    static QString socketPath(const QString &folder);
    // The folder of the copy that serves `dataFolder`, named after it: programs with other
    // data folders (two homes of one user, or one user's sandbox) never meet, even where
    // the runtime folder is shared for want of $XDG_RUNTIME_DIR.
    static QString instanceFolder(const QString &runtimeFolder, const QString &dataFolder);

    // `dataFolder` holds the lock that makes one process the running copy; the socket is
    // only how others reach it.
    InstanceChannel(QString socketPath, QString dataFolder, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Becomes the running copy: true when this process now is it; false when another copy
    // is. The running copy holds a lock in the data folder for as long as it runs, so that
    // a second start never runs beside it, whatever the runtime folder allows; it makes the
    // lock file again when someone removes it, and meanwhile it is still found by its
    // socket, which is never taken from a copy that answers. It listens on the socket when
    // its folder can be kept the user's alone (0700), and says on its error output when it
    // cannot; a socket left behind by a copy that was killed is removed. Two starts at once
    // take turns through a second lock, so that the one that loses finds the winner listening;
    // a turn that does not come within `turnTimeLimit` is another start's that was stopped or
    // hangs on its way, and this one loses to it.
    bool claim(std::chrono::milliseconds turnTimeLimit = kTurnTimeLimit);

    // Hands a request to the running copy; false when none takes it and answers in time, or
    // when the socket's folder is not the user's alone (0700). A token goes only with
    // Activate, and only when it is acceptable; otherwise the request goes without.
    static bool send(const QString &socketPath, Request request, const QString &activationToken = {});

    enum class Delivery {
        Delivered,
        NoCopyRuns,
        // A copy runs on the data folder but cannot be reached at the socket: it was started
        // with another runtime folder, or could not listen.
        Unreachable,
        // A copy runs on the data folder and listens at the socket, but gave no answer in time:
        // it is busy, or hung (stopped, say). Or a copy keeps the starts' turn past
        // `turnTimeLimit`: it is stopped or hangs in its own start.
        NoAnswer,
        // A copy runs on the data folder and noted that it listens at the socket, but no one
        // listens there: someone removed its socket (or its folder), and it can be reached
        // only once it starts again.
        SocketGone,
    };
    // Sends as send() does and, when no copy answers, tells whether one runs on `dataFolder`,
    // and whether it listens where this process looks.
    static Delivery deliver(const QString &socketPath, const QString &dataFolder, Request request,
                            const QString &activationToken = {},
                            std::chrono::milliseconds turnTimeLimit = kTurnTimeLimit);

    // The token the launcher gave this process ($XDG_ACTIVATION_TOKEN, else
    // $DESKTOP_STARTUP_ID); empty when none, or when it is not acceptable.
    static QString launcherActivationToken();
    // At most kMaxActivationTokenBytes of printable ASCII without spaces: what launchers
    // make, and nothing that could split or stretch a request.
    static bool isAcceptableActivationToken(const QString &token);

    static QByteArray encode(const Message &message);
    static std::optional<Message> decode(const QByteArray &line);

signals:
    void requested(stashwick::InstanceChannel::Request request, const QString &activationToken);

private:
    void take(const QByteArray &line);

    void listen();
    // Writes into the running lock file where this copy listens (nothing when it does not),
    // for a start or share command that cannot reach it to tell why.
    void sayWhereItListens();
    // Someone may remove the lock file while this copy holds it: a start would then find a new
    // one that no one holds. The copy makes it again, and holds that.
    void keepRunningLock();
    void relockIfRemoved();

    const QString m_socketPath;
    const QString m_dataFolder;
    FileDescriptor m_running;
    EventLoopScheduler m_scheduler;
    // Goes before the running lock: the socket is removed while no other copy can claim its place.
    std::unique_ptr<RequestListener> m_listener;
    QFileSystemWatcher *m_dataFolderWatch = nullptr;
};

} // namespace stashwick
