// Programs let out past the kill switch, for real: the administrator scripts run as root through
// the pfctl stand-in in the client namespace of kill_switch_network.h. The application (this
// process) runs as root, to load them without a prompt, but lets out the programs of an ordinary
// user, as whom the programs run: only the listed program of that user, and what it starts, gets
// out, and nothing of root's.
#include "kill_switch_network.h"
#include "connection/packet_filter_scripts.h"
#include "platform/exempted_program.h"
#include "platform/settings_keys.h"
#include "support/qt_printers.h"
#include "support/stand_in_state.h"
#include "test_program_sockets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace KillSwitchNetwork;

// The user whose programs the application lets out, as whom the programs run unless told.
constexpr quint32 kListedUserId = 65534;
const QString kListedUser = QString::number(kListedUserId);
const QString kRoot = QStringLiteral("0");

// The application's timings, with its rules for the listed user's programs.
VpnTimings forTheListedUser()
{
    VpnTimings timings;
    timings.splitTunnelUser = kListedUserId;
    return timings;
}

// The command line that runs a program as the user alone (its own group, no other groups).
QStringList asUser(const QString& user)
{
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user,
            QStringLiteral("--clear-groups")};
}

const QString kGroupMark = QStringLiteral("velmorand-split-");

// A copy of `original` at `path`, reachable and runnable by everyone: a program of its own, which
// the exemption tells apart from every other by its file.
bool installProgram(const QTemporaryDir& dir, const QString& path, const QString& original = QStringLiteral("/bin/bash"))
{
    if (!QDir().mkpath(QFileInfo(path).path()) || !QFile::copy(original, path))
        return false;
    for (auto at = path; at.startsWith(dir.path()); at = QFileInfo(at).path())
        QFile::setPermissions(at, QFile::permissions(at) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    return true;
}

const QString kControlGroups = QStringLiteral("/sys/fs/cgroup");

// Copies of `original` at the names below the folder; their paths, or none where that failed.
QStringList installPrograms(const QTemporaryDir& folder, const QStringList& names,
                            const QString& original = QStringLiteral("/bin/bash"))
{
    QStringList paths;
    for (const auto& name : names) {
        paths.append(folder.filePath(name));
        if (!installProgram(folder, paths.last(), original)) {
            ADD_FAILURE() << "installing " << paths.last().toStdString();
            return {};
        }
    }
    return paths;
}

// Copies of bash at the names below the folder, with control groups mounted.
QStringList programsWithControlGroups(const QTemporaryDir& folder, const QStringList& names)
{
    return mountControlGroups() ? installPrograms(folder, names) : QStringList();
}

// The stand-ins' state in throwaway places, and copies of bash at the names below a folder of
// their own, with control groups mounted.
struct StandInsAndPrograms {
    explicit StandInsAndPrograms(const QStringList& names)
        : paths(programsWithControlGroups(folder, names))
    {
    }
    bool ready() const { return standIns.ready() && !paths.isEmpty(); }

    StandInState standIns{{QStringLiteral("Ethernet")}};
    QTemporaryDir folder;
    QStringList paths;
};

// The control group of the process (its /proc/PID/cgroup file), as the kernel names it.
QString groupIn(const QString& file)
{
    QFile groups(file);
    if (!groups.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(groups.readAll()).section(QStringLiteral("0::"), 1).trimmed();
}

// Moves the process into the control group directory.
bool moveInto(const QString& directory, qint64 pid)
{
    QFile procs(directory + QStringLiteral("/cgroup.procs"));
    return procs.open(QIODevice::WriteOnly) && procs.write(QByteArray::number(pid)) > 0 && procs.flush();
}

// The processes directly in a control group directory.
QList<qint64> membersOf(const QString& directory)
{
    QFile procs(directory + QStringLiteral("/cgroup.procs"));
    QList<qint64> pids;
    if (procs.open(QIODevice::ReadOnly))
        for (const auto& line : procs.readAll().split('\n'))
            if (!line.isEmpty())
                pids.append(line.toLongLong());
    return pids;
}

// A control group of this test's own, where the programs start: one sent back anywhere else (the
// top of the hierarchy, where the test runs) is seen. It goes with the object, and so do the
// processes still in it, all started by this test.
class OriginGroup {
public:
    OriginGroup()
        : m_path(QStringLiteral("/velmorand-test-origin-%1").arg(::getpid()))
    {
        m_made = QDir().mkdir(directory());
    }
    ~OriginGroup()
    {
        waitFor([this] {
            for (const auto pid : membersOf(directory()))
                ::kill(pid_t(pid), SIGKILL);
            return membersOf(directory()).isEmpty();
        });
        QDir().rmdir(directory());
    }
    OriginGroup(const OriginGroup&) = delete;
    OriginGroup& operator=(const OriginGroup&) = delete;

    bool made() const { return m_made; }
    // As /proc/PID/cgroup names it.
    const QString& path() const { return m_path; }
    QString directory() const { return kControlGroups + m_path; }

private:
    const QString m_path;
    bool m_made = false;
};

// The process that holds the file open, or 0.
qint64 holderOf(const QString& file)
{
    for (const auto& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir descriptors(QStringLiteral("/proc/") + entry + QStringLiteral("/fd"));
        for (const auto& fd : descriptors.entryList(QDir::Files | QDir::System))
            if (QFile::symLinkTarget(descriptors.filePath(fd)) == file)
                return entry.toLongLong();
    }
    return 0;
}

// The state the process is in ("S", "T", "Z"…), empty when it is gone.
QByteArray stateOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const auto text = stat.readAll();
    return text.mid(text.lastIndexOf(')') + 2, 1);
}

bool ended(qint64 pid)
{
    const auto state = stateOf(pid);
    return state.isEmpty() || state == "Z";
}

// The pfctl stand-in's program watcher: the process that holds its lock; 0 for none.
qint64 programWatcher()
{
    return holderOf(qEnvironmentVariable("VELMORAND_PF_STATE_DIR") + QStringLiteral("/watcher.lock"));
}

// Holds a process still for the object's life, as a busy machine may leave it unscheduled.
class HeldStill {
public:
    explicit HeldStill(qint64 pid)
        : m_pid(pid_t(pid))
    {
        m_held = pid > 0 && ::kill(m_pid, SIGSTOP) == 0 && waitFor([pid] { return stateOf(pid) == "T"; });
    }
    ~HeldStill()
    {
        if (m_pid > 0)
            ::kill(m_pid, SIGCONT);
    }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;

    bool held() const { return m_held; }

private:
    const pid_t m_pid;
    bool m_held = false;
};

// Opens a TCP connection to the other host and prints the greeting it gets.
const QString kConnect = QStringLiteral("exec 3<>/dev/tcp/%1/%2 && head -n 1 <&3").arg(otherHost).arg(tcpPort);
// Starts an interpreter of its own (the system's bash) that does the same as soon as it runs, and
// stays. (The interpreter is not the last command, so that the shell forks it rather than becoming
// it.)
const QString kStartAnInterpreterThatConnects = QStringLiteral("/bin/bash -c '%1'; read -r _").arg(kConnect);
// Starts an interpreter that says so, and connects once told to go.
const QString kStartAnInterpreterThatWaits
    = QStringLiteral("/bin/bash -c 'echo started; read -r _; %1'; read -r _").arg(kConnect);

struct Start {
    QString program;
    QStringList arguments;
};

// A bash (a copy: `executable`) that, once told to go, runs the command: by default the
// connection above.
Start bashRun(const QString& executable, const QString& command = kConnect)
{
    return {executable, {QStringLiteral("-c"), QStringLiteral("read -r _; ") + command}};
}

// Another file shown under the listed program's name, in a mount namespace of its own, run as
// the listed program is. Root starts it, to make the namespace.
Start underTheListedName(const QString& listed, const QString& other)
{
    const auto script = QStringLiteral("mount --bind \"$1\" \"$2\" && exec %1 \"$2\" -c 'read -r _; %2'")
                            .arg(asUser(kListedUser).join(QLatin1Char(' ')), kConnect);
    return {QStringLiteral("unshare"),
            {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), other, listed}};
}

