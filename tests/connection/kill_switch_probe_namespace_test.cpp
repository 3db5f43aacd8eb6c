// What a launch finds of the kill switch's block, for real: the pfctl stand-in's table and the
// block probe in the client namespace of kill_switch_network.h, beside firewalls of the user's own:
// a strict outbound one (a table of its own whose output chain drops all but loopback and DNS, as a
// locked-down desktop has), and ones that drop or refuse loopback before our table. The probe asks
// no right; only the block's own answer is ours, and only its datagram come through shows that no
// block of ours holds.
#include "block_verdict_printer.h"
#include "connection/block_probe.h"
#include "connection/packet_filter_scripts.h"
#include "connection/vpn_error.h"
#include "connection/vpn_manager.h"
#include "kill_switch_network.h"
#include "platform/boot_session.h"
#include "platform/linux/block_marker.h"
#include "platform/process_runner.h"
#include "platform/settings_keys.h"
#include "real_engine.h"
#include "support/private_network.h"
#include "support/qt_printers.h"
#include "support/stand_in_state.h"
#include "support/task_failure.h"
#include "support/vpn_manager_test_access.h"
#include "xray_test_fixture.h"

#include <QMutex>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using namespace KillSwitchNetwork;
using Verdict = BlockProbe::Verdict;

const QString kUserTable = QStringLiteral("inet userwall");
// The user's own: nothing leaves but loopback and DNS.
const QByteArray kStrictTable = R"(table inet userwall {
  chain output {
    type filter hook output priority filter; policy drop;
    oifname "lo" accept
    udp dport 53 accept
    tcp dport 53 accept
  }
}
)";
// The same, stricter still over IPv4, and looked at before any other table: its IPv4 loopback is
// dropped too.
const QByteArray kStrictTableWithoutIpv4Loopback = R"(table inet userwall {
  chain output {
    type filter hook output priority -10; policy drop;
    meta nfproto ipv6 oifname "lo" accept
    udp dport 53 accept
  }
}
)";
// A firewall that lets nothing out at all, loopback neither, looked at before any other table.
const QByteArray kNothingOut = R"(table inet userwall {
  chain output {
    type filter hook output priority -10; policy drop;
  }
}
)";

// Firewalls of the user's own that answer the probe's datagram themselves, looked at before any
// other table (tableOf), each with what the probe learns beside it: with nothing of ours loaded,
// with our block, and with our block while the filter is switched off. Our table answers after
// theirs: a family they refuse tells nothing.
struct AnsweringFirewall {
    const char* what;
    // The rules of its output chain, which lets everything else out.
    const char* rules;
    Verdict nothingOfOurs;
    Verdict ourBlock;
    Verdict filterOff;
};
const AnsweringFirewall kRefusesIpv4Loopback{"refuses UDP to IPv4 loopback but DNS, as a closed port",
                                             "udp dport != 53 ip daddr 127.0.0.0/8 reject", Verdict::none,
                                             Verdict::ours, Verdict::oursSwitchedOff};
const AnsweringFirewall kRefusesLoopback{"refuses UDP to loopback of both families but DNS, as a closed port",
                                         "udp dport != 53 ip daddr 127.0.0.0/8 reject\n"
                                         "udp dport != 53 ip6 daddr ::1 reject",
                                         Verdict::unknown, Verdict::unknown, Verdict::unknown};
const AnsweringFirewall kDropsIpv4RejectsIpv6AsRoute{
    "drops UDP to IPv4 loopback, rejects it over IPv6 as a reject route",
    "ip daddr 127.0.0.0/8 meta l4proto udp drop\n"
    "ip6 daddr ::1 meta l4proto udp reject with icmpv6 type reject-route",
    Verdict::unknown, Verdict::unknown, Verdict::unknown};
const AnsweringFirewall kRejectsIpv6AsRoute{"rejects UDP to IPv6 loopback as a reject route",
                                            "ip6 daddr ::1 meta l4proto udp reject with icmpv6 type reject-route",
                                            Verdict::none, Verdict::ours, Verdict::oursSwitchedOff};
const AnsweringFirewall kProhibitsLoopback{"refuses all loopback UDP as administratively prohibited",
                                           "oifname \"lo\" meta l4proto udp reject with icmpx type admin-prohibited",
                                           Verdict::unknown, Verdict::unknown, Verdict::unknown};
