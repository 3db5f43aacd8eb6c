// The kill switch for real: the administrator scripts run as root
// through the pfctl stand-in, whose nftables table filters a private network namespace (see
// kill_switch_network.h).
#include "connection/block_probe.h"
#include "connection/packet_filter_scripts.h"
#include "connection/vpn_error.h"
#include "connection/vpn_manager.h"
#include "kill_switch_network.h"
#include "platform/process_runner.h"
#include "platform/settings_keys.h"
#include "real_engine.h"
#include "support/qt_printers.h"
#include "support/root_script_runner.h"
#include "support/stand_in_state.h"
#include "support/task_failure.h"
#include "support/vpn_manager_test_access.h"
#include "xray_test_fixture.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace KillSwitchNetwork;

const QString kNobody = QStringLiteral("65534");

// Whether a program run as the user id gets a TCP greeting from the address.
bool tcpReachesAs(const QString& uid, const QString& address, quint16 port)
{
    QProcess probe;
    probe.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=") + uid, QStringLiteral("--regid=") + uid, QStringLiteral("--clear-groups"),
                 QStringLiteral("timeout"), QStringLiteral("2"), QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                 QStringLiteral("exec 3<>/dev/tcp/%1/%2 && head -n 1 <&3").arg(address).arg(port)});
    return probe.waitForFinished(10000) && probe.exitCode() == 0 && probe.readAllStandardOutput() == "hello\n";
}

// A connection manager with the kill switch chosen, over cores that are fake children, running
// the system's commands and administrator scripts for real.
struct KillSwitchChosen {
    explicit KillSwitchChosen(const VpnTimings& timings)
    {
        core.installCore();
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
        manager = std::make_unique<VpnManager>(*core.settings.store, *processes, *xray, *adminScripts, timings);
    }

    // Timings whose connects retry at once.
    static VpnTimings quickRetries()
    {
        VpnTimings timings;
        timings.retryWaitUnit = std::chrono::milliseconds(10);
        return timings;
    }
    // Timings whose probe looks at the block every 100 ms.
    static VpnTimings probingTheBlock()
    {
        VpnTimings timings;
        timings.blockProbe = BlockProbe::send;
        timings.blockCheckInterval = std::chrono::milliseconds(100);
        return timings;
    }
    // The connection log, for a failure's message.
    std::string log() const { return logMessages(*manager).join(QLatin1Char('\n')).toStdString(); }

    XrayFixture core;
    std::unique_ptr<XrayManager> xray = core.make();
    const std::unique_ptr<ProcessRunner> processes = ProcessRunner::makeNative();
    const std::unique_ptr<AdminScriptRunner> adminScripts = rootScriptRunner();
    std::unique_ptr<VpnManager> manager;
};

// What another program does to the filter: Debian's nftables service starts with it.
void flushEveryRuleset()
{
    QProcess flush;
    flush.start(QStringLiteral("nft"), {QStringLiteral("flush"), QStringLiteral("ruleset")});
    ASSERT_TRUE(flush.waitForFinished() && flush.exitCode() == 0) << flush.readAllStandardError().toStdString();
}

// Inside the client namespace. Answers come at once here; a probe that waits is blocked.
void runClient()
{
    // The stand-ins keep their state in throwaway places.
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());

    ASSERT_TRUE(tcpReaches(otherHost, tcpPort)) << "the other host answers before the kill switch";
    QTcpServer local;
    ASSERT_TRUE(local.listen(QHostAddress::LocalHost));

    ManagerAtTheNode atTheNode;
    auto& manager = atTheNode.manager;

    for (int round = 1; round <= 2; ++round) {
        // The second round finds the filter already on.
        QCoro::waitFor(manager.enableKillSwitch());
        ASSERT_TRUE(manager.killSwitchEnabled()) << manager.connectionLog().first().message.toStdString();
        EXPECT_EQ(manager.connectionLog().first().message, QStringLiteral("🔒 网络锁已开启,非 VPN 流量已被阻止"));
        EXPECT_TRUE(nftRuleset().contains(QStringLiteral("table inet velmorand"))) << nftRuleset().toStdString();

        EXPECT_TRUE(tcpReaches(node, tcpPort)) << "TCP to the node";
        EXPECT_TRUE(udpEchoes(node, udpPort)) << "UDP to the node";
        EXPECT_TRUE(udpEchoes(otherHost, dnsPort)) << "DNS anywhere";
        EXPECT_TRUE(tcpReaches(lanHost, tcpPort)) << "the local network";
        EXPECT_TRUE(tcpConnects(QStringLiteral("127.0.0.1"), local.serverPort())) << "loopback";
        EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "TCP elsewhere is blocked, although we send from a LAN address";
        EXPECT_FALSE(udpEchoes(otherHost, udpPort)) << "UDP elsewhere is blocked";
        EXPECT_FALSE(tcpReachesAs(kNobody, otherHost, tcpPort)) << "no application is let through yet";

        QCoro::waitFor(manager.disableKillSwitch());
        EXPECT_FALSE(manager.killSwitchEnabled());
        EXPECT_EQ(manager.connectionLog().first().message, QStringLiteral("🔓 网络锁已关闭"));
        EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "open again after the release, round " << round;
        EXPECT_TRUE(nftRuleset().trimmed().isEmpty()) << nftRuleset().toStdString();
    }

    const auto result = QCoro::waitFor(manager.cleanupSystemConfig(false));
    EXPECT_TRUE(result.proxyOff);
    EXPECT_TRUE(result.pfCleared);
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "the clean-up released the kill switch";
}