// One run of a program; its output is what it says.
class ProgramRun {
public:
    // As the user id; in the origin group when one is given.
    explicit ProgramRun(const Start& start, const QString& user = kListedUser, const OriginGroup* origin = nullptr)
    {
        if (origin) {
            const auto procs = QFile::encodeName(origin->directory() + QStringLiteral("/cgroup.procs"));
            // Where the program starts: the child puts itself there before it runs it.
            m_process.setChildProcessModifier([procs] {
                const int fd = ::open(procs.constData(), O_WRONLY | O_CLOEXEC);
                if (fd < 0 || ::write(fd, "0", 1) != 1)
                    ::_exit(126);
                ::close(fd);
            });
        }
        const auto command = asUser(user) + QStringList{start.program} + start.arguments;
        m_process.start(command.first(), command.mid(1));
        m_process.waitForStarted();
    }
    ~ProgramRun()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    qint64 pid() const { return m_process.processId(); }
    // Its control group, as the kernel names it.
    QString group() const { return groupIn(QStringLiteral("/proc/%1/cgroup").arg(m_process.processId())); }
    // Whether it is kept where the table lets it out.
    bool exempted() const { return group().contains(kGroupMark); }

    // The next line it says, without its end; none when none comes within the time.
    std::optional<QByteArray> nextLine(int patienceMs = 2000)
    {
        while (!m_said.contains('\n') && m_process.waitForReadyRead(patienceMs))
            m_said += m_process.readAllStandardOutput();
        const auto end = m_said.indexOf('\n');
        if (end < 0)
            return std::nullopt;
        const auto line = m_said.left(end);
        m_said.remove(0, end + 1);
        return line;
    }
    // Whether it says the line within the time (each line it says before counting).
    bool says(const QByteArray& line, int patienceMs = 2000)
    {
        for (auto said = nextLine(patienceMs); said; said = nextLine(patienceMs))
            if (*said == line)
                return true;
        return false;
    }
    void tell(const QByteArray& line = "go") { m_process.write(line + '\n'); }
    // Tells it the line; its answer, which a program of ours gives within its own time limit.
    QByteArray ask(const QByteArray& line)
    {
        tell(line);
        return nextLine(3 * TestProgramSockets::kPatienceMs).value_or("no answer");
    }
    // Tells it to go; whether the greeting comes. Answers come at once here: a wait is a block.
    bool getsOut(int patienceMs = 2000)
    {
        tell();
        return says("hello", patienceMs);
    }

private:
    QProcess m_process;
    QByteArray m_said;
};

