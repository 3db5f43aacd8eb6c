/*
 * Turns three kinds of D-Bus signals into the single sessionWillLock signal: logind's
 * PrepareForSleep on the system bus, Lock from this process's own logind session, and
 * ActiveChanged from the freedesktop or GNOME screen saver on the session bus. The session's
 * object path is not known up front. watchLogind asks for it asynchronously, first for the "auto"
 * session and then by process id, and watchSession subscribes to Lock only once a reply names the
 * path. A bus that is not connected is skipped, which leaves the watcher with fewer sources or
 * none.
 */
#include "session_lock_watcher.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

#include <unistd.h>

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

SessionLockWatcher::SessionLockWatcher(QObject* parent)
    : SessionLockWatcher(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), parent)
{
}

SessionLockWatcher::SessionLockWatcher(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                                       QObject* parent)
    : QObject(parent)
    , m_systemBus(systemBus)
{
    if (m_systemBus.isConnected())
        watchLogind();
    // QDBusConnection::connect is not a const member, so the const reference parameter is copied
    // before subscribing.
    auto session = sessionBus;
    if (session.isConnected()) {
        // Both screen saver interfaces feed the same slot: whichever one the desktop provides
        // delivers, and an absent service never sends anything.
        session.connect(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                        SLOT(onScreenSaverActive(bool)));
        session.connect(QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
                        QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("ActiveChanged"), this,
                        SLOT(onScreenSaverActive(bool)));
    }
}

void SessionLockWatcher::watchLogind()
{
    m_systemBus.connect(kLogin1, kManagerPath, kManager, QStringLiteral("PrepareForSleep"), this,
                        SLOT(onPrepareForSleep(bool)));
    // logind sends Lock from the session's own object path, never from the ".../session/auto"
    // alias: the real path is asked for, by the session of this process and, outside a session,
    // by its process id.
    const auto bySession = QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager, QStringLiteral("GetSession"))
        << QStringLiteral("auto");
    const auto byPid
        = QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManager, QStringLiteral("GetSessionByPID"))
        << quint32(::getpid());
    // The fallback lambda copies byPid because it runs after this function has returned. It passes
    // no further fallback, so a second failure ends in the log line.
    askForSession(bySession, [this, byPid] { askForSession(byPid, {}); });
}

void SessionLockWatcher::askForSession(const QDBusMessage& call, std::function<void()> otherwise)
{
    // The watcher is parented to this object, and each finished call deletes its watcher through
    // deleteLater, so none pile up.
    auto* pending = new QDBusPendingCallWatcher(m_systemBus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, otherwise](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (!reply.isError())
            watchSession(reply.value().path());
        else if (otherwise)
            otherwise();
        else
            qInfo().noquote() << QStringLiteral("[SessionLock] No logind session:") << reply.error().message();
    });
}

void SessionLockWatcher::watchSession(const QString& path)
{
    m_systemBus.connect(kLogin1, path, QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), this,
                        SLOT(onSessionLock()));
    // Stored only after the subscription, so a non-empty sessionPath means Lock is being listened
    // to.
    m_sessionPath = path;
}

void SessionLockWatcher::onPrepareForSleep(bool start)
{
    // logind sends PrepareForSleep(true) before suspending and PrepareForSleep(false) after
    // resuming; only the first means the session is about to go away.
    if (start)
        emit sessionWillLock();
}

void SessionLockWatcher::onScreenSaverActive(bool active)
{
    if (active)
        emit sessionWillLock();
}

void SessionLockWatcher::onSessionLock() { emit sessionWillLock(); }