// With the kill switch chosen: connect, lose the core and let the automatic reconnect make the
// tunnel again, switch to a second node, disconnect. A prober tries the other host all along.
void runClientThroughReconnectAndSwitch()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(tcpReaches(otherHost, tcpPort)) << "the other host answers before the kill switch";

    VpnTimings timings;
    timings.healthInterval = std::chrono::milliseconds(100);
    timings.reconnectPause = std::chrono::milliseconds(300);
    // Looked at all along: the block never seems gone while it is replaced.
    timings.blockProbe = BlockProbe::send;
    timings.blockCheckInterval = std::chrono::milliseconds(20);
    KillSwitchChosen engine(timings);
    auto& manager = *engine.manager;
    const auto cores
        = [&] { return engine.core.launcher.madeFor(engine.core.resources.filePath(QStringLiteral("xray"))); };
    auto first = testNode(node);
    first.id = 1;
    auto second = testNode(secondNode);
    second.id = 2;

    // While the user's disconnect runs, the release comes at some point: probes then may go
    // either way.
    enum Phase { connecting, connected, reconnecting, switching, disconnecting, disconnected };
    Prober prober({QStringLiteral("connect"), QStringLiteral("connected"), QStringLiteral("reconnect"),
                   QStringLiteral("switch"), QStringLiteral("during the disconnect"),
                   QStringLiteral("after the disconnect")});

    ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(first)));
    ASSERT_TRUE(manager.killSwitchEnabled()) << manager.connectionLog().first().message.toStdString();
    prober.enter(connected);
    ASSERT_TRUE(prober.probedAtLeast(connected, 20));

    prober.enter(reconnecting);
    cores().last().child->end();
    // A health check, a pause and a connect through the administrator scripts: a loaded machine
    // takes its time.
    ASSERT_TRUE(waitFor([&] { return cores().size() == 2 && manager.state() == ConnectionState::connected; }, 60000))
        << logMessages(manager).join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(prober.probedAtLeast(reconnecting, 40));
    EXPECT_TRUE(manager.killSwitchEnabled());

    prober.enter(switching);
    ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(second)));
    EXPECT_EQ(manager.connectedNode()->id, 2);
    EXPECT_TRUE(tcpReaches(secondNode, tcpPort)) << "the new node is let out";
    EXPECT_FALSE(tcpReaches(node, tcpPort)) << "the old node's pass rule is gone";
    ASSERT_TRUE(prober.probedAtLeast(switching, 20));

    prober.enter(disconnecting);
    QCoro::waitFor(manager.disconnect());
    prober.enter(disconnected);
    EXPECT_FALSE(manager.killSwitchEnabled());
    ASSERT_TRUE(prober.probedAtLeast(disconnected, 20));

    std::printf("%s\n", qPrintable(prober.report()));
    for (const auto phase : {connected, reconnecting, switching})
        EXPECT_EQ(prober.count(phase).gotOut, 0) << prober.report().toStdString();
    EXPECT_EQ(prober.count(disconnected).gotOut, prober.count(disconnected).tried) << prober.report().toStdString();
    EXPECT_FALSE(logMessages(manager).join(QLatin1Char('\n')).contains(QStringLiteral("其他程序")))
        << "the block was never taken for gone";
}