// Our group, above the listed program's own: it goes with the last listed program.
QString ownGroupOf(const ProgramRun& run) { return run.group().section(QLatin1Char('/'), 0, 1); }

bool isExempted(qint64 pid) { return groupIn(QStringLiteral("/proc/%1/cgroup").arg(pid)).contains(kGroupMark); }

// A listed program that starts its children the moment it runs, each running a program of its
// own that is not listed, with threads started among them (velmorand_eager_starter).
class EagerRun {
public:
    EagerRun(const QString& starter, const QString& helper, int children, const OriginGroup* origin)
        : m_run(Start{starter, {helper, QString::number(children), otherHost, QString::number(tcpPort)}}, kListedUser, origin)
        , m_count(children)
    {
        const auto said = m_run.nextLine(5000).value_or(QByteArray());
        if (said.startsWith("children "))
            for (const auto& word : said.split(' ').mid(1))
                m_children.append(word.toLongLong());
    }

    // Whether its children run.
    bool started() const { return m_children.size() == m_count; }
    // Whether it and every child are kept where the table lets them out.
    bool exempted() const
    {
        return m_run.exempted() && std::all_of(m_children.cbegin(), m_children.cend(), isExempted);
    }
    // Whether every child gets out once told to go.
    bool childrenGetOut()
    {
        m_run.tell();
        return m_run.says(QByteArray::number(m_count) + " of " + QByteArray::number(m_count) + " got out",
                          3 * TestProgramSockets::kPatienceMs);
    }
    // The groups it and its children are in.
    QStringList groups() const
    {
        QStringList groups{m_run.group()};
        for (const auto pid : m_children)
            groups.append(groupIn(QStringLiteral("/proc/%1/cgroup").arg(pid)));
        return groups;
    }

private:
    ProgramRun m_run;
    const int m_count;
    QList<qint64> m_children;
};

