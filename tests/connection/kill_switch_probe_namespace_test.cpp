// What a launch finds of the kill switch's block, for real: the pfctl stand-in's table and the
// block probe in the client namespace of kill_switch_network.h, beside a strict outbound firewall
// of the user's own (a table of its own whose output chain drops all but loopback and DNS, as a
// locked-down desktop has). The probe asks no right; only the block's own answer is ours.
#include "connection/block_probe.h"
#include "connection/packet_filter_scripts.h"
#include "connection/vpn_manager.h"
#include "kill_switch_network.h"
#include "platform/process_runner.h"
#include "platform/settings_keys.h"
#include "real_engine.h"
#include "support/private_network.h"
#include "support/qt_printers.h"
#include "support/stand_in_state.h"
#include "support/vpn_manager_test_access.h"
#include "xray_test_fixture.h"

#include <QMutex>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ostream>

namespace BlockProbe {
// For a failure's message.
inline void PrintTo(Verdict verdict, std::ostream* out)
{
    *out << (verdict == Verdict::ours ? "ours" : verdict == Verdict::none ? "none" : "unknown");
}
} // namespace BlockProbe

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
        timings.blockProbe = BlockProbe::send;
        timings.blockCheckInterval = std::chrono::milliseconds(100);
        manager = std::make_unique<VpnManager>(*core.settings.store, *processes, *xray, *prompt, timings);
        manager->setServiceHosts([] { return QStringList{serviceHost}; });
        shown = std::make_unique<QSignalSpy>(manager.get(), &VpnConnection::killSwitchEnabledChanged);
        QCoro::waitFor(manager->recoverLeftoverKillSwitch());
        return *manager;
    }

    QStringList scriptsRun()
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
    // Every change of whether the block is shown in force.
    std::unique_ptr<QSignalSpy> shown;

private:
    QMutex mutex;
    QStringList scripts;
};

// The probe through the block's life, beside firewalls of the user's own: the block's answer
// comes only while the kernel holds the block switched on, and goes and comes back with it,
// whoever switches the filter or empties it; no other firewall gives it, however strict. A
// firewall that drops loopback before our table leaves the probe with nothing learnt, unless
// IPv6 still answers.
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
        {"the filter switched off", [&] { pfctl("-d"); }, Verdict::none},
        {"switched on again", [&] { pfctl("-e"); }, Verdict::ours},
        {"every ruleset flushed by another program",
         [] {
             nft({QStringLiteral("flush"), QStringLiteral("ruleset")});
         },
         Verdict::none},
        {"the filter switched on again", [&] { pfctl("-e"); }, Verdict::ours},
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
    EXPECT_FALSE(shown.contains(QLatin1String("127.86.77.1")) || shown.contains(QLatin1String("48321")))
        << "the answer is the stand-in's own, no rule of the application's: " << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("block out all\n"))) << shown.toStdString();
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
    auto& manager = launch.start();
    EXPECT_TRUE(launch.scriptsRun().isEmpty()) << launch.scriptsRun().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_FALSE(manager.killSwitchEnabled()) << launch.log();
    EXPECT_FALSE(manager.killSwitchRulesOurs());
    EXPECT_FALSE(launch.recorded());
    EXPECT_EQ(launch.shown->count(), 0) << "never shown in force";
    EXPECT_TRUE(logMessages(manager).isEmpty()) << launch.log();
    EXPECT_FALSE(ourTableHeld()) << nftRuleset().toStdString();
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

    nft({QStringLiteral("flush"), QStringLiteral("ruleset")});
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

// A record of rules of ours whose rules the kernel no longer holds (a crash, then a reboot): the
// launch never shows them in force, runs nothing, and lets the stale record go.
void launchWithARecordWhoseRulesAreGone(bool killSwitchChosen)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    Launch launch(killSwitchChosen);
    launch.core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
    auto& manager = launch.start();
    EXPECT_EQ(launch.shown->count(), 0) << "never shown in force: " << launch.log();
    EXPECT_FALSE(manager.killSwitchEnabled());
    EXPECT_TRUE(launch.scriptsRun().isEmpty()) << launch.scriptsRun().join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_FALSE(manager.killSwitchRulesOurs());
    EXPECT_FALSE(launch.recorded());
    EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << "nothing blocks, as shown";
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

TEST(KillSwitchProbeInANamespace, ARecordWhoseRulesAreGoneIsNeverShownInForceAndGoes)
{
    runInPrivateNetwork([] { eachWay("kill switch chosen", "kill switch off", launchWithARecordWhoseRulesAreGone); });
}

} // namespace