// With the kill switch chosen, nodes whose server is a valid name that no rule can hold (an
// underscore, a final dot, a single label), resolved from a hosts file of the client's own: each
// is let out by its address and nothing else gets out. A name that resolves to nothing is never
// connected, neither at the first connect nor in a switch, which drops the old node's rule.
void runClientWithNodeNamesTheRulesRefuse()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    QString error;
    ASSERT_TRUE(resolveNamesOnlyFrom(
        (secondNode + QStringLiteral(" node_b.velmorand.test nodeb.velmorand.test. nodeb\n")).toUtf8(), &error))
        << error.toStdString();
    ASSERT_TRUE(tcpReaches(otherHost, tcpPort)) << "the other host answers before the kill switch";

    KillSwitchChosen engine(KillSwitchChosen::quickRetries());
    auto& manager = *engine.manager;
    const auto log = [&] { return engine.log(); };
    const auto nodeNamed = [](const QString& server, qint64 id) {
        auto named = testNode(server);
        named.id = id;
        return named;
    };

    // Between the connections traffic flows directly.
    enum Phase { open, connectedByName, switchedToUnresolved };
    Prober prober({QStringLiteral("between the connections"), QStringLiteral("connected by a name the rules refuse"),
                   QStringLiteral("after a switch to a name that resolves to nothing")});
    qint64 id = 10;
    int connections = 0;
    for (const auto& name :
         {QStringLiteral("node_b.velmorand.test"), QStringLiteral("nodeb.velmorand.test."), QStringLiteral("nodeb")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(PacketFilterScripts::isSafeHost(name)) << "a name the rule text refuses";
        ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(nodeNamed(name, ++id)))) << log();
        prober.enter(connectedByName);
        EXPECT_EQ(manager.state(), ConnectionState::connected);
        EXPECT_TRUE(manager.killSwitchEnabled()) << log();
        EXPECT_TRUE(tcpReaches(secondNode, tcpPort)) << "the node is let out by its address";
        EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "nothing else gets out";
        EXPECT_FALSE(tcpReaches(node, tcpPort)) << "nor another node";
        ASSERT_TRUE(prober.probedAtLeast(connectedByName, 20 * ++connections));
        prober.enter(open);
        QCoro::waitFor(manager.disconnect());
        EXPECT_FALSE(manager.killSwitchEnabled()) << log();
    }

    const auto nowhere = QStringLiteral("node_c.velmorand.test");
    ASSERT_TRUE(tcpReaches(otherHost, tcpPort)) << "released after the disconnect";
    auto failure = failureOf<VpnError>(manager.connectTo(nodeNamed(nowhere, ++id)));
    ASSERT_TRUE(failure) << log();
    EXPECT_EQ(failure->kind(), VpnError::Kind::nodeNotLetOut);
    EXPECT_EQ(manager.state(), ConnectionState::disconnected);
    EXPECT_FALSE(manager.killSwitchEnabled()) << "never connected: the lock was never opened " << log();

    ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(nodeNamed(node, ++id)))) << log();
    ASSERT_TRUE(manager.killSwitchEnabled()) << log();
    prober.enter(switchedToUnresolved);
    failure = failureOf<VpnError>(manager.connectTo(nodeNamed(nowhere, ++id)));
    ASSERT_TRUE(failure) << log();
    EXPECT_EQ(failure->kind(), VpnError::Kind::nodeNotLetOut);
    EXPECT_EQ(manager.state(), ConnectionState::disconnected);
    EXPECT_TRUE(manager.killSwitchEnabled()) << "the block holds " << log();
    EXPECT_FALSE(tcpReaches(node, tcpPort)) << "the old node's rule is gone: no tunnel to carry";
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort));
    EXPECT_TRUE(udpEchoes(otherHost, dnsPort)) << "DNS still passes";
    ASSERT_TRUE(prober.probedAtLeast(switchedToUnresolved, 20));
    prober.enter(open);
    QCoro::waitFor(manager.disconnect());
    EXPECT_FALSE(manager.killSwitchEnabled()) << log();
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "the disconnect lifts the block";

    std::printf("%s\n", qPrintable(prober.report()));
    for (const auto phase : {connectedByName, switchedToUnresolved})
        EXPECT_EQ(prober.count(phase).gotOut, 0) << prober.report().toStdString();
}