const AnsweringFirewall kDropsLoopback{"drops UDP to loopback of both families",
                                       "ip daddr 127.0.0.0/8 meta l4proto udp drop\n"
                                       "ip6 daddr ::1 meta l4proto udp drop",
                                       Verdict::unknown, Verdict::unknown, Verdict::unknown};
const AnsweringFirewall kAnsweringFirewalls[] = {kRefusesIpv4Loopback, kRefusesLoopback,   kDropsIpv4RejectsIpv6AsRoute,
                                                 kRejectsIpv6AsRoute,  kProhibitsLoopback, kDropsLoopback};
// Those that leave the probe nothing to learn in either family, dropping or refusing it.
const AnsweringFirewall* const kFirewallsRefusingBothFamilies[]
    = {&kRefusesLoopback, &kDropsIpv4RejectsIpv6AsRoute, &kProhibitsLoopback, &kDropsLoopback};

bool nft(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QStringLiteral("nft"), arguments);
    process.write(input);
    process.closeWriteChannel();
    const bool done
        = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    EXPECT_TRUE(done) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                      << process.readAllStandardError().toStdString();
    return done;
}

bool loadTable(const QByteArray& table) { return nft({QStringLiteral("-f"), QStringLiteral("-")}, table); }

// The user's table of a firewall that answers the probe, looked at before ours.
QByteArray tableOf(const AnsweringFirewall& firewall)
{
    return QByteArray(
               "table inet userwall {\n  chain output {\n    type filter hook output priority -10; policy accept;\n")
        + firewall.rules + "\n  }\n}\n";
}

// The user's table as the kernel holds it.
QString userTable()
{
    QProcess list;
    list.start(QStringLiteral("nft"),
               QStringList{QStringLiteral("list"), QStringLiteral("table")} + kUserTable.split(QLatin1Char(' ')));
    list.waitForFinished(10000);
    return QString::fromUtf8(list.readAllStandardOutput());
}

bool ourTableHeld() { return nftRuleset().contains(QStringLiteral("table inet velmorand")); }

void removeUserTable()
{
    nft(QStringList{QStringLiteral("delete"), QStringLiteral("table")} + kUserTable.split(QLatin1Char(' ')));
}

// A launch of the application: a connection manager over cores that are fake children, its
// administrator scripts run as root for real and each recorded, the system's block probe.
struct Launch {
    explicit Launch(bool killSwitchChosen)
    {
        core.installCore();
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, killSwitchChosen);
        prompt->dismissedFor = [this](const QString& script) {
            const QMutexLocker locker(&mutex);
            scripts.append(script);
            return dismiss && dismiss(script);
        };
    }

    // The application's start: the manager made, then its launch look at the rules.
    VpnManager& start()
    {
        VpnTimings timings;
        timings.blockProbe = [probes = probes] {
            ++*probes;
            return BlockProbe::send();
        };
        timings.blockCheckInterval = std::chrono::milliseconds(100);
        manager = std::make_unique<VpnManager>(*core.settings.store, *processes, *xray, *prompt, timings);
        manager->setServiceHosts([] { return QStringList{serviceHost}; });
        shown.clear();
        QObject::connect(manager.get(), &VpnConnection::killSwitchEnabledChanged, manager.get(),
                         [this] { shown.append(manager->killSwitchEnabled()); });
        QCoro::waitFor(manager->recoverLeftoverKillSwitch());
        return *manager;
    }

    // The run ends without a word: its rules and its records stay as they are.
    void crash()
    {
        manager.reset();
        xray = core.make();
    }
    // Waits until the probe has looked so many more times.
    bool probedMore(int looks) const
    {
        const int until = *probes + looks;
        return waitFor([&] { return *probes >= until; });
    }

    QStringList scriptsRun() const
    {
        const QMutexLocker locker(&mutex);
        return scripts;
    }
    std::string log() const { return logMessages(*manager).join(QLatin1Char('\n')).toStdString(); }
    bool recorded() const { return core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded); }
    // Loads the kill switch's block as another run of the application did, behind this one's back.
    void loadTheBlockBehindItsBack() const
    {
        const auto loaded = root->run(PacketFilterScripts::killSwitchStart({node}));
        ASSERT_TRUE(loaded.succeeded) << QString(loaded.output + loaded.error).toStdString();
    }
    AdminScriptResult pfctl(const QString& arguments) const
    {
        return root->run(QStringLiteral("/sbin/pfctl ") + arguments + QStringLiteral(" 2>&1"));
    }

    XrayFixture core;
    std::unique_ptr<XrayManager> xray = core.make();
    const std::unique_ptr<ProcessRunner> processes = ProcessRunner::makeNative();
    const std::unique_ptr<DismissablePrompt> prompt = std::make_unique<DismissablePrompt>();
    // For what the test does as root itself: no prompt, nothing recorded.
    const std::unique_ptr<AdminScriptRunner> root = std::make_unique<DismissablePrompt>();
    // The scripts whose prompt the user dismisses; none while unset.
    std::function<bool(const QString&)> dismiss;
    std::unique_ptr<VpnManager> manager;
    // Whether the block was shown in force, at each time the screens were told of it.
    QList<bool> shown;
    // How many times the probe has looked, from the command queue's thread.
    const std::shared_ptr<std::atomic<int>> probes = std::make_shared<std::atomic<int>>(0);

