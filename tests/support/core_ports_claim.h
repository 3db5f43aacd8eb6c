#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>

// The proxy core's fixed ports (SOCKS5 127.0.0.1:1080, HTTP :1081) for one run at a time on the
// whole machine. Every run that connects on them takes the same file lock first and holds it while
// it does: the end-to-end tests of every checkout, and the desktop benches (bench/desktop/session.sh
// takes it under the same name). What takes them without the lock (the demo, an application the
// user runs) is found by looking at the ports once the lock is had.
class CorePortsClaim {
public:
    // The lock's name on this machine.
    static constexpr char lockPath[] = "/tmp/velmorand-ports.lock";

    struct Limits {
        // How long another run may hold the lock before this one gives up.
        std::chrono::milliseconds lockWait;
        // How long the ports may stay taken once the lock is had: the core of the run before may
        // still be letting them go.
        std::chrono::milliseconds portsWait;
    };
    static constexpr Limits defaultLimits{std::chrono::minutes(2), std::chrono::seconds(5)};

    // The core's ports under the machine's lock; tests of the claim itself name their own.
    explicit CorePortsClaim(QString lock = QString::fromLatin1(lockPath), QList<quint16> ports = corePorts(),
                            Limits limits = defaultLimits);
    ~CorePortsClaim();
    CorePortsClaim(const CorePortsClaim&) = delete;
    CorePortsClaim& operator=(const CorePortsClaim&) = delete;

    // Waits for the lock, then for the ports to be free, within the limits. True once both are
    // had: the lock stays held until the claim dies. False with *why saying what was not had.
    bool take(QString* why);

    // Whether a test that cannot take the ports fails rather than skips: set
    // VELMORAND_REQUIRE_CORE_PORTS=1 where a passed run must mean that the tunnel was tested
    // (scripts/run-tests.sh, which CI runs).
    static bool required();

    static QList<quint16> corePorts();

private:
    bool takeLock(QString* why);

    QString m_lock;
    QList<quint16> m_ports;
    Limits m_limits;
    int m_fd = -1;
};

// Whether nothing holds the core's ports (SOCKS5 1080, HTTP 1081) now; the reason when something does.
bool coreProxyPortsFree(QString* why);

// Takes the core's ports into `claim` for the rest of the test, or ends the test when it cannot:
// skipped, so that ctest reports it as not run, or failed where the ports are required.
#define TAKE_CORE_PORTS_OR_END_TEST(claim)                                                                             \
    do {                                                                                                               \
        QString whyNot_;                                                                                               \
        if (!(claim).take(&whyNot_)) {                                                                                 \
            const auto text_ = "The core's ports 1080 and 1081 must be free for this test: " + whyNot_.toStdString();  \
            if (CorePortsClaim::required())                                                                            \
                FAIL() << text_;                                                                                       \
            GTEST_SKIP() << text_;                                                                                     \
        }                                                                                                              \
    } while (false)