// Connected with the kill switch on to a node named by a host name, which then stops resolving
// (dropped from the hosts file; the resolver behind never answers): the user turns the kill switch
// off while connected, and, in a second round, disconnects and then turns it off. Each time the
// rules are gone within 10 s, traffic gets out, and no name was looked up again.
void runClientWhoseNodeNameStopsResolving()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    const auto listed = (node + QStringLiteral(" node.velmorand.test\n")).toUtf8();
    ChangingNames names;
    QString error;
    ASSERT_TRUE(names.start(listed, &error)) << error.toStdString();

    KillSwitchChosen engine(KillSwitchChosen::quickRetries());
    auto& manager = *engine.manager;
    auto& settings = *engine.core.settings.store;
    const auto log = [&] { return engine.log(); };
    const auto rulesGone = [] { return !nftRuleset().contains(QStringLiteral("table inet velmorand")); };
    auto named = testNode(QStringLiteral("node.velmorand.test"));
    named.id = 1;

    enum class Release { turnedOffWhileConnected, disconnectedThenTurnedOff };
    for (const auto release : {Release::turnedOffWhileConnected, Release::disconnectedThenTurnedOff}) {
        SCOPED_TRACE(release == Release::turnedOffWhileConnected ? "turned off while connected"
                                                                 : "disconnected, then turned off");
        settings.setValue(SettingsKeys::killSwitchEnabled, true);
        ASSERT_TRUE(names.list(listed));
        ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(named))) << log();
        ASSERT_TRUE(manager.killSwitchEnabled()) << log();
        EXPECT_TRUE(tcpReaches(node, tcpPort)) << "the node is let out by the address its name had";
        EXPECT_FALSE(tcpReaches(otherHost, tcpPort));

        ASSERT_TRUE(names.list({}));
        // As the settings screen turns it off: the choice is stored, and the engine told while
        // connected; once disconnected, it has nothing left to release.
        const bool turnedOff = release == Release::turnedOffWhileConnected;
        if (turnedOff)
            settings.setValue(SettingsKeys::killSwitchEnabled, false);
        auto releasing = turnedOff ? manager.disableKillSwitch() : manager.disconnect();
        EXPECT_TRUE(waitFor(rulesGone, 10000)) << nftRuleset().toStdString() << log();
        QCoro::waitFor(std::move(releasing));
        settings.setValue(SettingsKeys::killSwitchEnabled, false);
        EXPECT_FALSE(manager.killSwitchEnabled()) << log();
        EXPECT_FALSE(manager.killSwitchWanted());
        EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "traffic gets out";
        QCoro::waitFor(manager.disconnect());
        EXPECT_TRUE(rulesGone());
    }
    EXPECT_FALSE(names.resolverAsked()) << "no name was looked up once it stopped resolving";
}

// Connected with the kill switch on to a node named by a host name that then stops resolving
// (dropped from the hosts file; the resolver behind never answers), the user switches to another
// node whose name resolves: it connects, only the new node is let out, nothing else gets out
// meanwhile, and the old name is never looked up again (which would keep the user waiting and
// fail the switch). For a name the rules hold as it is (the root side looks it up) and for one
// they cannot hold (the application looks it up).
void runClientSwitchingAwayFromANameThatStoppedResolving()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    const auto newNode = QStringLiteral("new.velmorand.test");
    const auto newNodeListed = (secondNode + QLatin1Char(' ') + newNode + QLatin1Char('\n')).toUtf8();
    ChangingNames names;
    QString error;
    ASSERT_TRUE(names.start(newNodeListed, &error)) << error.toStdString();

    KillSwitchChosen engine(KillSwitchChosen::quickRetries());
    auto& manager = *engine.manager;
    const auto log = [&] { return engine.log(); };
    enum Phase { open, atTheOldNode, switching, atTheNewNode };
    Prober prober({QStringLiteral("between the rounds"), QStringLiteral("at the old node"),
                   QStringLiteral("while switching"), QStringLiteral("at the new node")});
    qint64 id = 0;
    for (const auto& oldName : {QStringLiteral("old.velmorand.test"), QStringLiteral("old_node.velmorand.test")}) {
        SCOPED_TRACE(oldName.toStdString());
        ASSERT_TRUE(names.list((node + QLatin1Char(' ') + oldName + QLatin1Char('\n')).toUtf8() + newNodeListed));
        auto old = testNode(oldName);
        old.id = ++id;
        ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(old))) << log();
        ASSERT_TRUE(manager.killSwitchEnabled()) << log();
        prober.enter(atTheOldNode);
        ASSERT_TRUE(prober.probedAtLeast(atTheOldNode, 20 * int(id)));

        ASSERT_TRUE(names.list(newNodeListed)) << "the old node is retired";
        auto next = testNode(newNode);
        next.id = ++id;
        prober.enter(switching);
        ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(next))) << log();
        prober.enter(atTheNewNode);
        EXPECT_EQ(manager.state(), ConnectionState::connected);
        EXPECT_EQ(manager.connectedNode()->id, next.id);
        EXPECT_TRUE(manager.killSwitchEnabled()) << log();
        EXPECT_TRUE(tcpReaches(secondNode, tcpPort)) << "the new node is let out";
        EXPECT_FALSE(tcpReaches(node, tcpPort)) << "the old node no longer";
        EXPECT_FALSE(tcpReaches(otherHost, tcpPort));
        ASSERT_TRUE(prober.probedAtLeast(atTheNewNode, 20 * int(id)));
        prober.enter(open);
        QCoro::waitFor(manager.disconnect());
        EXPECT_FALSE(manager.killSwitchEnabled()) << log();
    }
    std::printf("%s\n", qPrintable(prober.report()));
    for (const auto phase : {atTheOldNode, switching, atTheNewNode})
        EXPECT_EQ(prober.count(phase).gotOut, 0) << prober.report().toStdString();
    EXPECT_FALSE(names.resolverAsked()) << "the retired name was looked up again";
}