private:
    mutable QMutex mutex;
    QStringList scripts;
};

// The probe through the block's life, beside firewalls of the user's own: the block's answer
// comes only while the kernel holds the block, its answer of a block switched off while the filter
// is off, and they go and come back with the block, whoever switches the filter; emptied by
// another program, nothing of it comes back. The user's firewalls here, however strict, never give
// them (none rejects with their codes by number). A firewall that drops loopback before our table
// leaves the probe with nothing learnt, unless IPv6 still answers.
// The stand-in's rules as pfctl shows them stay exactly the application's.
void runProbeThroughTheBlocksLife()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    Launch launch(false);
    const auto pfctl = [&](const char* arguments) {
        const auto result = launch.pfctl(QLatin1String(arguments));
        EXPECT_TRUE(result.succeeded) << arguments << ": " << result.output.toStdString();
        return result.output;
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        Verdict verdict;
    };
    const Step steps[] = {
        {"nothing loaded", [] {}, Verdict::none},
        {"the user's strict table", [] { loadTable(kStrictTable); }, Verdict::none},
        {"our block beside it", [&] { launch.loadTheBlockBehindItsBack(); }, Verdict::ours},
        {"the filter switched off", [&] { pfctl("-d"); }, Verdict::oursSwitchedOff},
        {"switched on again", [&] { pfctl("-e"); }, Verdict::ours},
        {"every ruleset flushed by another program",
         [] {
             nft({QStringLiteral("flush"), QStringLiteral("ruleset")});
         },
         Verdict::none},
        {"the filter switched on again: nothing comes back", [&] { pfctl("-e"); }, Verdict::none},
        {"switched off and flushed",
         [&] {
             launch.loadTheBlockBehindItsBack();
             pfctl("-d");
             nft({QStringLiteral("flush"), QStringLiteral("ruleset")});
             pfctl("-e");
         },
         Verdict::none},
        {"our block loaded again", [&] { launch.loadTheBlockBehindItsBack(); }, Verdict::ours},
        {"a user's table that drops IPv4 loopback beside it", [] { loadTable(kStrictTableWithoutIpv4Loopback); },
         Verdict::ours},
        {"our block released", [&] { launch.root->run(PacketFilterScripts::splitAndKillSwitchStop()); }, Verdict::none},
        {"rules of ours that block nothing, the filter on",
         [&] {
             const auto loaded = launch.root->run(QStringLiteral(
                 "echo 'pass out quick proto udp to any port 53' | /sbin/pfctl -a com.velmorand/split -f - "
                 "&& /sbin/pfctl -s info | grep -q Enabled && nft list table inet velmorand"));
             EXPECT_TRUE(loaded.succeeded) << QString(loaded.output + loaded.error).toStdString();
         },
         Verdict::none},
        {"a user's table that lets nothing out, loopback neither",
         [] {
             nft(QStringList{QStringLiteral("delete"), QStringLiteral("table")} + kUserTable.split(QLatin1Char(' ')));
             loadTable(kNothingOut);
         },
         Verdict::unknown},
        {"our block behind that", [&] { launch.loadTheBlockBehindItsBack(); }, Verdict::unknown},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(BlockProbe::send(), step.verdict) << nftRuleset().toStdString();
    }
    const auto shown = pfctl("-a com.velmorand -s rules");
    EXPECT_FALSE(shown.contains(QLatin1String(BlockMarker::ipv4Address))
                 || shown.contains(QLatin1String(BlockMarker::word.data(), qsizetype(BlockMarker::word.size()))))
        << "the answer is the stand-in's own, no rule of the application's: " << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("block out all\n"))) << shown.toStdString();
}

