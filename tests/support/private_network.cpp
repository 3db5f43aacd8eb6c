/*
 * Runs test steps in Linux network namespaces through the ip tool. A namespace is made with "ip
 * netns add", and commands run in it with "ip netns exec"; veth pairs link two namespaces. This
 * test program can restart itself, inside a namespace or here, with a gtest filter for one test
 * and a role in an environment variable, so one test body can act as parent or child. create()
 * must succeed before run() or linkTo() can work, and only then does the destructor delete the
 * namespace.
 */
#include "private_network.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

namespace {

// Set in each child by selfWithRole() and read back by role().
const char kRoleVariable[] = "VELMORAND_TEST_ROLE";

// Searches PATH first, then /usr/sbin and /sbin, which root's PATH may lack; empty when neither
// finds ip.
QString ipTool()
{
    auto path = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("ip"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return path;
}

// Merges stdout and stderr. If the program fails to start or runs past 30 s, *error gets the
// program and Qt's error text; on a crash or a nonzero exit, it gets the whole command line and
// its trimmed output. error must not be null.
bool runCommand(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30000)) {
        *error = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = (QStringList{program} + arguments).join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

// This test program with the role and the further environment, not started yet.
std::unique_ptr<QProcess> selfWithRole(const QString& role, const QMap<QString, QString>& environment)
{
    // The extra variables go in last, so they override inherited ones of the same name, including
    // the role.
    auto process = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kRoleVariable), role);
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env.insert(it.key(), it.value());
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    return process;
}

// For example, "Suite.Case" gives "--gtest_filter=Suite.Case".
QString onlyTest(const QString& test) { return QStringLiteral("--gtest_filter=") + test; }

} // namespace

// The cheap checks come first. A real probe namespace is then made, and its destructor deletes it,
// because root and the tools can all be present while the kernel still refuses namespaces.
bool NetworkNamespace::available(QString* why)
{
    if (::geteuid() != 0) {
        *why = QStringLiteral("network namespaces need root (CI runs as root)");
        return false;
    }
    if (ipTool().isEmpty()) {
        *why = QStringLiteral("the ip tool (iproute2) is missing");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("nft")).isEmpty()
        && QStandardPaths::findExecutable(QStringLiteral("nft"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               .isEmpty()) {
        *why = QStringLiteral("nft (nftables) is missing");
        return false;
    }
    NetworkNamespace probe(QStringLiteral("probe"));
    return probe.create(why);
}

// For example, tag "server" in process 4242 gives "velmorand-server-4242".
NetworkNamespace::NetworkNamespace(const QString& tag)
    : m_name(QStringLiteral("velmorand-") + tag + QLatin1Char('-') + QString::number(::getpid()))
{
}

NetworkNamespace::~NetworkNamespace()
{
    if (!m_created)
        return;
    QString ignored;
    // A failed delete is ignored.
    runCommand(ipTool(), {QStringLiteral("netns"), QStringLiteral("delete"), m_name}, &ignored);
}

bool NetworkNamespace::create(QString* error)
{
    if (!runCommand(ipTool(), {QStringLiteral("netns"), QStringLiteral("add"), m_name}, error))
        return false;
    // Set before the loopback step, so a failure there still leaves the namespace to the
    // destructor.
    m_created = true;
    return run({ipTool(), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")},
               error);
}

bool NetworkNamespace::run(const QStringList& command, QString* error) const
{
    // The command's first element is the program to run, here usually ipTool() again.
    return runCommand(ipTool(), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name} + command, error);
}

bool NetworkNamespace::linkTo(const NetworkNamespace& other, const QString& ownAddress, const QString& otherAddress,
                              QString* error)
{
    // Interface names hold at most 15 characters.
    const auto base = QStringLiteral("vm%1").arg(::getpid() % 100000);
    const QString own = base + QLatin1Char('a');
    const QString theirs = base + QLatin1Char('b');
    const auto ip = ipTool();
    // The peer end is made directly in the other namespace. Each step runs only if the one before
    // it succeeded, *error holds the first failure, and earlier steps are not undone.
    return run({ip, QStringLiteral("link"), QStringLiteral("add"), own, QStringLiteral("type"), QStringLiteral("veth"),
                QStringLiteral("peer"), QStringLiteral("name"), theirs, QStringLiteral("netns"), other.name()},
               error)
        && run({ip, QStringLiteral("address"), QStringLiteral("add"), ownAddress, QStringLiteral("dev"), own}, error)
        && run({ip, QStringLiteral("link"), QStringLiteral("set"), own, QStringLiteral("up")}, error)
        && other.run(
            {ip, QStringLiteral("address"), QStringLiteral("add"), otherAddress, QStringLiteral("dev"), theirs}, error)
        && other.run({ip, QStringLiteral("link"), QStringLiteral("set"), theirs, QStringLiteral("up")}, error);
}

std::unique_ptr<QProcess> NetworkNamespace::startSelf(const QString& test, const QString& role,
                                                      const QMap<QString, QString>& environment) const
{
    auto process = selfWithRole(role, environment);
    // Started but not waited for; the caller owns the process and reads its merged output.
    process->start(ipTool(),
                   {QStringLiteral("netns"), QStringLiteral("exec"), m_name, QCoreApplication::applicationFilePath(),
                    onlyTest(test)});
    return process;
}

std::unique_ptr<QProcess> NetworkNamespace::startSelfHere(const QString& test, const QString& role,
                                                          const QMap<QString, QString>& environment)
{
    auto process = selfWithRole(role, environment);
    // The child asks the kernel to SIGKILL it when its parent ends.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(QCoreApplication::applicationFilePath(), {onlyTest(test)});
    return process;
}

QString NetworkNamespace::currentTest()
{
    // Must be called while a test is running.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return QString::fromLatin1(test->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(test->name());
}

QString NetworkNamespace::role() { return qEnvironmentVariable(kRoleVariable); }

bool NetworkNamespace::runSelf(const QString& test, const QString& role, int timeoutMs, QByteArray* output,
                               const QMap<QString, QString>& environment) const
{
    const auto process = startSelf(test, role, environment);
    const bool ended = process->waitForFinished(timeoutMs);
    *output = process->readAll();
    // Passing needs a finish within the timeout, exit code 0 and gtest's "1 test" summary. A
    // filter that matched no test also exits 0, but it prints "0 tests".
    return ended && process->exitCode() == 0 && output->contains("[  PASSED  ] 1 test");
}

// Reads only stdout and returns empty text if nft fails. A child started by startSelf() lists its
// own namespace's ruleset.
QString nftRuleset()
{
    QProcess nft;
    nft.start(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("ruleset")});
    nft.waitForFinished();
    return QString::fromUtf8(nft.readAllStandardOutput());
}