// A node reached over IPv6, held with the kill switch on for three times as long as a neighbour
// stays known once the host cannot ask about it (timers shortened): every line of a steady
// exchange with it is answered. The host's own neighbour discovery goes out for that; nothing
// else over IPv6 does, ICMPv6 included.
void runClientOfAnIpv6Node()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    QString error;
    ASSERT_TRUE(reachOverIpv6(&error)) << error.toStdString();
    ManagerAtTheNode atTheNode;
    auto& manager = atTheNode.manager;
    published(manager).setConnectedNode(testNode(ipv6Node));
    QUdpSocket steady;
    steady.connectToHost(QHostAddress(ipv6Node), udpPort);
    const auto answered = [&steady](const QByteArray& line) {
        if (steady.write(line) != line.size())
            return false;
        while (steady.waitForReadyRead(1000))
            if (steady.receiveDatagram().data() == line)
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return answered("before"); })) << "the node answers over IPv6 before the kill switch";
    EXPECT_TRUE(udpEchoes(ipv6OtherHost, udpPort)) << "and so does the other host";

    QCoro::waitFor(manager.enableKillSwitch());
    ASSERT_TRUE(manager.killSwitchEnabled()) << logMessages(manager).join(QLatin1Char('\n')).toStdString();
    int sent = 0;
    int echoed = 0;
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 3 * ipv6NeighbourTimeoutMs) {
        echoed += answered("line " + QByteArray::number(++sent)) ? 1 : 0;
        // A steady pace: a line about every 200 ms.
        QTest::qWait(200);
    }
    std::printf("measured over IPv6: %d of %d lines answered in %lld ms\n", echoed, sent, held.elapsed());
    EXPECT_EQ(echoed, sent);

    EXPECT_FALSE(udpEchoes(ipv6OtherHost, udpPort)) << "UDP elsewhere is blocked";
    EXPECT_FALSE(tcpReaches(ipv6OtherHost, tcpPort)) << "TCP elsewhere is blocked";
    const struct {
        const char* what;
        QString to;
        quint8 type;
        int hopLimit;
        bool leaves;
    } messages[] = {
        {"own-link neighbour solicitation", ipv6Gateway, 135, 255, true},
        {"neighbour solicitation meant to be routed", ipv6OtherHost, 135, 64, false},
        {"echo request", ipv6OtherHost, 128, 64, false},
        {"echo request with the link's hop limit", ipv6Gateway, 128, 255, false},
    };
    for (const auto& m : messages)
        EXPECT_EQ(icmpv6Leaves(m.to, m.type, m.hopLimit), m.leaves) << m.what;

    QCoro::waitFor(manager.disableKillSwitch());
    EXPECT_TRUE(udpEchoes(ipv6OtherHost, udpPort)) << "open again after the release";
}

