// The claim on the core's ports waits for the machine's lock and for the ports, holds the lock
// while it lives, and says what it could not have.
#include "support/core_ports_claim.h"
#include "support/loopback_ports.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr CorePortsClaim::Limits kLimits{2s, 2s};
// How long the other run keeps what it holds, where it lets go: well within the limits, and past the
// claim's first look at a port (which waits half a second for an answer).
constexpr auto kOtherRunLetsGoAfter = 700ms;

// What another run holds: the lock, or a port it listens on. Let go when the object dies, or by
// letGoSoon().
class OtherRun {
public:
    static OtherRun holdingLock(const QString& lock)
    {
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ::flock(fd, LOCK_EX);
        return OtherRun([fd] { ::close(fd); });
    }
    static OtherRun listening(quint16* port)
    {
        auto listener = std::make_shared<SilentPort>();
        *port = listener->port();
        return OtherRun([listener]() mutable { listener.reset(); });
    }
    static OtherRun none() { return OtherRun({}); }

    OtherRun(OtherRun&&) = default;
    ~OtherRun()
    {
        if (m_letGoLater.joinable())
            m_letGoLater.join();
        else if (m_letGo)
            m_letGo();
    }

    // The other run ends a moment after, while the claim waits.
    void letGoSoon()
    {
        m_letGoLater = std::thread([letGo = std::exchange(m_letGo, {})] {
            std::this_thread::sleep_for(kOtherRunLetsGoAfter);
            letGo();
        });
    }

private:
    explicit OtherRun(std::function<void()> letGo)
        : m_letGo(std::move(letGo))
    {
    }
    std::function<void()> m_letGo;
    std::thread m_letGoLater;
};

// Whether anyone holds the lock: tried through a description of the file's own.
bool lockHeld(const QString& lock)
{
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

TEST(CorePortsClaim, WaitsForTheLockAndThePortsAndSaysWhatItCouldNotHave)
{
    enum class Holder { nobody, lockForGood, lockAMoment, portForGood, portAMoment };
    struct Case {
        const char* name;
        Holder holder;
        bool taken;
        // What the reason names: "%lock" stands for the lock, "%port" for the port.
        std::vector<const char*> reasonNames;
    };
    const Case cases[] = {
        {"nothing held", Holder::nobody, true, {}},
        {"the lock held by a run that ends meanwhile", Holder::lockAMoment, true, {}},
        {"the lock held for good", Holder::lockForGood, false, {"another run held the ports' lock %lock for over 2 s"}},
        {"a port held by a program that ends meanwhile", Holder::portAMoment, true, {}},
        {"a port held for good", Holder::portForGood, false, {"127.0.0.1:%port ", "for over 2 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ports claim XXXXXX"));
        const QString lock = dir.filePath(QStringLiteral("ports.lock"));
        quint16 port = closedLoopbackPort();
        auto other = [&] {
            switch (c.holder) {
            case Holder::lockForGood:
            case Holder::lockAMoment:
                return OtherRun::holdingLock(lock);
            case Holder::portForGood:
            case Holder::portAMoment:
                return OtherRun::listening(&port);
            case Holder::nobody:
                break;
            }
            return OtherRun::none();
        }();
        if (c.holder == Holder::lockAMoment || c.holder == Holder::portAMoment)
            other.letGoSoon();

        QString why;
        {
            CorePortsClaim claim(lock, {port}, kLimits);
            EXPECT_EQ(claim.take(&why), c.taken) << why.toStdString();
            if (c.taken) {
                EXPECT_TRUE(lockHeld(lock)) << "the claim does not hold the lock while it lives";
            }
            for (const auto* fragment : c.reasonNames) {
                auto named = QString::fromUtf8(fragment);
                named.replace(QStringLiteral("%lock"), lock).replace(QStringLiteral("%port"), QString::number(port));
                EXPECT_TRUE(why.contains(named)) << why.toStdString() << " does not name " << named.toStdString();
            }
        }
        if (c.taken) {
            EXPECT_FALSE(lockHeld(lock)) << "the lock outlived the claim";
        }
    }
}

TEST(CorePortsClaim, OnlyRunsThatRequireThePortsFailWhereOthersSkip)
{
    const struct {
        const char* value;
        bool required;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        ScopedEnv env("VELMORAND_REQUIRE_CORE_PORTS");
        if (c.value)
            qputenv("VELMORAND_REQUIRE_CORE_PORTS", c.value);
        else
            qunsetenv("VELMORAND_REQUIRE_CORE_PORTS");
        EXPECT_EQ(CorePortsClaim::required(), c.required);
    }
}
