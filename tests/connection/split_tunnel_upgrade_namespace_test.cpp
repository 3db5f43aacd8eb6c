// A listed program through its upgrades, for real: the administrator scripts run as root through
// the pfctl stand-in in the client namespace of kill_switch_network.h. The program lives in a
// folder of its version, reached through a "current" link, and is upgraded as a package manager
// does it: the new version's folder made, the link moved onto it in one step, the old folder
// removed. Listed by the link, as the picker stores it, it gets out through every upgrade, while
// connected and while not; listed by the file of one version, as earlier versions stored it, it is
// left out, and not counted, once that version is gone.
#include "kill_switch_network.h"
#include "platform/exempted_program.h"
#include "real_engine.h"
#include "support/private_network.h"
#include "support/qt_printers.h"
#include "support/stand_in_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

namespace {

using namespace KillSwitchNetwork;

// A program in a folder of its own version, "NAME/app-VERSION/bin/NAME" (a copy of bash, a program
// of its own that the exemption tells apart from every other by its file), and the link
// "NAME/current" that leads to the version installed.
class VersionedProgram {
public:
    explicit VersionedProgram(QString folder)
        : m_folder(std::move(folder))
    {
    }

    // The path through the link, which stays across upgrades.
    QString throughTheLink() const { return m_folder + QStringLiteral("/current/bin/tool"); }
    // The file of one version.
    QString fileOf(const QString& version) const { return versionFolder(version) + QStringLiteral("/bin/tool"); }

    // Installs the version, moves the link onto it in one step and removes the version before, as
    // a package manager upgrades. False where a step failed.
    bool upgradeTo(const QString& version)
    {
        return installed(version) && pointAt(QStringLiteral("app-") + version) && removed(m_version)
            && (m_version = version, true);
    }
    // Moves the link onto another folder beside the versions, which holds "bin/tool": a new link
    // renamed over the old one.
    bool pointAt(const QString& target) const
    {
        const auto next = QFile::encodeName(m_folder + QStringLiteral("/current.next"));
        const auto link = QFile::encodeName(m_folder + QStringLiteral("/current"));
        return ::symlink(QFile::encodeName(target).constData(), next.constData()) == 0
            && ::rename(next.constData(), link.constData()) == 0;
    }
    // A folder beside the versions whose "bin/tool" is a link to `program`.
    bool linkedFolder(const QString& name, const QString& program) const
    {
        return QDir().mkpath(m_folder + QLatin1Char('/') + name + QStringLiteral("/bin"))
            && QFile::link(program, m_folder + QLatin1Char('/') + name + QStringLiteral("/bin/tool"));
    }

private:
    QString versionFolder(const QString& version) const { return m_folder + QStringLiteral("/app-") + version; }

    bool installed(const QString& version) const
    {
        const auto file = fileOf(version);
        if (!QDir().mkpath(QFileInfo(file).path()) || !QFile::copy(QStringLiteral("/bin/bash"), file))
            return false;
        // Reachable and runnable by everyone, as an installed program is.
        for (auto at = file; at.startsWith(m_folder); at = QFileInfo(at).path())
            QFile::setPermissions(at, QFile::permissions(at) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        return true;
    }
    bool removed(const QString& version) const
    {
        return version.isEmpty() || QDir(versionFolder(version)).removeRecursively();
    }

    const QString m_folder;
    QString m_version;
};

// One run of the listed program through its path, as a bash that, once told to go, opens a TCP
// connection to the other host and prints the greeting it gets.
class Run {
public:
    explicit Run(const QString& program)
    {
        m_process.start(program, {QStringLiteral("-c"),
                                  QStringLiteral("read -r _; exec 3<>/dev/tcp/%1/%2 && head -n 1 <&3")
                                      .arg(otherHost)
                                      .arg(tcpPort)});
        m_process.waitForStarted();
    }
    ~Run()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Whether it is kept where the table lets it out.
    bool exempted() const
    {
        QFile groups(QStringLiteral("/proc/%1/cgroup").arg(m_process.processId()));
        return groups.open(QIODevice::ReadOnly) && groups.readAll().contains("velmorand-split-");
    }
    // Tells it to go; whether the greeting comes. Answers come at once here: a wait is a block.
    bool getsOut()
    {
        m_process.write("go\n");
        QByteArray said;
        while (!said.contains('\n') && m_process.waitForReadyRead(2000))
            said += m_process.readAllStandardOutput();
        return said.startsWith("hello");
    }

private:
    QProcess m_process;
};

constexpr int kTries = 4;

// How many of so many runs of the program got out, each once it was let out.
int runsThatGetOut(const QString& program)
{
    int gotOut = 0;
    for (int i = 0; i < kTries; ++i) {
        Run run(program);
        if (waitFor([&] { return run.exempted(); }) && run.getsOut())
            ++gotOut;
    }
    return gotOut;
}

void runClientThroughUpgrades()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(mountControlGroups());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    VersionedProgram tool(folder.filePath(QStringLiteral("Upgraded Tool")));
    ASSERT_TRUE(tool.upgradeTo(QStringLiteral("1.0")));
    const auto listed = tool.throughTheLink();
    const auto storedByAnEarlierVersion = tool.fileOf(QStringLiteral("1.0"));