void runClient()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(tcpReaches(otherHost, tcpPort)) << "the other host answers before the kill switch";

    QTemporaryDir programs;
    const auto bundle = programs.filePath(QStringLiteral("Split Test.app"));
    const QString listed = bundle + QStringLiteral("/Contents/MacOS/splittest");
    const QString launcher = bundle + QStringLiteral("/Contents/MacOS/launcher");
    const QString eager = bundle + QStringLiteral("/Contents/MacOS/eager");
    const auto other = programs.filePath(QStringLiteral("Other Tool/othertool"));
    const auto eagerHelper = programs.filePath(QStringLiteral("Other Tool/eagerhelper"));
    // A path that merely begins with the listed one.
    const auto besideTheListed = programs.filePath(QStringLiteral("Split Test.app2/Contents/MacOS/splittest"));
    // A listed link, and the file it leads to.
    const auto link = programs.filePath(QStringLiteral("Linked Tool/linkedtool"));
    const auto linked = programs.filePath(QStringLiteral("Link Target/linktarget"));
    ASSERT_TRUE(installProgram(programs, listed));
    ASSERT_TRUE(installProgram(programs, launcher, QStringLiteral(VELMORAND_CLONE_PARENT)));
    ASSERT_TRUE(installProgram(programs, eager, QStringLiteral(VELMORAND_EAGER_STARTER)));
    ASSERT_TRUE(installProgram(programs, other));
    ASSERT_TRUE(installProgram(programs, eagerHelper, QStringLiteral(VELMORAND_EAGER_STARTER)));
    ASSERT_TRUE(installProgram(programs, besideTheListed));
    ASSERT_TRUE(installProgram(programs, linked));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()) && QFile::link(linked, link));

    ManagerAtTheNode atTheNode(forTheListedUser());
    auto& manager = atTheNode.manager;
    // Chosen before the kill switch is on.
    QCoro::waitFor(manager.addSplitTunnelApp(bundle));
    QCoro::waitFor(manager.addSplitTunnelApp(link));

    // Here no control groups are mounted (a fresh mount namespace): programs cannot be told apart,
    // and the log says why, at the connect and at an addition.
    const auto why = QStringLiteral(" (pfctl: rules for single programs cannot be carried out here (no cgroup v2 "
                                    "hierarchy is mounted at or below /sys/fs/cgroup); split tunnelling is off)");
    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled());
    EXPECT_EQ(manager.connectionLog().first().message,
              QStringLiteral("分应用代理未生效,所选应用同样被网络锁拦截") + why);
    QCoro::waitFor(manager.addSplitTunnelApp(other));
    EXPECT_EQ(manager.connectionLog().first().message, QStringLiteral("分应用代理: 未放行 ") + other + why);
    {
        ProgramRun unmatched(bashRun(listed));
        EXPECT_FALSE(unmatched.getsOut()) << "the block stays whole without the means";
    }
    QCoro::waitFor(manager.disableKillSwitch());
    ASSERT_FALSE(manager.killSwitchEnabled());
    QCoro::waitFor(manager.removeSplitTunnelApp(other));

    ASSERT_TRUE(mountControlGroups());
    const OriginGroup origin;
    ASSERT_TRUE(origin.made());
    ProgramRun startedBefore(bashRun(listed), kListedUser, &origin);
    // Its children run before the rules load.
    EagerRun eagerBefore(eager, eagerHelper, 3, &origin);
    ASSERT_TRUE(eagerBefore.started());
    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled());
    EXPECT_EQ(manager.connectionLog().first().message, QStringLiteral("分应用代理: 2 个应用已绕过 VPN"));
    // While the release runs, probes may go either way.
    enum Phase { exempting, releasing, released };
    Prober prober({QStringLiteral("the application while the listed program is let out"),
                   QStringLiteral("the application during the release"),
                   QStringLiteral("the application after the release")});

    struct Case {
        const char* what;
        Start start;
        QString user;
        bool getsOut;
    };
    const Case cases[] = {
        {"another program of the same user", bashRun(other), kListedUser, false},
        {"the listed program run by root", bashRun(listed), kRoot, false},
        {"another file shown under the listed program's name", underTheListedName(listed, other), kRoot, false},
        {"a program whose path merely begins with the listed one", bashRun(besideTheListed), kListedUser, false},
        {"the file a listed link leads to, run through the link", bashRun(link), kListedUser, true},
        {"the listed program started after the rules", bashRun(listed), kListedUser, true},
    };
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (const auto& c : cases)
        runs.push_back(std::make_unique<ProgramRun>(c.start, c.user));
    // The listed program started last is moved in by the same look that saw the others.
    ASSERT_TRUE(waitFor([&] { return runs.back()->exempted() && startedBefore.exempted(); }));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(runs[i]->exempted(), cases[i].getsOut);
        EXPECT_EQ(runs[i]->getsOut(), cases[i].getsOut);
    }
    // A process of root's in the listed program's own group, as a program it starts that runs as
    // root would be (a setuid one): the program's rule matches the listed user's sockets only.
    {
        ProgramRun rootsOwn(bashRun(other), kRoot);
        ASSERT_TRUE(moveInto(kControlGroups + runs.back()->group(), rootsOwn.pid()));
        ASSERT_TRUE(rootsOwn.exempted());
        EXPECT_FALSE(rootsOwn.getsOut()) << "a process of root's in the listed program's group";
    }
    EXPECT_TRUE(startedBefore.getsOut()) << "a listed program already running when the rules came";
    EXPECT_TRUE(waitFor([&] { return eagerBefore.exempted(); }))
        << "and the children it started before them: " << eagerBefore.groups().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(eagerBefore.childrenGetOut());

    // Listed programs that start others the moment they run, while the watcher is held still as a
    // busy machine may leave it: it then reads each one's start in one batch with its children's,
    // which the kernel reports as it reports the threads they all start.
    std::vector<std::unique_ptr<EagerRun>> eagerOnes;
    {
        const HeldStill busy(programWatcher());
        ASSERT_TRUE(busy.held()) << "a program watcher runs";
        for (int i = 0; i < 10; ++i) {
            eagerOnes.push_back(std::make_unique<EagerRun>(eager, eagerHelper, 2, &origin));
            ASSERT_TRUE(eagerOnes.back()->started());
        }
    }
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(eagerOnes.cbegin(), eagerOnes.cend(), [](const auto& run) { return run->exempted(); });
    })) << "the children of listed programs, started at once";
    const auto eagerGotOut
        = std::count_if(eagerOnes.cbegin(), eagerOnes.cend(), [](const auto& run) { return run->childrenGetOut(); });
    EXPECT_EQ(eagerGotOut, 10) << "of 10 listed programs whose children started at once";

    // What the listed program starts goes out with it, however it is started and however soon it
    // connects: an interpreter forked that connects at once, and a program made with
    // clone(CLONE_PARENT), which the kernel reports as the listed program's sibling.
    std::vector<std::unique_ptr<ProgramRun>> starters;
    for (int i = 0; i < 10; ++i) {
        starters.push_back(std::make_unique<ProgramRun>(bashRun(listed, kStartAnInterpreterThatConnects)));
        starters.push_back(std::make_unique<ProgramRun>(
            Start{launcher, {QStringLiteral("/bin/bash"), QStringLiteral("-c"), kConnect}}));
    }
    const auto allExempted = [&] {
        return std::all_of(starters.cbegin(), starters.cend(), [](const auto& run) { return run->exempted(); });
    };
    ASSERT_TRUE(waitFor(allExempted));
    const auto startedGotOut
        = std::count_if(starters.cbegin(), starters.cend(), [](const auto& run) { return run->getsOut(); });
    EXPECT_EQ(startedGotOut, 20) << "of 10 forked interpreters and 10 cloned ones, started by the listed program";
    EXPECT_TRUE(allExempted()) << "the listed programs stay let out";
    ASSERT_TRUE(prober.probedAtLeast(exempting, 20));

    // The exemption goes with the block, and leaves nothing behind.
    ProgramRun afterRelease(bashRun(listed, kStartAnInterpreterThatWaits), kListedUser, &origin);
    ASSERT_TRUE(waitFor([&] { return afterRelease.exempted(); }));
    const auto ownGroup = ownGroupOf(afterRelease);
    afterRelease.tell();
    ASSERT_TRUE(afterRelease.says("started"));
    prober.enter(releasing);
    QCoro::waitFor(manager.disableKillSwitch());
    prober.enter(released);
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
    EXPECT_EQ(afterRelease.group(), origin.path()) << "moved back where it came from";
    EXPECT_EQ(eagerBefore.groups(), QStringList(4, origin.path())) << "the children it started before, too";
    EXPECT_FALSE(QFileInfo::exists(kControlGroups + ownGroup)) << ownGroup.toStdString();
    EXPECT_TRUE(afterRelease.getsOut()) << "its interpreter, with the block gone";
    ASSERT_TRUE(prober.probedAtLeast(released, 20));

    std::printf("%s\n", qPrintable(prober.report()));
    EXPECT_EQ(prober.count(exempting).gotOut, 0) << "the application itself stays blocked";
    EXPECT_EQ(prober.count(released).gotOut, prober.count(released).tried) << prober.report().toStdString();
}