// What a launch that found nothing of ours did: no script ran (no password was asked), nothing is
// claimed or was shown, no line is logged, and no table of ours is loaded.
void expectNothingClaimed(const Launch& launch)
{
    EXPECT_TRUE(launch.scriptsRun().isEmpty()) << launch.scriptsRun().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_FALSE(launch.manager->killSwitchEnabled()) << launch.log();
    EXPECT_FALSE(launch.manager->killSwitchRulesOurs());
    EXPECT_FALSE(launch.recorded());
    EXPECT_FALSE(launch.shown.contains(true)) << "never shown in force";
    EXPECT_TRUE(logMessages(*launch.manager).isEmpty()) << launch.log();
    EXPECT_FALSE(ourTableHeld()) << nftRuleset().toStdString();
}

// A launch beside the user's strict firewall, with nothing of ours loaded: no script runs (no
// password is asked), nothing is claimed or shown, no line is logged, and the user's table stays
// as it was, whether the kill switch is chosen or not. Our block loaded beside it is still found,
// and taken over or released as the user chose; the user's table stays untouched throughout.
void launchBesideAStrictFirewallOfTheUsersOwn(bool killSwitchChosen)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(loadTable(kStrictTable));
    const auto before = userTable();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_FALSE(tcpReaches(otherHost, tcpPort)) << "the user's table blocks";
    ASSERT_EQ(BlockProbe::send(), Verdict::none);

    Launch launch(killSwitchChosen);
    launch.start();
    expectNothingClaimed(launch);
    EXPECT_EQ(userTable(), before);

    // Another run's block beside the user's table, found by the next launch.
    launch.loadTheBlockBehindItsBack();
    Launch next(killSwitchChosen);
    auto& found = next.start();
    EXPECT_TRUE(logMessages(found).contains(QStringLiteral("🔒 发现未记录的网络锁规则仍在生效"))) << next.log();
    EXPECT_EQ(found.killSwitchEnabled(), killSwitchChosen) << next.log();
    EXPECT_EQ(found.killSwitchRulesOurs(), killSwitchChosen);
    EXPECT_EQ(ourTableHeld(), killSwitchChosen) << nftRuleset().toStdString();
    EXPECT_EQ(userTable(), before);
    if (killSwitchChosen) {
        QCoro::waitFor(found.disableKillSwitch());
        EXPECT_FALSE(ourTableHeld()) << "the user can lift it: " << next.log();
    }
    EXPECT_EQ(userTable(), before) << "the user's table, untouched";
    nft(QStringList{QStringLiteral("delete"), QStringLiteral("table")} + kUserTable.split(QLatin1Char(' ')));
}

// A launch whose release of our block the user dismisses (the kill switch turned off since): the
// block holds, and the screens are told so as of a release refused while the application runs
// (in force, not wanted, no reason), with the block watched: removed by another program it is
// shown gone, switched on again it is shown back, and the user's switch then lifts it.
void launchWhoseReleaseIsDismissed(bool recorded)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    Launch launch(false);
    launch.loadTheBlockBehindItsBack();
    if (recorded)
        launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
    launch.dismiss = [](const QString& script) { return script == PacketFilterScripts::splitAndKillSwitchStop(); };
    auto& manager = launch.start();
    EXPECT_EQ(launch.scriptsRun(), QStringList{PacketFilterScripts::splitAndKillSwitchStop()});
    EXPECT_TRUE(ourTableHeld());
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block holds";
    EXPECT_TRUE(manager.killSwitchEnabled()) << "shown in force: " << launch.log();
    EXPECT_FALSE(manager.killSwitchWanted());
    EXPECT_TRUE(manager.killSwitchNotInForce().isEmpty());
    EXPECT_TRUE(manager.killSwitchRulesOurs());
    EXPECT_TRUE(launch.recorded());

    EXPECT_TRUE(launch.pfctl(QStringLiteral("-d")).succeeded);
    EXPECT_TRUE(waitFor([&] { return !manager.killSwitchEnabled(); })) << "watched: " << launch.log();
    EXPECT_TRUE(launch.pfctl(QStringLiteral("-e")).succeeded);
    EXPECT_TRUE(waitFor([&] { return manager.killSwitchEnabled(); })) << "watched: " << launch.log();

    launch.dismiss = {};
    QCoro::waitFor(manager.disableKillSwitch());
    EXPECT_FALSE(manager.killSwitchEnabled()) << launch.log();
    EXPECT_FALSE(manager.killSwitchRulesOurs());
    EXPECT_FALSE(ourTableHeld()) << nftRuleset().toStdString();
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "lifted";
}