// Another program empties the filter while connected with the kill switch on (Debian's nftables
// service starts with "flush ruleset"). Within a few looks the connection says that the kill
// switch is not in force and why, as the stand-in says the filter is off; the next load (the
// user turns the kill switch on again) brings the block back.
void runClientWhoseBlockAnotherProgramRemoves()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    KillSwitchChosen engine(KillSwitchChosen::probingTheBlock());
    auto& manager = *engine.manager;
    const auto log = [&] { return engine.log(); };
    const auto status = [&] { return engine.adminScripts->run(QStringLiteral("/sbin/pfctl -s info")).output; };

    ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(testNode(node)))) << log();
    ASSERT_TRUE(manager.killSwitchEnabled()) << log();
    EXPECT_EQ(status(), QStringLiteral("Status: Enabled\n"));
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort));

    ASSERT_NO_FATAL_FAILURE(flushEveryRuleset());
    EXPECT_TRUE(waitFor([&] { return !manager.killSwitchEnabled(); })) << log();
    EXPECT_EQ(manager.killSwitchNotInForce(), QStringLiteral("规则已被其他程序移除"));
    EXPECT_EQ(status(), QStringLiteral("Status: Disabled\n"));
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing blocks, as the screens now say";

    QCoro::waitFor(manager.enableKillSwitch());
    EXPECT_TRUE(manager.killSwitchEnabled()) << log();
    EXPECT_TRUE(manager.killSwitchNotInForce().isEmpty());
    EXPECT_EQ(status(), QStringLiteral("Status: Enabled\n"));
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "blocked again";
    EXPECT_TRUE(tcpReaches(node, tcpPort)) << "the node let out again";
    QCoro::waitFor(manager.disconnect());
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort));
}

// Another program empties the filter while connected and the user disconnects; then another
// program switches the filter on again (a firewall tool toggling it, a saved ruleset loaded again).
// The disconnect released the rules, which were still ours: nothing comes back.
void runClientWhoseFilterIsFlushedThenSwitchedOnAfterTheDisconnect()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    KillSwitchChosen engine(KillSwitchChosen::probingTheBlock());
    auto& manager = *engine.manager;
    const auto log = [&] { return engine.log(); };

    ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(testNode(node)))) << log();
    ASSERT_TRUE(manager.killSwitchEnabled()) << log();
    ASSERT_NO_FATAL_FAILURE(flushEveryRuleset());
    ASSERT_TRUE(waitFor([&] { return !manager.killSwitchEnabled(); })) << log();

    QCoro::waitFor(manager.disconnect());
    EXPECT_FALSE(manager.killSwitchRulesOurs()) << log();
    const auto enabling = engine.adminScripts->run(QStringLiteral("/sbin/pfctl -e"));
    EXPECT_FALSE(nftRuleset().contains(QStringLiteral("table inet velmorand"))) << nftRuleset().toStdString();
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing of the old block came back: " << log()
                                                << enabling.output.toStdString();
}

// Another program switches the filter off while connected, then on again: the screens follow the
// kernel both ways, and quitting releases the block that came back.
void runClientWhoseFilterIsSwitchedOffAndOn()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    KillSwitchChosen engine(KillSwitchChosen::probingTheBlock());
    auto& manager = *engine.manager;
    const auto log = [&] { return engine.log(); };
    const auto pfctl = [&](const char* option) {
        const auto result = engine.adminScripts->run(QStringLiteral("/sbin/pfctl ") + QLatin1String(option));
        EXPECT_TRUE(result.succeeded) << option << ": " << QString(result.output + result.error).toStdString();
    };

    ASSERT_FALSE(failureOf<VpnError>(manager.connectTo(testNode(node)))) << log();
    ASSERT_TRUE(manager.killSwitchEnabled()) << log();
    pfctl("-d");
    EXPECT_TRUE(waitFor([&] { return !manager.killSwitchEnabled(); })) << log();
    EXPECT_EQ(manager.killSwitchNotInForce(), QStringLiteral("规则已被其他程序移除"));
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing blocks, as the screens say";

    pfctl("-e");
    EXPECT_TRUE(waitFor([&] { return manager.killSwitchEnabled(); })) << "shown in force again: " << log();
    EXPECT_TRUE(manager.killSwitchNotInForce().isEmpty());
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "blocked again, as the screens say";
    EXPECT_TRUE(tcpReaches(node, tcpPort)) << "the node still let out";

    inside(manager).prepareForQuit();
    EXPECT_FALSE(manager.killSwitchRulesOurs()) << log();
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "released at quit";
}