TEST(SplitTunnelInANamespace, TheListedProgramAndWhatItStartsGetOutOnlyWithTheBlock)
{
    runInPrivateNetwork(runClient);
}

} // namespace

namespace {

// A run killed with listed programs let out past its block (one added while the block held) leaves
// both loaded. The next launch, the kill switch still chosen, takes both over: each program, and
// what it started, gets out until the user takes it off the list, and from then on is blocked like
// everything else.
void runClientAfterACrash()
{
    const StandInsAndPrograms programs({QStringLiteral("Listed Tool/listedtool"), QStringLiteral("Kept Tool/kepttool")});
    ASSERT_TRUE(programs.ready());
    const auto& listed = programs.paths[0];
    const auto& kept = programs.paths[1];
    const OriginGroup origin;
    ASSERT_TRUE(origin.made());

    // The run that gets killed: it never acts again, and its rules stay with the root side.
    ManagerAtTheNode killed(forTheListedUser());
    auto& settings = *killed.coreFixture.settings.store;
    settings.setValue(SettingsKeys::killSwitchEnabled, true);
    QCoro::waitFor(killed.manager.addSplitTunnelApp(listed));
    QCoro::waitFor(killed.manager.enableKillSwitch());
    ASSERT_TRUE(killed.manager.killSwitchEnabled());
    // Added while the block holds and the other is let out, its group made already.
    QCoro::waitFor(killed.manager.addSplitTunnelApp(kept));
    ASSERT_EQ(killed.manager.splitTunnelLetOut(), (QStringList{listed, kept}));

    // The launch asks the kernel, as the application's does: the killed run's block is there.
    auto launchTimings = forTheListedUser();
    launchTimings.blockProbe = BlockProbe::send;
    VpnManager launch(settings, *killed.processes, *killed.xray, *killed.adminScripts, launchTimings);
    QCoro::waitFor(launch.recoverLeftoverKillSwitch());
    const auto log = [&] {
        QStringList lines;
        for (const auto& entry : launch.connectionLog())
            lines.append(entry.message);
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    ASSERT_TRUE(launch.killSwitchEnabled()) << log();
    EXPECT_EQ(launch.splitTunnelApps(), (QStringList{listed, kept}));
    {
        ProgramRun takenOver(bashRun(listed));
        ASSERT_TRUE(waitFor([&] { return takenOver.exempted(); }));
        EXPECT_TRUE(takenOver.getsOut()) << "the list as it stands is let out";
    }

    // Each has started an interpreter of its own while listed.
    ProgramRun runningAtTheChange(bashRun(listed, kStartAnInterpreterThatWaits), kListedUser, &origin);
    ProgramRun stillListed(bashRun(kept, kStartAnInterpreterThatWaits));
    for (auto* run : {&runningAtTheChange, &stillListed}) {
        ASSERT_TRUE(waitFor([&] { return run->exempted(); }));
        run->tell();
        ASSERT_TRUE(run->says("started"));
    }
    QCoro::waitFor(launch.removeSplitTunnelApp(listed));
    EXPECT_TRUE(waitFor([&] { return runningAtTheChange.group() == origin.path(); }))
        << "moved back where it came from: " << runningAtTheChange.group().toStdString();
    EXPECT_FALSE(runningAtTheChange.getsOut()) << "what it started goes back with it. " << log();
    EXPECT_TRUE(stillListed.exempted());
    EXPECT_TRUE(stillListed.getsOut()) << "what the program still listed started stays let out";
    ProgramRun startedAfter(bashRun(listed));
    EXPECT_FALSE(startedAfter.getsOut()) << "a program taken off the list is let out no more";
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block holds";

    QCoro::waitFor(launch.removeSplitTunnelApp(kept));
    EXPECT_TRUE(waitFor([&] { return !stillListed.exempted(); })) << "the emptied list exempts nothing";
    QCoro::waitFor(launch.disableKillSwitch());
    EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
}

TEST(SplitTunnelInANamespace, AnExemptionAKilledRunLeftIsTakenOverAndGoesWithTheEmptiedList)
{
    runInPrivateNetwork(runClientAfterACrash);
}

} // namespace

namespace {

// A listed program the user owns is replaced by a link to a shell after its rule was loaded: the
// kept rules now name a path that would let every shell out. Later loads and releases still
// succeed, the block holds, the shell is never let out and the other listed program still is.
void runClientWithAReplacedProgram()
{
    const StandInsAndPrograms programs({QStringLiteral("Kept Tool/kepttool"), QStringLiteral("Replaced Tool/replacedtool")});
    ASSERT_TRUE(programs.ready());
    const auto& kept = programs.paths[0];
    const auto& replaced = programs.paths[1];

    ManagerAtTheNode atTheNode(forTheListedUser());
    auto& manager = atTheNode.manager;
    const auto log = [&] {
        QStringList lines;
        for (const auto& entry : manager.connectionLog())
            lines.append(entry.message);
        return lines;
    };
    QCoro::waitFor(manager.addSplitTunnelApp(kept));
    QCoro::waitFor(manager.addSplitTunnelApp(replaced));
    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled());
    ASSERT_EQ(log().first(), QStringLiteral("分应用代理: 2 个应用已绕过 VPN"));

    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/bash"), replaced));