// A record of rules of ours written in an earlier run of the system, whose rules went with it (a
// crash, then a reboot): the launch never shows them in force, runs nothing, and lets the stale
// record go.
void launchWithARecordWhoseRulesAreGone(bool killSwitchChosen)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    Launch launch(killSwitchChosen);
    launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
    launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, QStringLiteral("a boot of before"));
    auto& manager = launch.start();
    EXPECT_FALSE(launch.shown.contains(true)) << "never shown in force: " << launch.log();
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_TRUE(launch.scriptsRun().isEmpty()) << launch.scriptsRun().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_FALSE(manager.killSwitchRulesOurs());
    EXPECT_FALSE(launch.recorded());
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing blocks, as shown";
}

// The probe beside each firewall that answers its datagram before our table: our block is found
// and found gone over whichever family the firewall leaves alone; any stock refusal is nothing
// learnt, never ours and never none.
void probeBesideFirewallsThatAnswer()
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    Launch launch(false);
    for (const auto& firewall : kAnsweringFirewalls) {
        SCOPED_TRACE(firewall.what);
        ASSERT_TRUE(loadTable(tableOf(firewall)));
        EXPECT_EQ(BlockProbe::send(), firewall.nothingOfOurs) << nftRuleset().toStdString();
        launch.loadTheBlockBehindItsBack();
        EXPECT_EQ(BlockProbe::send(), firewall.ourBlock) << nftRuleset().toStdString();
        EXPECT_TRUE(launch.pfctl(QStringLiteral("-d")).succeeded);
        EXPECT_EQ(BlockProbe::send(), firewall.filterOff) << nftRuleset().toStdString();
        EXPECT_TRUE(launch.root->run(PacketFilterScripts::splitAndKillSwitchStop()).succeeded);
        removeUserTable();
    }
}

// A launch beside each firewall that answers the probe, nothing of ours loaded and no record: no
// script runs, nothing is claimed, shown or logged.
void launchBesideFirewallsThatAnswer(bool killSwitchChosen)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    for (const auto& firewall : kAnsweringFirewalls) {
        SCOPED_TRACE(firewall.what);
        ASSERT_TRUE(loadTable(tableOf(firewall)));
        Launch launch(killSwitchChosen);
        launch.start();
        expectNothingClaimed(launch);
        removeUserTable();
    }
}

// How the user lifts a block taken over at launch.
enum class Lift { bySwitch, atQuit };

void lift(Launch& launch, Lift how)
{
    if (how == Lift::bySwitch) {
        launch.core.settings.store->setValue(SettingsKeys::killSwitchEnabled, false);
        QCoro::waitFor(launch.manager->disableKillSwitch());
    } else {
        inside(*launch.manager).prepareForQuit();
    }
    EXPECT_FALSE(launch.manager->killSwitchEnabled()) << launch.log();
    EXPECT_FALSE(launch.manager->killSwitchRulesOurs());
    EXPECT_FALSE(launch.recorded());
    EXPECT_FALSE(ourTableHeld()) << nftRuleset().toStdString();
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "lifted";
}

// What the next launch makes of the record of a killed run's block.
struct Relaunch {
    const char* what;
    bool stillChosen;
    Lift lift;
};
const Relaunch kRelaunches[] = {
    {"kill switch still chosen, lifted by the switch", true, Lift::bySwitch},
    {"kill switch still chosen, lifted at quit", true, Lift::atQuit},
    {"kill switch turned off since", false, Lift::atQuit},
};

