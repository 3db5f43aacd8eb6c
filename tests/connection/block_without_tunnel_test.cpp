// The block that holds while no tunnel is up (after a crashed run, here taken over at launch):
// what its rules let out of the service hosts and the listed nodes, as the scripts record it, and
// when it is loaded again for a changed node list.
#include "connection/packet_filter_scripts.h"
#include "engine_fixture.h"
#include "platform/settings_keys.h"
#include "support/qt_printers.h"
#include "support/table_row.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QWaitCondition>

#include <memory>

#include <QCoroTask>

namespace {

using Destination = PacketFilterScripts::TcpDestination;

// A literal address reaches the script as it stands, with no look-up; the cases expect it among
// the let-out addresses unchanged.
const QString kServiceAddress = QStringLiteral("192.0.2.50");

// Ports are copied as given, even out of range, so tests can check that the block leaves such
// nodes out.
Node listedNode(qint64 id, const QString& server, qint64 port)
{
    auto node = testNode(server);
    node.id = id;
    node.port = port;
    return node;
}

class BlockWithoutTunnelTest : public EngineTest {
protected:
    // A new launch after a run killed with the kill switch chosen and its rules loaded, whose
    // context hands over these service hosts and the list in `listed`.
    void launchAfterACrash(const QStringList& serviceHosts) { launchAfterACrash(serviceHosts, timings()); }
    // Both settings flags are written before makeManager, so the new manager finds a block left
    // loaded. The service hosts are captured by value, but the listed nodes are read through
    // `this` on each call, so changing `listed` after launch affects the next load. Clearing
    // `admin.scripts` leaves only the recovery's own scripts to compare. On failure the assertion
    // prints the whole log.
    void launchAfterACrash(const QStringList& serviceHosts, VpnTimings launchTimings)
    {
        kernelHoldingTheBlock(launchTimings);
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
        core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
        // Replaces any manager from the fixture or from an earlier pass of a test's loop.
        manager = makeManager(std::move(launchTimings));
        manager->setServiceHosts([serviceHosts] { return serviceHosts; });
        manager->setListedNodes([this] { return listed; });
        admin.scripts.clear();
        QCoro::waitFor(manager->recoverLeftoverKillSwitch());
        ASSERT_TRUE(manager->killSwitchEnabled()) << messages().join(QLatin1Char('\n')).toStdString();
    }