    // The block loaded again, as at every reconnect, over the kept exemption.
    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled());
    EXPECT_TRUE(log().filter(QStringLiteral("网络锁设置失败")).isEmpty()) << log().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("分应用代理: 未放行 ") + replaced + QStringLiteral(" (")
                               + ExemptedProgram::reasonText(ExemptedProgram::Refusal::sharedLauncher)
                               + QLatin1Char(')')))
        << log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log().first(), QStringLiteral("分应用代理: 1 个应用已绕过 VPN"));
    EXPECT_EQ(manager.splitTunnelApps(), (QStringList{kept, replaced})) << "listed until the user removes it";
    {
        ProgramRun shell(bashRun(replaced));
        ProgramRun other(bashRun(kept));
        // Both started before the look that moves the other in.
        ASSERT_TRUE(waitFor([&] { return other.exempted(); }));
        EXPECT_FALSE(shell.exempted());
        EXPECT_FALSE(shell.getsOut()) << "a shell through the replaced path";
        EXPECT_TRUE(other.getsOut()) << "the other listed program";
    }
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block holds";

    // The release of the exemption, then of the block.
    QCoro::waitFor(manager.removeSplitTunnelApp(kept));
    EXPECT_EQ(log().first(), QStringLiteral("分应用代理: 0 个应用已绕过 VPN"));
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block holds";
    QCoro::waitFor(manager.disableKillSwitch());
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
}

TEST(SplitTunnelInANamespace, AListedProgramReplacedByAShellIsLeftOutAndTheBlockAndTheOtherHold)
{
    runInPrivateNetwork(runClientWithAReplacedProgram);
}