// Connected with the kill switch beside a firewall that answers the probe before our table: the
// block is shown in force look after look, with no notice; where the firewall leaves a family
// alone, the filter switched off by another program is seen, and seen back. The run is killed; the
// next launch never takes the record's block for gone, whatever the probe learns: the block is
// taken over (the service let out, so that the user can sign in) or released as the user chose,
// and one taken over is lifted by the switch or at quit.
void crashBesideAFirewallThatAnswers(const AnsweringFirewall& firewall, const Relaunch& relaunch)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(loadTable(tableOf(firewall)));
    Launch launch(true);
    auto& running = launch.start();
    QStringList notices;
    QObject::connect(&running, &VpnConnection::killSwitchNotInForceChanged, &running, [&] {
        if (!running.killSwitchNotInForce().isEmpty())
            notices.append(running.killSwitchNotInForce());
    });
    ASSERT_FALSE(failureOf<VpnError>(running.connectTo(testNode(node)))) << launch.log();
    ASSERT_TRUE(running.killSwitchEnabled()) << launch.log();
    EXPECT_TRUE(launch.probedMore(10));
    EXPECT_TRUE(running.killSwitchEnabled()) << launch.log();
    EXPECT_TRUE(notices.isEmpty()) << notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "the block holds";
    if (firewall.filterOff == Verdict::oursSwitchedOff) {
        EXPECT_TRUE(launch.pfctl(QStringLiteral("-d")).succeeded);
        EXPECT_TRUE(waitFor([&] { return !running.killSwitchEnabled(); })) << launch.log();
        EXPECT_EQ(running.killSwitchNotInForce(), QStringLiteral("规则已被其他程序移除"));
        EXPECT_TRUE(launch.pfctl(QStringLiteral("-e")).succeeded);
        EXPECT_TRUE(waitFor([&] { return running.killSwitchEnabled(); })) << launch.log();
    }

    launch.crash();
    ASSERT_TRUE(ourTableHeld());
    ASSERT_TRUE(launch.recorded());
    launch.core.settings.store->setValue(SettingsKeys::killSwitchEnabled, relaunch.stillChosen);
    auto& next = launch.start();
    EXPECT_EQ(next.killSwitchEnabled(), relaunch.stillChosen) << launch.log();
    EXPECT_EQ(next.killSwitchRulesOurs(), relaunch.stillChosen);
    EXPECT_EQ(launch.recorded(), relaunch.stillChosen);
    EXPECT_TRUE(tcpConnects(serviceHost, servicePort)) << "the user can sign in: " << launch.log();
    EXPECT_EQ(tcpReaches(otherHost, tcpPort), !relaunch.stillChosen);
    if (relaunch.stillChosen)
        lift(launch, relaunch.lift);
    removeUserTable();
}

// Which run of the system a record names.
enum class RecordOf { thisBoot, anEarlierBoot };

// A run connected with the kill switch is killed, and another program switches the filter off
// before the next launch: the kernel keeps our rules, not in force. The launch keeps them ours and
// watches them, as while the application runs, whichever run of the system the record names (the
// kernel says they are there): not shown in force, and shown in force as soon as that program
// switches the filter on again; from then the switch, or quitting, lifts them.
void relaunchWhileTheFilterIsOff(const Relaunch& relaunch, RecordOf record)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    Launch launch(true);
    ASSERT_FALSE(failureOf<VpnError>(launch.start().connectTo(testNode(node)))) << launch.log();
    launch.crash();
    if (record == RecordOf::anEarlierBoot)
        launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, QStringLiteral("a boot of before"));
    ASSERT_TRUE(launch.pfctl(QStringLiteral("-d")).succeeded);
    ASSERT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing blocks";

    launch.core.settings.store->setValue(SettingsKeys::killSwitchEnabled, relaunch.stillChosen);
    const auto scriptsBefore = launch.scriptsRun().size();
    auto& next = launch.start();
    EXPECT_EQ(launch.scriptsRun().size(), scriptsBefore) << "no password asked";
    EXPECT_FALSE(next.killSwitchEnabled()) << launch.log();
    EXPECT_FALSE(launch.shown.contains(true)) << "never shown in force while nothing blocks";
    EXPECT_TRUE(next.killSwitchRulesOurs());
    EXPECT_TRUE(launch.recorded());
    EXPECT_TRUE(logMessages(next).contains(QStringLiteral("🔓 网络锁规则已被其他程序移除,非 VPN 流量未被阻止")))
        << launch.log();

    ASSERT_TRUE(launch.pfctl(QStringLiteral("-e")).succeeded);
    EXPECT_TRUE(waitFor([&] { return next.killSwitchEnabled(); })) << "shown in force once back: " << launch.log();
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "blocked, as shown";
    lift(launch, relaunch.lift);
}

// How a record of this run of the system comes to name rules that the kernel does not hold.
enum class NotThere { neverLoaded, flushed };