    ManagerAtTheNode atTheNode;
    auto& manager = atTheNode.manager;
    const auto reconnect = [&] {
        QCoro::waitFor(manager.disableKillSwitch());
        QCoro::waitFor(manager.enableKillSwitch());
    };
    QCoro::waitFor(manager.addSplitTunnelApp(listed));
    QCoro::waitFor(manager.addSplitTunnelApp(storedByAnEarlierVersion));
    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled());
    ASSERT_EQ(logMessages(manager).last(), QStringLiteral("分应用代理: 2 个应用已绕过 VPN"));

    const QString missingLine = QStringLiteral("分应用代理: 未放行 ") + storedByAnEarlierVersion + QStringLiteral(" (")
        + ExemptedProgram::reasonText(ExemptedProgram::Refusal::missing) + QLatin1Char(')');
    struct Phase {
        const char* what;
        std::function<void()> change;
        // What the engine counts as let out after the change, as the log says it.
        const char* counted;
    };
    const Phase phases[] = {
        {"before any upgrade", [] {}, "分应用代理: 2 个应用已绕过 VPN"},
        {"upgraded while connected", [&] { ASSERT_TRUE(tool.upgradeTo(QStringLiteral("2.0"))); },
         "分应用代理: 2 个应用已绕过 VPN"},
        {"after a disconnect and a connect", reconnect, "分应用代理: 1 个应用已绕过 VPN"},
        {"upgraded while disconnected",
         [&] {
             QCoro::waitFor(manager.disableKillSwitch());
             ASSERT_TRUE(tool.upgradeTo(QStringLiteral("3.0")));
             QCoro::waitFor(manager.enableKillSwitch());
         },
         "分应用代理: 1 个应用已绕过 VPN"},
    };
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.what);
        phase.change();
        ASSERT_TRUE(manager.killSwitchEnabled());
        EXPECT_EQ(logMessages(manager).last(), QString::fromUtf8(phase.counted)) << logMessages(manager).join(QLatin1Char('\n')).toStdString();
        const int gotOut = runsThatGetOut(listed);
        std::printf("measured %s: %d of %d got out\n", phase.what, gotOut, kTries);
        EXPECT_EQ(gotOut, kTries) << "the program listed by its link";
        EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block holds";
    }
    EXPECT_TRUE(logMessages(manager).contains(missingLine)) << "the file of a removed version is left out, and says why";
    EXPECT_EQ(manager.splitTunnelLetOut(), QStringList{listed});
    EXPECT_EQ(manager.splitTunnelApps(), (QStringList{listed, storedByAnEarlierVersion})) << "listed as stored";

    // The link moved onto a shell while the rules count: followed, it would let out every shell.
    ASSERT_TRUE(tool.linkedFolder(QStringLiteral("shell"), QStringLiteral("/bin/bash")));
    ASSERT_TRUE(tool.pointAt(QStringLiteral("shell")));
    {
        Run shell(listed);
        EXPECT_FALSE(shell.getsOut()) << "a shell through the listed link";
        EXPECT_FALSE(shell.exempted());
    }
    // Back on a version of its own, it is let out no more until the rules load again: its turn
    // to be followed ended with the refusal.
    ASSERT_TRUE(tool.pointAt(QStringLiteral("app-3.0")));
    reconnect();
    EXPECT_EQ(runsThatGetOut(listed), kTries) << "let out again by the next load";

    QCoro::waitFor(manager.disableKillSwitch());
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
}

TEST(SplitTunnelUpgradesInANamespace, AProgramListedByItsLinkGetsOutThroughEveryUpgrade)
{
    runInPrivateNetwork(runClientThroughUpgrades);
}

} // namespace