// The watcher killed outright: what it had let out stays so, nothing is held still, nothing new
// gets out, and turning the kill switch off sends everything back and removes the group.
void runClientWithTheWatcherKilled()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    QTemporaryDir folder;
    const auto programs = programsWithControlGroups(
        folder, {QStringLiteral("Listed Tool/listedtool"), QStringLiteral("Other Tool/othertool")});
    ASSERT_EQ(programs.size(), 2);
    const auto& listed = programs[0];
    const auto& other = programs[1];

    ManagerAtTheNode atTheNode(forTheListedUser());
    auto& manager = atTheNode.manager;
    QCoro::waitFor(manager.addSplitTunnelApp(listed));
    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled());
    const OriginGroup origin;
    ASSERT_TRUE(origin.made());
    ProgramRun before(bashRun(listed, kStartAnInterpreterThatWaits), kListedUser, &origin);
    ASSERT_TRUE(waitFor([&] { return before.exempted(); }));
    const QString group = kControlGroups + ownGroupOf(before);

    const auto watcher = programWatcher();
    ASSERT_GT(watcher, 0) << "a program watcher runs";
    ASSERT_EQ(::kill(pid_t(watcher), SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return ended(watcher); }));

    // The listed one, started before, runs on, and so does what it starts.
    before.tell();
    EXPECT_TRUE(before.says("started")) << "nothing is held still";
    EXPECT_TRUE(before.getsOut());
    for (const auto& directory : QStringList{group, group + QLatin1Char('/') + QFileInfo(before.group()).fileName()}) {
        QFile events(directory + QStringLiteral("/cgroup.events"));
        ASSERT_TRUE(events.open(QIODevice::ReadOnly)) << directory.toStdString();
        EXPECT_TRUE(events.readAll().contains("frozen 0")) << directory.toStdString();
    }
    ProgramRun unrelated(bashRun(other));
    EXPECT_FALSE(unrelated.getsOut()) << "an unrelated program stays blocked";
    ProgramRun startedAfter(bashRun(listed));
    EXPECT_FALSE(startedAfter.getsOut()) << "nobody lets a program out any more";

    QCoro::waitFor(manager.disableKillSwitch());
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_FALSE(QFileInfo::exists(group)) << "no control group is left behind";
    EXPECT_EQ(before.group(), origin.path()) << "moved back where it came from";
    EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
}

TEST(SplitTunnelInANamespace, AKilledWatcherLetsNothingNewOutAndTheReleaseLeavesNothing)
{
    runInPrivateNetwork(runClientWithTheWatcherKilled);
}

} // namespace

namespace {

// Two listed programs hold sockets made while they were let out: a TCP socket not yet connected
// and a UDP socket not yet used. One of them stops counting; from then on neither of its sockets
// gets anything out, and the other program's sockets still do. A removal the user did not let
// load changes nothing: the program stays listed, and so let out, until a removal loads.
void runClientWithHeldSockets()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(mountControlGroups());
    const OriginGroup origin;
    ASSERT_TRUE(origin.made());