// A record of this run of the system whose rules are not in the kernel at all: a run killed at the
// administrator prompt of its first load (the record is written before the load), or one killed
// connected whose rules a firewall service's restart flushed since. The launch runs no script,
// shows, claims and logs nothing, and lets the record go; quitting asks for no password either,
// and nothing of the old rules comes back when the filter is switched on.
void launchWithARecordOfThisBootWhoseRulesAreNotThere(NotThere how, bool killSwitchChosen)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    Launch launch(true);
    if (how == NotThere::neverLoaded) {
        launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
        launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, BootSession::current());
    } else {
        ASSERT_FALSE(failureOf<VpnError>(launch.start().connectTo(testNode(node)))) << launch.log();
        launch.crash();
        nft({QStringLiteral("flush"), QStringLiteral("ruleset")});
    }
    ASSERT_TRUE(launch.recorded());
    launch.core.settings.store->setValue(SettingsKeys::killSwitchEnabled, killSwitchChosen);
    const auto scriptsBefore = launch.scriptsRun().size();
    auto& next = launch.start();
    EXPECT_EQ(launch.scriptsRun().size(), scriptsBefore) << "no password asked";
    EXPECT_FALSE(next.killSwitchEnabled()) << launch.log();
    EXPECT_FALSE(launch.shown.contains(true)) << "never shown in force";
    EXPECT_FALSE(next.killSwitchRulesOurs());
    EXPECT_FALSE(launch.recorded());
    EXPECT_TRUE(logMessages(next).isEmpty()) << launch.log();
    inside(next).prepareForQuit();
    EXPECT_EQ(launch.scriptsRun().size(), scriptsBefore) << "no password asked at quit";
    EXPECT_TRUE(launch.pfctl(QStringLiteral("-e")).succeeded);
    EXPECT_FALSE(ourTableHeld()) << nftRuleset().toStdString();
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing blocks, as shown";
}

// Behind a firewall of the user's own that leaves the probe nothing to learn in either family,
// dropping or refusing it, nothing of ours loaded: a record of an earlier run of the system goes
// without a script (its rules went with that run) and without a word of rules in force, whether
// the kill switch is chosen or not. One of this run decides: the kill switch chosen, the launch
// loads the block that lets the service out; the user dismisses the prompt, and the screens never
// show a block in force, but that the kill switch is not in force and why, as after a failed load
// at a connect, while direct traffic gets out. The record stays: the rules of a killed run may
// hold where the probe cannot see.
void launchBehindAFirewallRefusingTheProbe(const AnsweringFirewall& firewall)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(loadTable(tableOf(firewall)));
    ASSERT_EQ(BlockProbe::send(), Verdict::unknown);
    for (const bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "a record of an earlier boot, kill switch chosen"
                            : "a record of an earlier boot, kill switch off");
        Launch launch(chosen);
        launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
        launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, QStringLiteral("a boot of before"));
        launch.start();
        expectNothingClaimed(launch);
    }

    SCOPED_TRACE("a record of this boot, the take-over's prompt dismissed");
    Launch launch(true);
    launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
    launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, BootSession::current());
    launch.dismiss = [](const QString&) { return true; };
    auto& manager = launch.start();
    EXPECT_EQ(launch.scriptsRun().size(), 1) << "the block asked for once";
    EXPECT_FALSE(launch.shown.contains(true)) << "never shown in force: " << launch.log();
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_TRUE(manager.killSwitchWanted());
    EXPECT_EQ(manager.killSwitchNotInForce(), QStringLiteral("未获得管理员授权")) << launch.log();
    EXPECT_FALSE(logMessages(manager).contains(QStringLiteral("🔒 上次运行留下的网络锁仍在生效"))) << launch.log();
    EXPECT_TRUE(manager.killSwitchRulesOurs());
    EXPECT_TRUE(launch.recorded());
    EXPECT_FALSE(ourTableHeld()) << nftRuleset().toStdString();
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing of ours blocks, and the screens say so";

    // Let through, the next launch's take-over loads the block, and the screens show it.
    Launch next(true);
    next.core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
    next.core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, BootSession::current());
    auto& taken = next.start();
    EXPECT_TRUE(taken.killSwitchEnabled()) << next.log();
    EXPECT_TRUE(taken.killSwitchNotInForce().isEmpty());
    EXPECT_TRUE(ourTableHeld());
    EXPECT_FALSE(tcpReaches(otherHost, tcpPort)) << "blocked, as shown";
    EXPECT_TRUE(tcpConnects(serviceHost, servicePort)) << "the user can sign in: " << next.log();
    lift(next, Lift::atQuit);
    removeUserTable();
}

// The scenario once each way, one after the other in the same private network: each leaves
// nothing of ours loaded.
void eachWay(const char* whenTrue, const char* whenFalse, void (*scenario)(bool))
{
    for (const bool value : {true, false}) {
        SCOPED_TRACE(value ? whenTrue : whenFalse);
        scenario(value);
    }
}