// A launch finds the block of the kill switch in force with no record of it (a ruleset saved with
// it loaded again at boot, the settings lost). The user's choice decides: taken over, it lets the
// service out, so that the user can sign in; released, everything gets out. Either way the
// application owns it from then on.
void runLaunchFindingTheBlockWithoutARecord(bool chosen)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    VpnTimings timings;
    timings.blockProbe = BlockProbe::send;
    KillSwitchChosen engine(timings);
    auto& manager = *engine.manager;
    const auto log = [&] { return engine.log(); };
    engine.core.settings.store->setValue(SettingsKeys::killSwitchEnabled, chosen);
    manager.setServiceHosts([] { return QStringList{serviceHost}; });

    // Another machine's run, as far as this launch knows: loaded behind its back.
    const auto loaded = engine.adminScripts->run(PacketFilterScripts::killSwitchStart({node}));
    ASSERT_TRUE(loaded.succeeded) << QString(loaded.output + loaded.error).toStdString();
    ASSERT_FALSE(tcpConnects(serviceHost, servicePort)) << "the service is blocked";
    ASSERT_FALSE(engine.core.settings.store->contains(SettingsKeys::killSwitchRulesLoaded));

    QCoro::waitFor(manager.recoverLeftoverKillSwitch());
    EXPECT_EQ(manager.killSwitchEnabled(), chosen) << log();
    EXPECT_EQ(manager.killSwitchRulesOurs(), chosen) << log();
    EXPECT_TRUE(tcpConnects(serviceHost, servicePort)) << "the user can sign in: " << log();
    EXPECT_EQ(tcpReaches(otherHost, tcpPort), !chosen);
    if (chosen) {
        QCoro::waitFor(manager.disableKillSwitch());
        EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "the user can lift it: " << log();
    }
}

TEST(KillSwitchInANamespace, BlocksAllButLoopbackTheNodeDnsAndTheLan) { runInPrivateNetwork(runClient); }

TEST(KillSwitchInANamespace, NothingGetsOutThroughAReconnectAndASwitchUntilTheUserDisconnects)
{
    runInPrivateNetwork(runClientThroughReconnectAndSwitch);
}

TEST(KillSwitchInANamespace, ANodeNameTheRulesRefuseIsLetOutByItsAddressesOrNeverConnected)
{
    runInPrivateNetwork(runClientWithNodeNamesTheRulesRefuse);
}

TEST(KillSwitchInANamespace, ReleasesAtOnceWhenTheNodesNameStopsResolvingWhileConnected)
{
    runInPrivateNetwork(runClientWhoseNodeNameStopsResolving);
}

TEST(KillSwitchInANamespace, SwitchesAwayFromANodeWhoseNameStoppedResolvingWithNothingLetOutMeanwhile)
{
    runInPrivateNetwork(runClientSwitchingAwayFromANameThatStoppedResolving);
}

TEST(KillSwitchInANamespace, ANodeReachedOverIpv6StaysReachableAndNothingElseGetsOut)
{
    runInPrivateNetwork(runClientOfAnIpv6Node);
}

TEST(KillSwitchInANamespace, ABlockAnotherProgramRemovesIsShownNotInForceAndComesBackWithTheNextLoad)
{
    runInPrivateNetwork(runClientWhoseBlockAnotherProgramRemoves);
}

TEST(KillSwitchInANamespace, RulesReleasedAtTheDisconnectStayGoneWhenTheFilterIsSwitchedOnAgain)
{
    runInPrivateNetwork(runClientWhoseFilterIsFlushedThenSwitchedOnAfterTheDisconnect);
}

TEST(KillSwitchInANamespace, AFilterSwitchedOffAndOnIsShownAsTheKernelHoldsItAndReleasedAtQuit)
{
    runInPrivateNetwork(runClientWhoseFilterIsSwitchedOffAndOn);
}

TEST(KillSwitchInANamespace, ALaunchTakesOverTheBlockFoundWithoutARecordWhenTheKillSwitchIsChosen)
{
    runInPrivateNetwork([] { runLaunchFindingTheBlockWithoutARecord(true); });
}

TEST(KillSwitchInANamespace, ALaunchReleasesTheBlockFoundWithoutARecordWhenTheKillSwitchIsOff)
{
    runInPrivateNetwork([] { runLaunchFindingTheBlockWithoutARecord(false); });
}

} // namespace