    // What a run of the program started now says of its own new TCP connection.
    using NewRunSays = std::function<QByteArray()>;
    struct Case {
        const char* what;
        std::function<void(ManagerAtTheNode&, const QString& program, const NewRunSays&)> change;
    };
    const Case cases[] = {
        {"taken off the list",
         [](ManagerAtTheNode& atTheNode, const QString& program, const NewRunSays&) {
             QCoro::waitFor(atTheNode.manager.removeSplitTunnelApp(program));
         }},
        {"taken off the list after a try whose prompt the user dismissed",
         [](ManagerAtTheNode& atTheNode, const QString& program, const NewRunSays& newRunSays) {
             auto& manager = atTheNode.manager;
             atTheNode.adminScripts->dismissedFor = [](const QString& script) {
                 return script.contains(PacketFilterScripts::splitAnchor + QStringLiteral(" -f"));
             };
             QCoro::waitFor(manager.removeSplitTunnelApp(program));
             EXPECT_TRUE(manager.splitTunnelApps().contains(program)) << "still listed while its rule holds";
             EXPECT_TRUE(manager.splitTunnelLetOut().contains(program));
             EXPECT_EQ(newRunSays(), "tcp out") << "and still let out, as the list says";
             atTheNode.adminScripts->dismissedFor = {};
             QCoro::waitFor(manager.removeSplitTunnelApp(program));
             EXPECT_FALSE(manager.splitTunnelApps().contains(program));
         }},
        {"refused at a later load, its file replaced by a link to a shell",
         [](ManagerAtTheNode& atTheNode, const QString& program, const NewRunSays&) {
             ASSERT_TRUE(QFile::remove(program));
             ASSERT_TRUE(QFile::link(QStringLiteral("/bin/bash"), program));
             QCoro::waitFor(atTheNode.manager.enableKillSwitch());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const auto programs = installPrograms(
            folder, {QStringLiteral("Changed Tool/changedtool"), QStringLiteral("Kept Tool/kepttool")},
            QStringLiteral(VELMORAND_SOCKET_HOLDER));
        ASSERT_EQ(programs.size(), 2);
        const auto& changed = programs[0];
        const auto& kept = programs[1];

        ManagerAtTheNode atTheNode(forTheListedUser());
        auto& manager = atTheNode.manager;
        QCoro::waitFor(manager.addSplitTunnelApp(changed));
        QCoro::waitFor(manager.addSplitTunnelApp(kept));
        QCoro::waitFor(manager.enableKillSwitch());
        ASSERT_TRUE(manager.killSwitchEnabled());

        const QStringList arguments{otherHost, QString::number(tcpPort), QString::number(udpPort)};
        ProgramRun changedRun({changed, arguments}, kListedUser, &origin);
        ProgramRun keptRun({kept, arguments}, kListedUser, &origin);
        for (auto* run : {&changedRun, &keptRun}) {
            ASSERT_TRUE(waitFor([&] { return run->exempted(); }));
            ASSERT_EQ(run->ask("open"), "opened");
        }

        const NewRunSays newRunSays = [&] {
            ProgramRun run({changed, arguments}, kListedUser, &origin);
            if (!waitFor([&] { return run.exempted(); }) || run.ask("open") != "opened")
                return QByteArray("not let out");
            return run.ask("tcp");
        };
        c.change(atTheNode, changed, newRunSays);
        EXPECT_TRUE(waitFor([&] { return changedRun.group() == origin.path(); })) << "moved back where it came from";
        EXPECT_EQ(changedRun.ask("tcp"), "tcp blocked") << "its TCP socket made while listed";
        EXPECT_EQ(changedRun.ask("udp"), "udp blocked") << "its UDP socket made while listed";
        EXPECT_TRUE(keptRun.exempted());
        EXPECT_EQ(keptRun.ask("tcp"), "tcp out") << "the other listed program's TCP socket";
        EXPECT_EQ(keptRun.ask("udp"), "udp out") << "the other listed program's UDP socket";
        EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block holds";

        QCoro::waitFor(manager.disableKillSwitch());
        EXPECT_FALSE(manager.killSwitchEnabled());
        EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
    }
}

TEST(SplitTunnelInANamespace, AProgramThatNoLongerCountsGetsNothingNewOutThroughSocketsItMadeWhileListed)
{
    runInPrivateNetwork(runClientWithHeldSockets);
}

} // namespace

namespace {

// Another program switches the filter off while the kill switch holds with two programs listed;
// one is taken off the list; another program switches the filter on again, and the block comes
// back as the kernel kept it: the program taken off gets nothing out, nor does anything else. The
// next load of the block lets the program still listed out again.
void runClientRemovingAProgramWhileTheBlockIsGone()
{
    // Looked at as the application looks at the block.
    auto timings = forTheListedUser();
    timings.blockProbe = BlockProbe::send;
    timings.blockCheckInterval = std::chrono::milliseconds(100);
    const StandInsAndPrograms programs({QStringLiteral("Removed Tool/removedtool"), QStringLiteral("Kept Tool/kepttool")});
    ASSERT_TRUE(programs.ready());
    const auto& removed = programs.paths[0];
    const auto& kept = programs.paths[1];
    ManagerAtTheNode atTheNode(timings);
    auto& manager = atTheNode.manager;
    const auto log = [&] {
        QStringList lines;
        for (const auto& entry : manager.connectionLog())
            lines.prepend(entry.message);
        return lines.join(QLatin1Char('\n')).toStdString();
    };
    const auto pfctl = [&](const char* option) {
        const auto result = atTheNode.adminScripts->run(QStringLiteral("/sbin/pfctl ") + QLatin1String(option));
        EXPECT_TRUE(result.succeeded) << option << ": " << QString(result.output + result.error).toStdString();
    };
    QCoro::waitFor(manager.addSplitTunnelApp(removed));
    QCoro::waitFor(manager.addSplitTunnelApp(kept));
    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled()) << log();
    {
        ProgramRun before(bashRun(removed));
        ASSERT_TRUE(waitFor([&] { return before.exempted(); }));
        ASSERT_TRUE(before.getsOut()) << "let out while listed";
    }

    pfctl("-d");
    ASSERT_TRUE(waitFor([&] { return !manager.killSwitchEnabled(); })) << log();
    QCoro::waitFor(manager.removeSplitTunnelApp(removed));
    EXPECT_EQ(manager.splitTunnelApps(), QStringList{kept}) << log();

    pfctl("-e");
    ASSERT_TRUE(waitFor([&] { return manager.killSwitchEnabled(); })) << "shown in force again: " << log();
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block came back";
    {
        ProgramRun after(bashRun(removed));
        // Given the time a listed program takes to be let out.
        waitFor([&] { return after.exempted(); }, 2000);
        EXPECT_FALSE(after.exempted());
        EXPECT_FALSE(after.getsOut()) << "the program taken off the list: " << log();
    }
    EXPECT_TRUE(manager.splitTunnelLetOut().isEmpty()) << "shown as not let out, as it is";

    QCoro::waitFor(manager.enableKillSwitch());
    EXPECT_EQ(manager.splitTunnelLetOut(), QStringList{kept}) << log();
    {
        ProgramRun stillListed(bashRun(kept));
        ProgramRun after(bashRun(removed));
        ASSERT_TRUE(waitFor([&] { return stillListed.exempted(); }));
        EXPECT_TRUE(stillListed.getsOut()) << "the program still listed, after the next load";
        EXPECT_FALSE(after.exempted());
        EXPECT_FALSE(after.getsOut()) << "the program taken off the list";
    }
    QCoro::waitFor(manager.disableKillSwitch());
    EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
}

TEST(SplitTunnelInANamespace, AProgramTakenOffTheListWhileTheBlockIsGoneGetsNothingOutWhenItComesBack)
{
    runInPrivateNetwork(runClientRemovingAProgramWhileTheBlockIsGone);
}

} // namespace