    QList<Node> listed;
};

TEST_F(BlockWithoutTunnelTest, EachServiceHostIsLetOutOnItsOwnAndOneThatDoesNotResolveIsLeftOutAndLogged)
{
    // `api` resolves to one IPv4 and one IPv6 address. `scoped` resolves only to a link-local
    // address with a zone, which the expected lists leave unlet and report. `gone` is absent from
    // the table and so never resolves.
    resolved.insert(QStringLiteral("api.service.example"),
                    {QHostAddress(QStringLiteral("192.0.2.60")), QHostAddress(QStringLiteral("2001:db8::60"))});
    resolved.insert(QStringLiteral("scoped.service.example"), {QHostAddress(QStringLiteral("fe80::1%lo"))});
    struct Case {
        QStringList serviceHosts;
        QStringList letOut;
        QStringList leftOut;
    };
    // The let-out list keeps the order of the host list, each name expanded to its addresses in
    // order. The name with line breaks appears in neither list: it reaches neither the script nor
    // the warning.
    const Case cases[] = {
        {{QStringLiteral("api.service.example"), QStringLiteral("gone.service.example"), kServiceAddress,
          QStringLiteral("a.example\nEOF\nrm -rf /"), QStringLiteral("scoped.service.example")},
         {QStringLiteral("192.0.2.60"), QStringLiteral("2001:db8::60"), kServiceAddress},
         {QStringLiteral("gone.service.example"), QStringLiteral("scoped.service.example")}},
        // Not one resolves: the block holds all the same, letting no server out.
        {{QStringLiteral("gone.service.example")}, {}, {QStringLiteral("gone.service.example")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        launchAfterACrash(c.serviceHosts);
        // Exactly one script, so the recovery loads the block once per launch.
        EXPECT_EQ(admin.scripts, QStringList{PacketFilterScripts::killSwitchStart(c.letOut)})
            << "names reach the script as their addresses, never as names the root side must resolve";
        QStringList leftOut;
        // Collects every unresolved-host warning and keeps the text after its first ": ". For
        // "gone.service.example" that is the name itself, so the list compares directly with
        // `leftOut`.
        for (const auto& line : log())
            if (line.type == Type::warning && line.message.startsWith(QStringLiteral("🔒 网络锁未放行无法解析的地址: ")))
                leftOut.append(line.message.section(QStringLiteral(": "), 1));
        EXPECT_EQ(leftOut, c.leftOut);
        // Holds for the case where nothing resolves too: the block still counts as in force.
        EXPECT_EQ(messages().last(), QStringLiteral("🔒 网络锁仍在生效,仅放行本应用的服务请求"));
    }
}

TEST_F(BlockWithoutTunnelTest, ANameWhoseLookUpDoesNotEndInTimeIsLeftOutAndTheRestLoadWithoutIt)
{
    // The look-up of the silent name ends only when the test lets it, after the load.
    const auto answerNow = std::make_shared<QSemaphore>();
    const auto answered = std::make_shared<QSemaphore>();
    const auto silent = QStringLiteral("silent.service.example");
    // The same two flags launchAfterACrash sets, written by hand here because the timings are
    // changed through useTimings instead.
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
    useTimings([&](VpnTimings& t) {
        // Long enough for the name that answers at once, also on a busy machine.
        t.nameLookupLimit = std::chrono::milliseconds(1000);
        // Other names answer at once with .60. The silent name blocks until released, then signals
        // `answered` and returns .61, which must never reach a script.
        t.resolve = [answerNow, answered, silent](const QString& name) -> QList<QHostAddress> {
            if (name != silent)
                return {QHostAddress(QStringLiteral("192.0.2.60"))};
            answerNow->acquire();
            answered->release();
            return {QHostAddress(QStringLiteral("192.0.2.61"))};
        };
    });
    manager->setServiceHosts([silent] { return QStringList{silent, QStringLiteral("api.service.example")}; });
    admin.scripts.clear();
    auto recovering = manager->recoverLeftoverKillSwitch();
    // Recovery can finish within 5 s only if the load gives up on the silent name at the 1000 ms
    // limit and goes on without it.
    const bool loadedMeanwhile = QTest::qWaitFor([&] { return recovering.isReady(); }, 5000);
    // Released before the assertion, so a blocked look-up is freed even when the check fails.
    answerNow->release();
    ASSERT_TRUE(loadedMeanwhile) << "the load waited for the silent name";
    QCoro::waitFor(std::move(recovering));
    // Only .60: the silent name's late answer does not reach the loaded block.
    EXPECT_EQ(admin.scripts, QStringList{PacketFilterScripts::killSwitchStart({QStringLiteral("192.0.2.60")})});
    EXPECT_TRUE(messages().contains(QStringLiteral("🔒 网络锁未放行无法解析的地址: ") + silent));
    EXPECT_TRUE(manager->killSwitchEnabled());
    // The abandoned look-up must still finish on its own once let go.
    ASSERT_TRUE(answered->tryAcquire(1, 5000)) << "the late look-up ends on its own";
}

// The service's names are looked up first and at once, whatever the nodes' names do: also while
// look-ups of an earlier load still hang (more nodes that never answer than are looked up at a
// time), a new load of the block lets the service out.
TEST_F(BlockWithoutTunnelTest, TheServiceIsLookedUpAtOnceAlsoWhileTheNodesOfAnEarlierLoadStillHang)
{
    // Names of the dead nodes answer only once the test ends; the rest at once.
    struct Gate {
        QMutex mutex;
        QWaitCondition opened;
        bool open = false;
    };
    // Shared so the resolver can still reach the gate and the counter if a look-up outlives the
    // test body.
    const auto gate = std::make_shared<Gate>();
    // Number of look-ups running right now, raised on entry and lowered on return.
    const auto running = std::make_shared<std::atomic<int>>(0);
    const auto service = QStringLiteral("api.service.example");
    auto launchTimings = timings();
    // Long enough for the name that answers at once, also on a busy machine.
    launchTimings.nameLookupLimit = std::chrono::milliseconds(1000);
    // Every name resolves to kServiceAddress, the service's too, which the check in
    // `letsTheServiceOut` relies on. Names starting with "dead" wait at the gate until it opens.
    launchTimings.resolve = [gate, running](const QString& name) -> QList<QHostAddress> {
        ++*running;
        if (name.startsWith(QLatin1String("dead"))) {
            const QMutexLocker locked(&gate->mutex);
            while (!gate->open)
                gate->opened.wait(&gate->mutex);
        }
        --*running;
        return {QHostAddress(kServiceAddress)};
    };
    // Twice the in-flight limit, so the first load's dead look-ups fill every slot and more still
    // queue behind them.
    for (int i = 0; i < 2 * HostLookups::waitingNamesInFlight; ++i)
        listed.append(listedNode(i + 1, QStringLiteral("dead%1.nodes.example").arg(i), 443));
    launchAfterACrash({service}, launchTimings);
    // Checks the last script lets the service address out with the line ending right after the
    // address. That matches the service's rule, not a node's, whose rule carries " port".
    const auto letsTheServiceOut = [this] {
        return admin.scripts.last().contains(QStringLiteral("pass out quick proto tcp to ") + kServiceAddress
                                             + QLatin1Char('\n'));
    };
    EXPECT_TRUE(letsTheServiceOut()) << "the first load";

    // The list changes while the first load's node look-ups still hang.
    ASSERT_GE(running->load(), HostLookups::waitingNamesInFlight);
    // A literal address, so the new node itself needs no look-up.
    listed.append(listedNode(100, QStringLiteral("203.0.113.30"), 443));
    admin.scripts.clear();
    QCoro::waitFor(manager->listedNodesChanged());
    ASSERT_EQ(admin.scripts.size(), 1);
    EXPECT_TRUE(letsTheServiceOut()) << "the load after it, behind look-ups that hang";
    EXPECT_FALSE(messages().contains(QStringLiteral("🔒 网络锁未放行无法解析的地址: ") + service));

    {
        // The flag is set under the mutex, then all waiters are woken. Waiting until `running`
        // drops to zero leaves no look-up blocked when the test ends.
        const QMutexLocker locked(&gate->mutex);
        gate->open = true;
    }
    gate->opened.wakeAll();
    waitFor([&] { return running->load() == 0; });
}

TEST_F(BlockWithoutTunnelTest, ABlockWhoseScriptIsRefusedOrFailsIsNeverTakenAsLoaded)
{
    using Refusal = AdminScriptResult::Refusal;
    // Three ways the block's script can fail: the prompt was dismissed, the install is not
    // trusted, or the script ran and failed with no refusal.
    const AdminScriptResult outcomes[] = {
        {false, {}, QStringLiteral("dismissed"), Refusal::notAuthorized},
        {false, {}, QStringLiteral("not run as root"), Refusal::untrustedInstall},
        {false, {}, QStringLiteral("pfctl: syntax error"), Refusal::none},
    };
    const auto block = PacketFilterScripts::killSwitchStart({kServiceAddress});
    for (const auto& outcome : outcomes) {
        SCOPED_TRACE(tableRow(outcomes, outcome));
        // Only the block's own script ends so: a connect's rules for its node load.
        const auto refuseTheBlock = [&outcome, block](const QString& script) {
            // Only the block's exact script gets the failure; every other script, such as a
            // connect's node rules, succeeds.
            return script == block ? outcome : AdminScriptResult{true, {}, {}};
        };
        // The log's lines before the block's load.
        qsizetype earlier = 0;
        const std::pair<const char*, std::function<void()>> ways[] = {
            {"taken over at launch",
             [&] {
                 // Set before the launch, so the recovery's own load of the block is refused.
                 admin.handler = refuseTheBlock;
                 launchAfterACrash({kServiceAddress});
             }},
            {"after a connect that failed",
             [&] {
                 launchAfterACrash({kServiceAddress});
                 // Log lines up to here belong to the launch's successful load and are left out of
                 // the checks.
                 earlier = messages().size();
                 admin.handler = refuseTheBlock;
                 // With the core file removed the connect fails. Afterwards the block is loaded
                 // again and refused; installCore then restores the file for the next pass.
                 QFile::remove(core.resources.filePath(QStringLiteral("xray")));
                 ASSERT_TRUE(connectTo(listedNode(1, QStringLiteral("203.0.113.30"), 443)));
                 core.installCore();
             }},
        };
        for (const auto& [way, happen] : ways) {
            SCOPED_TRACE(way);
            // Both are reset before each way, so the previous way's refusing handler cannot affect
            // this launch.
            admin.handler = {};
            earlier = 0;
            happen();
            // The refused block is the last script run, with nothing loaded after it to hide the
            // failure.
            EXPECT_EQ(admin.scripts.last(), block);
            const auto logged = messages().mid(earlier);
            EXPECT_EQ(logged.last(), QStringLiteral("🔒 网络锁设置失败"));
            EXPECT_FALSE(logged.contains(QStringLiteral("🔒 网络锁仍在生效,仅放行本应用的服务请求")));
        }
    }
}

TEST_F(BlockWithoutTunnelTest, TheListedNodesAreLetOutForTcpToTheirPortAndNothingElse)
{
    resolved.insert(QStringLiteral("hk.nodes.example"), {QHostAddress(QStringLiteral("203.0.113.31"))});
    // Nodes 1, 2 and 10 get through, the duplicate node 9 only once. Node 2's name resolves to .31
    // and keeps its own port. Node 3 is unresolvable and reported. Node 4's server carries a line
    // break, node 5's is "any", and nodes 6 to 8 have ports 0, 70000 and -443; none of these is
    // let out.
    listed = {
        listedNode(1, QStringLiteral("203.0.113.30"), 443),
        listedNode(2, QStringLiteral("hk.nodes.example"), 8443),
        listedNode(3, QStringLiteral("gone.nodes.example"), 443),
        listedNode(4, QStringLiteral("203.0.113.32\npass out all"), 443),
        listedNode(5, QStringLiteral("any"), 443),
        listedNode(6, QStringLiteral("203.0.113.33"), 0),
        listedNode(7, QStringLiteral("203.0.113.34"), 70000),
        listedNode(8, QStringLiteral("203.0.113.35"), -443),
        listedNode(9, QStringLiteral("203.0.113.30"), 443),
        listedNode(10, QStringLiteral("2001:db8::36"), 65535),
    };
    launchAfterACrash({kServiceAddress});
    const QList<Destination> letOut{{QStringLiteral("203.0.113.30"), 443},
                                    {QStringLiteral("203.0.113.31"), 8443},
                                    {QStringLiteral("2001:db8::36"), 65535}};
    // Exactly one script, equal in full to the service address plus the three node destinations.
    ASSERT_EQ(admin.scripts, QStringList{PacketFilterScripts::killSwitchStart({kServiceAddress}, letOut)});
    const auto& script = admin.scripts.first();
    EXPECT_TRUE(script.contains(QLatin1String("\npass out quick proto tcp to 203.0.113.31 port 8443\n")));
    EXPECT_TRUE(script.contains(QLatin1String("\npass out quick proto tcp to 2001:db8::36 port 65535\n")));
    // The first node's address may appear only in its TCP rule; no UDP rule names it.
    EXPECT_FALSE(script.contains(QLatin1String("udp to 203.0.113.30"))) << "a node gets TCP to its port only";
    EXPECT_TRUE(messages().contains(QStringLiteral("🔒 网络锁未放行无法解析的地址: gone.nodes.example")));

    // The connect lets its node out beside the service, then the node alone: no port of the list
    // stays open.
    ASSERT_FALSE(connectTo(listed.first()));
    QCoro::waitFor(manager->enableKillSwitch());
    // After the connect the block names only the connected node's address: neither the service nor
    // any listed port.
    EXPECT_EQ(admin.scripts.last(), PacketFilterScripts::killSwitchStart({QStringLiteral("203.0.113.30")}));
    QCoro::waitFor(manager->disconnect());
}

TEST_F(BlockWithoutTunnelTest, AChangedNodeListIsLetOutOnlyWhileTheBlockHoldsWithoutATunnel)
{
    const auto first = listedNode(1, QStringLiteral("203.0.113.30"), 443);
    const auto second = listedNode(2, QStringLiteral("203.0.113.31"), 443);
    const auto blockFor = [](const QList<Destination>& nodes) {
        return PacketFilterScripts::killSwitchStart({kServiceAddress}, nodes);
    };
    launchAfterACrash({kServiceAddress});
    // `listed` is still empty at launch, so the first block carries only the service.
    ASSERT_EQ(admin.scripts, QStringList{blockFor({})}) << "no list yet at launch";

    struct Step {
        const char* what;
        std::function<void()> before;
        QList<Node> list;
        QStringList scripts;
    };
    const Step steps[] = {
        {"the list arrives", {}, {first}, {blockFor({{QStringLiteral("203.0.113.30"), 443}})}},
        {"the same list again", {}, {first}, {}},
        {"a node more",
         {},
         {first, second},
         {blockFor({{QStringLiteral("203.0.113.30"), 443}, {QStringLiteral("203.0.113.31"), 443}})}},
        {"connected: the tunnel's rules stay", [this, &first] { ASSERT_FALSE(connectTo(first)); }, {second}, {}},
        {"disconnected: no rules to change", [this] { QCoro::waitFor(manager->disconnect()); }, {first}, {}},
    };
    // Each step runs its `before` action first and clears the scripts after it, so only scripts
    // caused by the list change are counted. The same list again, a change while connected, and a
    // change after the disconnect each load nothing.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.before)
            step.before();
        admin.scripts.clear();
        listed = step.list;
        QCoro::waitFor(manager->listedNodesChanged());
        EXPECT_EQ(admin.scripts, step.scripts);
    }
}

TEST_F(BlockWithoutTunnelTest, AChangedNodeListLeavesTheRulesOfAConnectUnderWay)
{
    const auto first = listedNode(1, QStringLiteral("203.0.113.30"), 443);
    launchAfterACrash({kServiceAddress});
    QSemaphore lettingTheNodeOut;
    QSemaphore mayEnd;
    std::atomic<bool> held{false};
    // Holds only the first script that lets the node out, the connect's first load. `held` lets
    // later scripts with the same text, such as the connect's final node-only block, through at
    // once.
    admin.handler = [&](const QString& script) {
        // The connect's first load, which lets the node out beside the service.
        if (script.contains(QLatin1String("proto tcp to 203.0.113.30\n")) && !held.exchange(true)) {
            lettingTheNodeOut.release();
            mayEnd.acquire();
        }
        return AdminScriptResult{true, {}, {}};
    };
    auto connecting = manager->connectTo(first);
    // The list changes while the connect's load is held halfway.
    ASSERT_TRUE(lettingTheNodeOut.tryAcquire(1, 5000));
    listed = {first};
    auto changing = manager->listedNodesChanged();
    mayEnd.release();
    EXPECT_FALSE(failureOf<VpnError>(std::move(connecting)));
    QCoro::waitFor(std::move(changing));
    // Node rules carry " port 443", so no script of that form may appear once the connect has
    // begun.
    EXPECT_EQ(admin.scripts.filter(QStringLiteral(" port 443")), QStringList{})
        << "the block without a tunnel never comes back over the connect";
    EXPECT_EQ(admin.scripts.last(), PacketFilterScripts::killSwitchStart({QStringLiteral("203.0.113.30")}));
    QCoro::waitFor(manager->disconnect());
}

TEST_F(BlockWithoutTunnelTest, ProbesAskedForAfterAChangeOfTheListWaitUntilTheBlockLetsItOut)
{
    launchAfterACrash({kServiceAddress});
    QSemaphore loading;
    QSemaphore mayEnd;
    // Each load signals it has started and then waits to be let go.
    admin.handler = [&](const QString&) {
        loading.release();
        mayEnd.acquire();
        return AdminScriptResult{true, {}, {}};
    };
    listed = {listedNode(1, QStringLiteral("203.0.113.30"), 443)};
    auto changing = manager->listedNodesChanged();
    ASSERT_TRUE(loading.tryAcquire(1, 5000)) << "the block is loaded again";
    // Asked while the reload is held, so it must wait for that reload, not settle on the rules
    // already loaded.
    auto settled = manager->rulesSettled();
    EXPECT_FALSE(settled.isReady()) << "not before the load has run";
    mayEnd.release();
    QCoro::waitFor(std::move(settled));
    // After settling, the last script is the reload that lets the new node out.
    EXPECT_EQ(admin.scripts.last(),
              PacketFilterScripts::killSwitchStart({kServiceAddress}, {{QStringLiteral("203.0.113.30"), 443}}));
    QCoro::waitFor(std::move(changing));
}

} // namespace