TEST(KillSwitchProbeInANamespace, TheBlocksOwnAnswerComesAndGoesWithTheBlockAndNoOtherFirewallGivesIt)
{
    runInPrivateNetwork(runProbeThroughTheBlocksLife);
}

TEST(KillSwitchProbeInANamespace, ALaunchBesideTheUsersStrictFirewallRunsAndClaimsNothingButFindsOurBlockBesideIt)
{
    runInPrivateNetwork(
        [] { eachWay("kill switch chosen", "kill switch off", launchBesideAStrictFirewallOfTheUsersOwn); });
}

TEST(KillSwitchProbeInANamespace, ALaunchReleaseDismissedLeavesTheBlockShownInForceWatchedAndOursToLift)
{
    runInPrivateNetwork([] { eachWay("recorded", "found without a record", launchWhoseReleaseIsDismissed); });
}

TEST(KillSwitchProbeInANamespace, BesideFirewallsThatRefuseLoopbackOnlyTheBlocksAnswerIsOursAndOnlyItsDatagramIsNone)
{
    runInPrivateNetwork(probeBesideFirewallsThatAnswer);
}

TEST(KillSwitchProbeInANamespace, ALaunchBesideFirewallsThatRefuseTheProbeRunsAndClaimsNothing)
{
    runInPrivateNetwork([] { eachWay("kill switch chosen", "kill switch off", launchBesideFirewallsThatAnswer); });
}

TEST(KillSwitchProbeInANamespace, BesideFirewallsThatRefuseTheProbeTheBlockHoldsAsShownAndACrashLeavesItOursToLift)
{
    // Each way a launch ends beside the firewall that refuses IPv4 loopback alone; beside those
    // that leave the probe nothing to learn, the record decides.
    const std::pair<const AnsweringFirewall*, const Relaunch*> crashes[] = {
        {&kRefusesIpv4Loopback, &kRelaunches[0]},         {&kRefusesIpv4Loopback, &kRelaunches[1]},
        {&kRefusesIpv4Loopback, &kRelaunches[2]},         {&kRefusesLoopback, &kRelaunches[1]},
        {&kDropsIpv4RejectsIpv6AsRoute, &kRelaunches[0]}, {&kProhibitsLoopback, &kRelaunches[2]},
    };
    runInPrivateNetwork([&] {
        for (const auto& [firewall, relaunch] : crashes) {
            SCOPED_TRACE(std::string(firewall->what) + ", " + relaunch->what);
            crashBesideAFirewallThatAnswers(*firewall, *relaunch);
        }
    });
}

TEST(KillSwitchProbeInANamespace, ARecordOfThisBootWhoseFilterIsOffIsWatchedShownOnceBackAndLifted)
{
    runInPrivateNetwork([] {
        for (const auto& relaunch : kRelaunches) {
            SCOPED_TRACE(relaunch.what);
            relaunchWhileTheFilterIsOff(relaunch, RecordOf::thisBoot);
        }
        SCOPED_TRACE("a record of an earlier boot");
        relaunchWhileTheFilterIsOff(kRelaunches[0], RecordOf::anEarlierBoot);
    });
}

TEST(KillSwitchProbeInANamespace, ARecordWhoseRulesAreGoneIsNeverShownInForceAndGoes)
{
    runInPrivateNetwork([] { eachWay("kill switch chosen", "kill switch off", launchWithARecordWhoseRulesAreGone); });
}

TEST(KillSwitchProbeInANamespace, ARecordOfThisBootWhoseRulesNeverLoadedOrWereFlushedGoesWithoutAPrompt)
{
    runInPrivateNetwork([] {
        for (const auto how : {NotThere::neverLoaded, NotThere::flushed}) {
            SCOPED_TRACE(how == NotThere::neverLoaded ? "never loaded" : "flushed");
            for (const bool chosen : {true, false}) {
                SCOPED_TRACE(chosen ? "kill switch chosen" : "kill switch off");
                launchWithARecordOfThisBootWhoseRulesAreNotThere(how, chosen);
            }
        }
    });
}

TEST(KillSwitchProbeInANamespace,
     BehindAFirewallRefusingTheProbeARecordOfAnEarlierBootRunsNothingAndAFailedTakeOverSaysSo)
{
    runInPrivateNetwork([] {
        for (const auto* firewall : kFirewallsRefusingBothFamilies) {
            SCOPED_TRACE(firewall->what);
            launchBehindAFirewallRefusingTheProbe(*firewall);
        }
    });
}

} // namespace
