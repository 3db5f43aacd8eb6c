/*
 * Claims the proxy core's loopback ports for one run by taking an exclusive flock on a shared lock
 * file, then waiting for every listed port to be free. take runs takeLock first, and the
 * descriptor it keeps in m_fd holds the lock until the destructor closes it. Both waits poll every
 * 100 ms against their own deadline from the limits, and each failure leaves its reason in *why.
 */
#include "core_ports_claim.h"

#include "connection/xray_manager.h"
#include "support/loopback_ports.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <utility>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 100;

QString seconds(std::chrono::milliseconds span) { return QString::number(span.count() / 1000.0, 'g', 3); }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

bool allFree(const QList<quint16>& ports, QString* why)
{
    // all_of stops at the first taken port, so *why names only that port.
    return std::all_of(ports.cbegin(), ports.cend(), [why](quint16 port) { return loopbackPortFree(port, why); });
}

} // namespace

CorePortsClaim::CorePortsClaim(QString lock, QList<quint16> ports, Limits limits)
    : m_lock(std::move(lock))
    , m_ports(std::move(ports))
    , m_limits(limits)
{
}

CorePortsClaim::~CorePortsClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CorePortsClaim::required() { return qEnvironmentVariable("VELMORAND_REQUIRE_CORE_PORTS") == QLatin1String("1"); }

QList<quint16> CorePortsClaim::corePorts() { return {XrayManager::proxyPort, XrayManager::httpPort}; }

bool CorePortsClaim::takeLock(QString* why)
{
    const auto path = QFile::encodeName(m_lock);
    // Read access is all a file lock needs, so a lock file that another user made opens too. Not
    // inherited: a core the test starts must not keep the lock after the test.
    m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Only a missing file is created; any other open failure is reported just below.
    if (m_fd < 0 && errno == ENOENT)
        m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        *why = QStringLiteral("cannot open the ports' lock %1: %2").arg(m_lock, systemError());
        return false;
    }
    const QDeadlineTimer deadline(m_limits.lockWait);
    // Non-blocking, so the deadline is checked between tries: a lockWait of 2 s gives about 20
    // tries.
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *why = QStringLiteral("cannot lock %1: %2").arg(m_lock, systemError());
            return false;
        }
        if (deadline.hasExpired()) {
            *why = QStringLiteral("another run held the ports' lock %1 for over %2 s (an end-to-end test of another "
                                  "checkout, or a bench)")
                       .arg(m_lock, seconds(m_limits.lockWait));
            return false;
        }
        QThread::msleep(kPollMs);
    }
    return true;
}

bool CorePortsClaim::take(QString* why)
{
    if (!takeLock(why))
        return false;
    const QDeadlineTimer deadline(m_limits.portsWait);
    while (!allFree(m_ports, why)) {
        if (deadline.hasExpired()) {
            *why += QStringLiteral(" for over %1 s (a connected application, the demo, or a run without the lock %2)")
                        .arg(seconds(m_limits.portsWait), m_lock);
            return false;
        }
        QThread::msleep(kPollMs);
    }
    return true;
}

bool coreProxyPortsFree(QString* why) { return allFree(CorePortsClaim::corePorts(), why); }
