// The kill switch, per-application rules and the clean-up: the administrator scripts as
// recorded, their outcomes, hostile values, and what the scripts do in a shell.
#include "connection/command_queue.h"
#include "connection/packet_filter.h"
#include "connection/packet_filter_scripts.h"
#include "engine_fixture.h"
#include "platform/boot_session.h"
#include "platform/exempted_program.h"
#include "platform/linux/stand_ins.h"
#include "platform/settings_keys.h"
#include "platform/shell_quote.h"
#include "platform/text_table.h"
#include "support/listed_program_files.h"
#include "support/private_network.h"
#include "support/qt_printers.h"
#include "support/table_row.h"
#include "support/vpn_manager_test_access.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// After the rules of either anchor: the main ruleset refers to both anchors, the filter is on,
// and the kill switch's anchor is referred to.
const QString kReferencesAndEnable
    = QStringLiteral(R"(if ! /sbin/pfctl -s rules 2>/dev/null | grep -qF 'anchor "com.velmorand/split"'; then
{ if [ -r /etc/pf.conf ]; then cat /etc/pf.conf; fi; printf '\n%s\n%s\n' 'anchor "com.velmorand"' 'anchor "com.velmorand/split"'; } | /sbin/pfctl -f - 2>&1
fi
/sbin/pfctl -s info 2>/dev/null | grep -q '^Status: Enabled' || /sbin/pfctl -e 2>&1
/sbin/pfctl -s rules 2>/dev/null | grep -qF 'anchor "com.velmorand" '
)");

// The text after "do shell script" of the kill switch for the server 203.0.113.7.
const QString kKillSwitchScript = QStringLiteral(R"(
set -e
cat <<'EOF' | /sbin/pfctl -a com.velmorand -f - 2>&1
scrub-anchor "com.velmorand/*"
# Allow loopback
pass quick on lo0 all
# Allow VPN server connection
pass out quick proto tcp to 203.0.113.7
pass out quick proto udp to 203.0.113.7
# Allow DNS
pass out quick proto udp to any port 53
# Allow local network LAN
pass out quick to 192.168.0.0/16
pass out quick to 10.0.0.0/8
pass out quick to 172.16.0.0/12
# Block all other outbound traffic
block out all
EOF
)") + kReferencesAndEnable
    + QStringLiteral("echo \"Kill Switch activated\"\n");

const QString kMail = ListedProgramFiles::installed(QStringLiteral("mail-client"));
const QString kChat = ListedProgramFiles::installed(QStringLiteral("Chat Tool"));

// The text after "do shell script" that lets the mail client and the chat tool of this user out.
QString splitScriptForMailAndChat()
{
    return QStringLiteral(R"(
set -e
cat <<'EOF' | /sbin/pfctl -a com.velmorand/split -f - 2>&1
pass out proto {tcp, udp} from any to any user UID program "FOLDER/mail-client"
pass out proto {tcp, udp} from any to any user UID program "FOLDER/Chat%20Tool"
EOF
)")
               .replace(QStringLiteral("UID"), QString::number(::getuid()))
               .replace(QStringLiteral("FOLDER"),
                        QString::fromLatin1(QUrl::toPercentEncoding(ListedProgramFiles::folder().path(), "/")))
        + kReferencesAndEnable + QStringLiteral("echo \"Split tunnel rules applied\"\n");
}

const QString kSplitFlush = QStringLiteral("/sbin/pfctl -a com.velmorand/split -F all 2>&1");
// What the pfctl stand-in says where the kernel cannot tell programs apart.
const QString kNoControlGroups = QStringLiteral(
    "pfctl: rules for single programs cannot be carried out here (no cgroup v2 hierarchy is mounted at or below "
    "/sys/fs/cgroup); split tunnelling is off");
// The release: the programs' exemption first, saying how it went, then the block whatever became
// of the first, whose flush decides the status.
const QString kFlush = QStringLiteral("if ") + kSplitFlush
    + QStringLiteral("; then echo \"Split tunnel rules removed\"; else echo \"Split tunnel rules not removed\"; fi; "
                     "/sbin/pfctl -a com.velmorand -F all 2>&1");

// Values that would break out of a rule, a here-document or a quoted word.
const QStringList kHostileValues{
    QStringLiteral("203.0.113.7\npass out all"),
    QStringLiteral("a.example\nEOF\nrm -rf /\ncat <<'EOF'"),
    QStringLiteral("$(touch /tmp/velmorand-pwned)"),
    QStringLiteral("`id`.example"),
    QStringLiteral("a.example; reboot"),
    QStringLiteral("it's \"quoted\".example"),
    QStringLiteral("a.example' off; rm -rf / '"),
    QStringLiteral("any"),
    QStringLiteral("self"),
    QStringLiteral("{1.2.3.4, any}"),
    QStringLiteral("fe80::1%lo0"),
    QStringLiteral(""),
    QStringLiteral("-a.example"),
    QStringLiteral("a..example"),
    QStringLiteral("hk1.nodes.example\n"),
    QStringLiteral("203.0.113.7\n"),
};

class PacketFilterTest : public EngineTest {
protected:
    // A clean-up whose every step succeeded: the proxy off, the filter emptied, the sudo entry
    // removed, both published switches off and the last two log lines saying so.
    void expectEveryStepDone(const VpnManager::CleanupResult& result)
    {
        EXPECT_TRUE(result.proxyOff);
        EXPECT_TRUE(result.pfCleared);
        EXPECT_TRUE(result.sudoersRemoved);
        EXPECT_EQ(admin.scripts,
                  (QStringList{kFlush, QStringLiteral("rm -f /etc/sudoers.d/velmorand-networksetup 2>/dev/null")}));
        EXPECT_FALSE(manager->systemProxyEnabled());
        EXPECT_FALSE(manager->killSwitchEnabled());
        EXPECT_EQ(messages().mid(messages().size() - 2),
                  (QStringList{QStringLiteral("系统代理已清理"), QStringLiteral("已移除 networksetup 免密权限")}));
    }

    void connectToNode(const QString& server = QStringLiteral("203.0.113.7"))
    {
        ASSERT_FALSE(connectTo(testNode(server)));
        admin.scripts.clear();
    }
};

TEST_F(PacketFilterTest, TheKillSwitchLoadsItsRulesAndMakesThemCount)
{
    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    ASSERT_EQ(admin.scripts, QStringList{kKillSwitchScript});
    EXPECT_TRUE(manager->killSwitchEnabled());
    EXPECT_EQ(log().last(), (Line{Type::info, QStringLiteral("🔒 网络锁已开启,非 VPN 流量已被阻止"), std::nullopt}));
    EXPECT_FALSE(core.settings.reopen()->contains(SettingsKeys::killSwitchEnabled))
        << "runtime state is not the user's choice";

    QCoro::waitFor(manager->disableKillSwitch());
    EXPECT_EQ(admin.scripts.last(), kFlush);
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_EQ(log().last(), (Line{Type::info, QStringLiteral("🔓 网络锁已关闭"), std::nullopt}));
}

TEST_F(PacketFilterTest, FailuresAreReportedAndChangeNothing)
{
    connectToNode();
    admin.handler = [](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("User canceled.")}; };
    QCoro::waitFor(manager->enableKillSwitch());
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_EQ(log().last(), (Line{Type::error, QStringLiteral("🔒 网络锁设置失败"), std::nullopt}));

    admin.handler = {};
    QCoro::waitFor(manager->enableKillSwitch());
    admin.handler = [](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("denied")}; };
    QCoro::waitFor(manager->disableKillSwitch());
    EXPECT_TRUE(manager->killSwitchEnabled());
    EXPECT_EQ(log().last(), (Line{Type::warning, QStringLiteral("🔓 网络锁释放异常"), std::nullopt}));
}

TEST_F(PacketFilterTest, TheMarkerOfLoadedRulesIsWrittenBeforeTheyLoadAndGoesWhenNoneWere)
{
    connectToNode();
    std::atomic<bool> markedWhileLoading{false};
    admin.handler = [&](const QString&) {
        markedWhileLoading = core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded);
        return AdminScriptResult{true, {}, {}};
    };
    QCoro::waitFor(manager->enableKillSwitch());
    ASSERT_TRUE(manager->killSwitchEnabled());
    EXPECT_TRUE(markedWhileLoading)
        << "a run killed while the rules load leaves them loaded: the next launch must know";
    QCoro::waitFor(manager->disableKillSwitch());
    EXPECT_FALSE(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded));

    admin.handler = [](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("User canceled.")}; };
    QCoro::waitFor(manager->enableKillSwitch());
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_FALSE(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded)) << "nothing was loaded";
}

TEST_F(PacketFilterTest, AFailedReloadWhileEarlierRulesHoldKeepsTheirMarkerForTheNextLaunch)
{
    const auto refused = [](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("User canceled.")}; };
    // Two ways rules are loaded again over ones in force: a reconnect's enable, a switch.
    const QList<std::function<void()>> reloads{
        [&] { QCoro::waitFor(manager->enableKillSwitch()); },
        [&] { ASSERT_TRUE(connectTo(node(2, QStringLiteral("Seoul"), QStringLiteral("198.51.100.9")))); },
    };
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    for (const auto& reload : reloads) {
        manager = makeManager(timings());
        ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"))));
        ASSERT_TRUE(manager->killSwitchEnabled());
        admin.handler = refused;
        reload();
        admin.handler = {};
        ASSERT_TRUE(manager->killSwitchEnabled()) << "the earlier rules still hold";
        EXPECT_EQ(core.settings.reopen()->boolValue(SettingsKeys::killSwitchRulesLoaded), true);

        // Killed now: the next launch finds the block and takes it over instead of leaving it
        // unknown.
        useTimings(kernelHoldingTheBlock);
        admin.scripts.clear();
        QCoro::waitFor(manager->recoverLeftoverKillSwitch());
        EXPECT_TRUE(manager->killSwitchEnabled());
        QCoro::waitFor(manager->disconnect());
    }
}

TEST_F(PacketFilterTest, AChosenKillSwitchWhoseRulesDoNotLoadSaysWhyWhileConnected)
{
    using Refusal = AdminScriptResult::Refusal;
    struct Case {
        const char* name;
        QByteArray services;
        Refusal refusal;
        QString reason;
    };
    const QList<Case> cases{
        {"the prompt dismissed", "Wi-Fi\n", Refusal::notAuthorized, QStringLiteral("未获得管理员授权")},
        {"an install the root side does not trust", "Wi-Fi\n", Refusal::untrustedInstall,
         QStringLiteral("当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）")},
        {"a failed script", "Wi-Fi\n", Refusal::none, QStringLiteral("规则加载失败")},
        {"no network service", "", Refusal::none, QStringLiteral("未检测到网络服务")},
    };
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listing = c.services;
        manager = makeManager(timings());
        admin.handler = [&c](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("no"), c.refusal}; };
        ASSERT_FALSE(connectTo(testNode()));
        EXPECT_EQ(manager->state(), ConnectionState::connected);
        EXPECT_FALSE(manager->killSwitchEnabled());
        EXPECT_EQ(manager->killSwitchNotInForce(), c.reason);
        // The screens say it through the text table, in every language.
        for (const auto language : {AppLanguage::en, AppLanguage::ja})
            EXPECT_NE(i18n::tr(c.reason, language), c.reason) << "not in the text table";
    }

    // It goes once the rules load, once the user turns the kill switch off, and with the
    // connection.
    const QList<std::function<void()>> clearings{
        [&] {
            admin.handler = {};
            QCoro::waitFor(manager->enableKillSwitch());
        },
        [&] { QCoro::waitFor(manager->disableKillSwitch()); },
        [&] { QCoro::waitFor(manager->disconnect()); },
    };
    listing = "Wi-Fi\n";
    for (const auto& clear : clearings) {
        manager = makeManager(timings());
        admin.handler = [](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("failed")}; };
        ASSERT_FALSE(connectTo(testNode()));
        ASSERT_FALSE(manager->killSwitchNotInForce().isEmpty());
        clear();
        EXPECT_TRUE(manager->killSwitchNotInForce().isEmpty());
    }
}

TEST_F(PacketFilterTest, ASwitchWhoseRulesCannotLetTheNewNodeOutStopsAndNeverShowsItConnected)
{
    const auto seoul = QStringLiteral("198.51.100.9");
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"))));
    admin.scripts.clear();
    admin.handler = [](const QString&) {
        return AdminScriptResult{false, {}, QStringLiteral("dismissed"), AdminScriptResult::Refusal::notAuthorized};
    };
    QList<ConnectionState> states;
    QObject::connect(manager.get(), &VpnManager::stateChanged, [&] { states.append(manager->state()); });

    const auto failure = connectTo(node(2, QStringLiteral("Seoul"), seoul));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), VpnError::Kind::killSwitchNotReloaded);
    EXPECT_FALSE(states.contains(ConnectionState::connected)) << "a dead tunnel shown as connected";
    EXPECT_EQ(manager->state(), ConnectionState::disconnected);
    EXPECT_FALSE(manager->connectedNode());
    EXPECT_EQ(cores().size(), 1) << "the new node was never dialled";
    EXPECT_TRUE(messages().contains(failure->description()));
    EXPECT_EQ(admin.scripts.filter(seoul).size(), 1) << "asked once: every try would prompt again";
    EXPECT_TRUE(manager->killSwitchEnabled()) << "the old rules still hold";
}

TEST_F(PacketFilterTest, WithoutAConnectionOrANetworkServiceNoRuleIsLoaded)
{
    QCoro::waitFor(manager->enableKillSwitch());
    EXPECT_TRUE(admin.scripts.isEmpty());
    EXPECT_EQ(log().last(), (Line{Type::error, QStringLiteral("Kill Switch: 未检测到网络接口或未连接"), std::nullopt}));

    listing = "";
    manager = makeManager(timings());
    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    EXPECT_TRUE(admin.scripts.isEmpty());
    EXPECT_EQ(log().last().message, QStringLiteral("Kill Switch: 未检测到网络接口或未连接"));
}

TEST_F(PacketFilterTest, DisconnectReleasesTheKillSwitchButKeepsTheUsersChoice)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(testNode()));
    EXPECT_EQ(admin.scripts, QStringList{kKillSwitchScript}) << "applied after the connect";
    EXPECT_TRUE(manager->killSwitchEnabled());

    QCoro::waitFor(manager->disconnect());
    EXPECT_EQ(admin.scripts.last(), kFlush);
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_EQ(core.settings.reopen()->boolValue(SettingsKeys::killSwitchEnabled), true);

    admin.scripts.clear();
    ASSERT_FALSE(connectTo(testNode()));
    EXPECT_EQ(admin.scripts, QStringList{kKillSwitchScript}) << "the next connect applies it again";
}

// The screens tell rules in force from rules not yet released by the user's choice, published as
// it stands from the start and whoever changes it: the settings screen, the clean-up.
TEST_F(PacketFilterTest, TheUsersChoiceIsPublishedAsItStands)
{
    EXPECT_FALSE(manager->killSwitchWanted());
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    EXPECT_TRUE(manager->killSwitchWanted());
    useTimings([](VpnTimings&) {});
    EXPECT_TRUE(manager->killSwitchWanted()) << "as stored when the engine starts";
    ASSERT_FALSE(connectTo(testNode()));
    ASSERT_TRUE(manager->killSwitchEnabled());
    QCoro::waitFor(manager->cleanupSystemConfig(false));
    EXPECT_FALSE(manager->killSwitchWanted());
}

TEST_F(PacketFilterTest, RulesLeftByAKilledRunAreTakenOverOrReleasedAsTheUserChose)
{
    // A run that loaded the rules and was killed: its marker stays in the settings file.
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(testNode()));
    ASSERT_EQ(core.settings.reopen()->boolValue(SettingsKeys::killSwitchRulesLoaded), true);

    for (const bool chosen : {true, false}) {
        core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, chosen);
        // The next launch, whose kernel holds the killed run's block.
        useTimings(kernelHoldingTheBlock);
        admin.scripts.clear();
        QCoro::waitFor(manager->recoverLeftoverKillSwitch());
        if (chosen) {
            EXPECT_TRUE(admin.scripts.isEmpty()) << "the rules stay in force";
            EXPECT_TRUE(manager->killSwitchEnabled());
            // Its connection lets its own node out beside the old rules, then replaces them.
            ASSERT_FALSE(connectTo(testNode(QStringLiteral("203.0.113.9"))));
            ASSERT_FALSE(admin.scripts.isEmpty());
            EXPECT_TRUE(admin.scripts.first().contains(QStringLiteral("pass out quick proto tcp to 203.0.113.9")));
            EXPECT_TRUE(manager->killSwitchEnabled());
        } else {
            EXPECT_EQ(admin.scripts, QStringList{kFlush});
            EXPECT_FALSE(manager->killSwitchEnabled());
            EXPECT_FALSE(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded));
        }
    }

    // Without a marker a launch touches nothing.
    core.settings.store->remove(SettingsKeys::killSwitchRulesLoaded);
    manager = makeManager(timings());
    admin.scripts.clear();
    QCoro::waitFor(manager->recoverLeftoverKillSwitch());
    EXPECT_TRUE(admin.scripts.isEmpty());
    EXPECT_FALSE(manager->killSwitchEnabled());
}

TEST_F(PacketFilterTest, TheKillSwitchHoldsThroughAnAutomaticReconnect)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(testNode()));
    admin.scripts.clear();
    QList<bool> published;
    QObject::connect(manager.get(), &VpnManager::killSwitchEnabledChanged,
                     [&] { published.append(manager->killSwitchEnabled()); });

    killCore();
    // The reconnect has finished once it logs the connection.
    waitFor([&] { return cores().size() == 2 && messages().filter(QStringLiteral("已连接到")).size() == 2; });
    EXPECT_EQ(admin.scripts, QStringList{kKillSwitchScript}) << "the rules are replaced in one step, never released";
    EXPECT_TRUE(manager->killSwitchEnabled());
    EXPECT_FALSE(published.contains(false)) << "not off for a moment either";
    EXPECT_FALSE(messages().contains(QStringLiteral("🔓 网络锁已关闭")));
}

// A switch lets the new node out before its core dials it, in one load: the old node, whose
// connection has ended, goes with it, and its name is never looked up again, however it resolves
// by now. Not loaded a second time once connected: the new node's name is looked up once.
TEST_F(PacketFilterTest, ASwitchLetsOnlyTheNewNodeOutBeforeItsCoreStartsWhateverBecameOfTheOldName)
{
    resolved.insert(QStringLiteral("tokyo_1.nodes.example"), {QHostAddress(QStringLiteral("203.0.113.7"))});
    resolved.insert(QStringLiteral("seoul_1.nodes.example"), {QHostAddress(QStringLiteral("198.51.100.9"))});
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"), QStringLiteral("tokyo_1.nodes.example"))));
    // The old node is retired: its name resolves to nothing any more.
    resolved.remove(QStringLiteral("tokyo_1.nodes.example"));
    askedNames.clear();
    admin.scripts.clear();
    QStringList scriptsWhenTheCoreStarted;
    core.launcher.configure = [&](FakeChildProcess&) { scriptsWhenTheCoreStarted = admin.scripts; };

    ASSERT_FALSE(connectTo(node(2, QStringLiteral("Seoul"), QStringLiteral("seoul_1.nodes.example"))))
        << messages().join(QLatin1Char('\n')).toStdString();
    const auto seoulOnly = PacketFilterScripts::killSwitchStart({QStringLiteral("198.51.100.9")});
    EXPECT_EQ(scriptsWhenTheCoreStarted, QStringList{seoulOnly});
    EXPECT_EQ(admin.scripts, QStringList{seoulOnly});
    EXPECT_EQ(askedNames, QStringList{QStringLiteral("seoul_1.nodes.example")});
    EXPECT_TRUE(manager->killSwitchEnabled());
    EXPECT_FALSE(messages().contains(QStringLiteral("🔓 网络锁已关闭")));
    EXPECT_TRUE(messages().contains(QStringLiteral("从 Tokyo 断开")))
        << "the switch still logs the end of the old connection";

    QCoro::waitFor(manager->disconnect());
    EXPECT_EQ(admin.scripts.last(), kFlush) << "the user's disconnect releases it";
    EXPECT_FALSE(manager->killSwitchEnabled());
}

TEST_F(PacketFilterTest, AFailedSwitchKeepsTheKillSwitchUntilTheUserDisconnects)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"))));
    core.launcher.configure = [](FakeChildProcess& child) { child.startSucceeds = false; };
    admin.scripts.clear();

    ASSERT_TRUE(connectTo(node(2, QStringLiteral("Seoul"), QStringLiteral("198.51.100.9"))));
    EXPECT_EQ(manager->state(), ConnectionState::disconnected);
    EXPECT_TRUE(manager->killSwitchEnabled());
    EXPECT_FALSE(admin.scripts.contains(kFlush));

    QCoro::waitFor(manager->disconnect());
    EXPECT_EQ(admin.scripts.last(), kFlush);
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_EQ(log().last(), (Line{Type::disconnected, QStringLiteral("已断开"), std::nullopt}));
}

TEST_F(PacketFilterTest, ABlockWithoutATunnelLetsOutTheServiceAndNothingElse)
{
    // Each way the block comes to hold without a tunnel: taken over at launch, kept by a
    // failed connect, left by a switch to a node the rules cannot let out.
    struct Case {
        const char* name;
        std::function<void()> blockWithoutTunnel;
    };
    // The service's name reaches the rules as its address.
    resolved.insert(QStringLiteral("api.service.example"), {QHostAddress(QStringLiteral("192.0.2.60"))});
    const auto serviceLetOut = [](const QString& script) {
        return script.contains(QLatin1String("pass out quick proto tcp to 192.0.2.60\n"))
            && script.contains(QLatin1String("pass out quick proto tcp to 192.0.2.50\n"))
            && script.count(QLatin1String("proto tcp to ")) == 2;
    };
    const Case cases[] = {
        {"taken over at launch",
         [this] {
             // The probe learns nothing: the record of this run of the system decides.
             core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
             core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, BootSession::current());
             QCoro::waitFor(manager->recoverLeftoverKillSwitch());
         }},
        {"kept by a failed connect",
         [this] {
             ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"))));
             core.launcher.configure = [](FakeChildProcess& child) { child.startSucceeds = false; };
             ASSERT_TRUE(connectTo(node(2, QStringLiteral("Seoul"), QStringLiteral("198.51.100.9"))));
         }},
        {"a switch to a node the rules cannot let out",
         [this] {
             ASSERT_FALSE(connectTo(node(1, QStringLiteral("Tokyo"))));
             ASSERT_TRUE(connectTo(node(2, QStringLiteral("Seoul"), QStringLiteral("nowhere_to.example"))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.launcher.configure = {};
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
        manager = makeManager(timings());
        manager->setServiceHosts([] {
            return QStringList{QStringLiteral("api.service.example"), QStringLiteral("192.0.2.50")};
        });
        admin.scripts.clear();
        c.blockWithoutTunnel();
        EXPECT_EQ(manager->state(), ConnectionState::disconnected);
        EXPECT_TRUE(manager->killSwitchEnabled());
        ASSERT_FALSE(admin.scripts.isEmpty());
        EXPECT_TRUE(serviceLetOut(admin.scripts.last())) << admin.scripts.last().toStdString();

        // The next connection lets its node out beside the service, then only the node.
        core.launcher.configure = {};
        ASSERT_FALSE(connectTo(node(3, QStringLiteral("Osaka"), QStringLiteral("203.0.113.30"))));
        EXPECT_FALSE(admin.scripts.last().contains(QLatin1String("192.0.2.60")));
        EXPECT_TRUE(admin.scripts.last().contains(QLatin1String("pass out quick proto tcp to 203.0.113.30\n")));
        QCoro::waitFor(manager->disconnect());
    }
}

TEST_F(PacketFilterTest, AKillSwitchTurnedOffDuringAReconnectIsReleasedWhenItIsUp)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(testNode()));
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, false);
    killCore();
    // The reconnect has finished once it logs the connection.
    waitFor([&] { return cores().size() == 2 && messages().filter(QStringLiteral("已连接到")).size() == 2; });
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_EQ(admin.scripts.last(), kFlush);
}

TEST_F(PacketFilterTest, HostileServerTextsNeverReachAScriptNorTheResolverAndLetNothingOut)
{
    connectToNode();
    const auto unsafe
        = Line{Type::error, QStringLiteral("🔒 网络锁设置失败: 节点地址不是合法的主机名或 IP 地址"), std::nullopt};
    for (const auto& server : kHostileValues) {
        SCOPED_TRACE(server.toStdString());
        admin.scripts.clear();
        published(*manager).setConnectedNode(testNode(server));
        QCoro::waitFor(manager->enableKillSwitch());
        // The block holds, letting no server out: the old node carries no tunnel any more.
        ASSERT_EQ(admin.scripts.size(), 1);
        EXPECT_TRUE(admin.scripts[0].contains(QLatin1String("block out all")));
        EXPECT_FALSE(admin.scripts[0].contains(QLatin1String("proto tcp to ")));
        EXPECT_TRUE(log().contains(unsafe));
        EXPECT_TRUE(manager->killSwitchEnabled());
    }
    for (const auto& asked : std::as_const(askedNames))
        EXPECT_FALSE(asked.contains(QLatin1Char(' ')) || asked.contains(QLatin1Char('\n'))
                     || asked.contains(QLatin1Char('%')))
            << "looked up: " << asked.toStdString();
    for (const auto& server :
         {QStringLiteral("hk1.nodes.example"), QStringLiteral("2001:db8::7"), QStringLiteral("a-1.B2.example")}) {
        admin.scripts.clear();
        published(*manager).setConnectedNode(testNode(server));
        QCoro::waitFor(manager->enableKillSwitch());
        ASSERT_EQ(admin.scripts.size(), 1) << server.toStdString();
        EXPECT_TRUE(admin.scripts.first().contains(QStringLiteral("pass out quick proto tcp to ") + server
                                                   + QLatin1Char('\n')));
    }
}

TEST_F(PacketFilterTest, ANodeNameTheRulesRefuseIsLetOutByTheAddressesItResolvesTo)
{
    struct Case {
        QString name;
        QList<QHostAddress> addresses;
        QStringList passed;
    };
    const QList<Case> cases{
        {QStringLiteral("node_b.example"),
         {QHostAddress(QStringLiteral("203.0.113.9"))},
         {QStringLiteral("203.0.113.9")}},
        {QStringLiteral("nodeb.example."),
         {QHostAddress(QStringLiteral("203.0.113.10")), QHostAddress(QStringLiteral("2001:db8::10"))},
         {QStringLiteral("203.0.113.10"), QStringLiteral("2001:db8::10")}},
        {QStringLiteral("nodeb"), {QHostAddress(QStringLiteral("203.0.113.11"))}, {QStringLiteral("203.0.113.11")}},
    };
    connectToNode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        resolved.insert(c.name, c.addresses);
        admin.scripts.clear();
        published(*manager).setConnectedNode(testNode(c.name));
        QCoro::waitFor(manager->enableKillSwitch());
        ASSERT_EQ(admin.scripts.size(), 1);
        for (const auto& address : c.passed)
            EXPECT_TRUE(admin.scripts[0].contains(QStringLiteral("pass out quick proto tcp to ") + address
                                                  + QLatin1Char('\n')));
        EXPECT_FALSE(admin.scripts[0].contains(c.name));
        EXPECT_EQ(messages().last(), QStringLiteral("🔒 网络锁已开启,非 VPN 流量已被阻止"));
    }
}

// A node's name that the rules cannot hold is looked up for at most the limit: a resolver that
// does not answer fails that node, and a release queued behind it does not wait for the resolver.
TEST_F(PacketFilterTest, ANodeNameThatDoesNotAnswerHoldsUpNoReleaseQueuedBehindIt)
{
    // The look-up of the silent name ends only when the test lets it, after the release.
    const auto answerNow = std::make_shared<QSemaphore>();
    const auto answered = std::make_shared<QSemaphore>();
    const auto silent = QStringLiteral("silent_node.example");
    const auto resolve = [answerNow, answered](const QString&) -> QList<QHostAddress> {
        answerNow->acquire();
        answered->release();
        return {QHostAddress(QStringLiteral("192.0.2.61"))};
    };
    CommandQueue commands;
    PacketFilter filter([this]() -> AdminScriptRunner& { return admin; }, commands, resolve,
                        std::chrono::milliseconds(200));
    auto loading = filter.loadKillSwitch({silent});
    auto releasing = filter.releaseKillSwitch();
    const bool releasedMeanwhile = QTest::qWaitFor([&] { return releasing.isReady(); }, 5000);
    answerNow->release();
    ASSERT_TRUE(releasedMeanwhile) << "the release waited for the silent name";
    EXPECT_TRUE(QCoro::waitFor(std::move(releasing)).block);
    EXPECT_EQ(QCoro::waitFor(std::move(loading)), PacketFilter::Load::unsafeServer);
    EXPECT_EQ(admin.scripts, QStringList{kFlush}) << "nothing loaded for the silent name";
    ASSERT_TRUE(answered->tryAcquire(1, 5000)) << "the late look-up ends on its own";
}

TEST_F(PacketFilterTest, ANodeNameThatResolvesToNothingTheRulesCanHoldIsNeverConnected)
{
    resolved.insert(QStringLiteral("scoped_only.example"), {QHostAddress(QStringLiteral("fe80::1%lo"))});
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    for (const auto& name : {QStringLiteral("nowhere_to.example"), QStringLiteral("scoped_only.example")}) {
        SCOPED_TRACE(name.toStdString());
        admin.scripts.clear();
        const auto failure = connectTo(testNode(name));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), VpnError::Kind::nodeNotLetOut);
        EXPECT_EQ(manager->state(), ConnectionState::disconnected);
        EXPECT_TRUE(admin.scripts.isEmpty()) << "nothing was blocked before: the first connect changes nothing";
        EXPECT_FALSE(xray->isRunning());
    }
}

TEST_F(PacketFilterTest, TheListedProgramsAreLetOutWithEveryKillSwitchAndGoWithIt)
{
    // Chosen before any connection, and by an earlier run: only the stored list is there.
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail, kChat});
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    manager = makeManager(timings());
    ASSERT_FALSE(connectTo(testNode()));
    EXPECT_EQ(admin.scripts, (QStringList{kKillSwitchScript, splitScriptForMailAndChat()}));
    EXPECT_TRUE(messages().contains(QStringLiteral("分应用代理: 2 个应用已绕过 VPN")));

    // A reconnect replaces the block; the exemption stays loaded as it is.
    admin.scripts.clear();
    killCore();
    waitFor([&] { return cores().size() == 2 && messages().filter(QStringLiteral("已连接到")).size() == 2; });
    EXPECT_EQ(admin.scripts, QStringList{kKillSwitchScript});

    QCoro::waitFor(manager->disconnect());
    EXPECT_EQ(admin.scripts.last(), kFlush) << "released with the block";
    admin.scripts.clear();
    ASSERT_FALSE(connectTo(testNode()));
    EXPECT_EQ(admin.scripts, (QStringList{kKillSwitchScript, splitScriptForMailAndChat()})) << "and loaded with it";
}

TEST_F(PacketFilterTest, ListChangesApplyOnlyWhileTheKillSwitchHolds)
{
    connectToNode();
    QCoro::waitFor(manager->addSplitTunnelApp(kMail));
    EXPECT_TRUE(admin.scripts.isEmpty()) << "nothing to let it out past";
    EXPECT_EQ(core.settings.reopen()->value(SettingsKeys::splitTunnelApps).toArray(), QJsonArray{kMail});

    QCoro::waitFor(manager->enableKillSwitch());
    ASSERT_EQ(admin.scripts.size(), 2);
    EXPECT_EQ(admin.scripts.last(), PacketFilterScripts::splitRules({kMail}, ::getuid()));

    struct Step {
        const char* what;
        std::function<QCoro::Task<>()> change;
        QStringList scripts;
        QStringList list;
    };
    const Step steps[] = {
        {"add", [&] { return manager->addSplitTunnelApp(kChat); }, {splitScriptForMailAndChat()}, {kMail, kChat}},
        {"add again", [&] { return manager->addSplitTunnelApp(kMail); }, {}, {kMail, kChat}},
        // The rules in force are those it asks for: no script, and no prompt.
        {"remove one not listed",
         [&] { return manager->removeSplitTunnelApp(QStringLiteral("/usr/bin/none")); },
         {},
         {kMail, kChat}},
        {"remove",
         [&] { return manager->removeSplitTunnelApp(kMail); },
         {PacketFilterScripts::splitRules({kChat}, ::getuid())},
         {kChat}},
        {"remove the last", [&] { return manager->removeSplitTunnelApp(kChat); }, {kSplitFlush}, {}},
        {"remove from an empty list", [&] { return manager->removeSplitTunnelApp(kChat); }, {}, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        admin.scripts.clear();
        QCoro::waitFor(step.change());
        EXPECT_EQ(admin.scripts, step.scripts);
        EXPECT_EQ(manager->splitTunnelApps(), step.list);
    }
    EXPECT_EQ(messages().filter(QStringLiteral("分应用代理:")).last(),
              QStringLiteral("分应用代理: 0 个应用已绕过 VPN"));
}

// The packet filter's reason, where it gives one, is in the line that says what holds.
TEST_F(PacketFilterTest, AFailedExemptionLeavesTheBlockWholeAndSaysSo)
{
    const struct {
        const char* what;
        QString output;
        QString line;
    } cases[] = {
        {"no reason given", {}, QStringLiteral("分应用代理未生效,所选应用同样被网络锁拦截")},
        {"the packet filter's reason", kNoControlGroups + QLatin1Char('\n'),
         QStringLiteral("分应用代理未生效,所选应用同样被网络锁拦截 (") + kNoControlGroups + QLatin1Char(')')},
        // The steps before the one that failed print first; blanks close the output.
        {"the reason after lines of steps before it",
         QStringLiteral("stdin:1: program left out (/opt/Mail Tool/mail is a shell)\r\n\n") + kNoControlGroups
             + QStringLiteral("\n  \n"),
         QStringLiteral("分应用代理未生效,所选应用同样被网络锁拦截 (") + kNoControlGroups + QLatin1Char(')')},
    };
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        admin.handler = [&c](const QString& script) {
            const bool split = script.contains(PacketFilterScripts::splitAnchor + QStringLiteral(" -f"));
            return AdminScriptResult{!split, split ? c.output : QString(), {}};
        };
        connectToNode();
        QCoro::waitFor(manager->enableKillSwitch());
        EXPECT_TRUE(manager->killSwitchEnabled());
        EXPECT_EQ(log().mid(log().size() - 3),
                  (QList<Line>{{Type::info, QStringLiteral("🔒 网络锁已开启,非 VPN 流量已被阻止"), std::nullopt},
                               {Type::warning, QStringLiteral("分应用代理规则设置失败"), std::nullopt},
                               {Type::warning, c.line, std::nullopt}}));
        QCoro::waitFor(manager->disconnect());
    }
}

// While the kill switch holds, a change of the list whose load was refused or failed leaves what is
// let out as it was, and says so. A removal leaves the list (shown and stored) as the rules hold
// it, and can be tried again; an addition is listed all the same, as the user chose it, and is
// not let out until a later load lets it out.
TEST_F(PacketFilterTest, AListChangeWhoseRulesDoNotLoadLeavesWhatIsLetOutAsItWas)
{
    const QString third = ListedProgramFiles::installed(QStringLiteral("Third Tool/third"));
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail, kChat});
    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    const QStringList listed{kMail, kChat};
    ASSERT_EQ(manager->splitTunnelLetOut(), listed);

    // An addition's line gives the packet filter's reason where it gave one.
    const struct {
        const char* what;
        AdminScriptResult answer;
        QString additionReason;
    } failures[] = {
        {"the administrator prompt dismissed",
         {false, {}, QStringLiteral("dismissed"), AdminScriptResult::Refusal::notAuthorized},
         QStringLiteral("当前规则未放行")},
        {"the packet filter failed",
         {false, QStringLiteral("stdin:1: syntax error\n"), QStringLiteral("status 1")},
         QStringLiteral("stdin:1: syntax error")},
        {"the packet filter cannot tell programs apart",
         {false, kNoControlGroups + QLatin1Char('\n'), QStringLiteral("status 1")},
         kNoControlGroups},
    };
    for (const auto& failure : failures) {
        const struct {
            const char* what;
            std::function<QCoro::Task<>()> change;
            QStringList listAfter;
            QString failureLine;
        } changes[] = {
            {"remove", [&] { return manager->removeSplitTunnelApp(kChat); }, listed,
             QStringLiteral("分应用代理: 未能移除 ") + kChat + QStringLiteral(",规则未更新,请重试")},
            {"add", [&] { return manager->addSplitTunnelApp(third); }, listed + QStringList{third},
             QStringLiteral("分应用代理: 未放行 ") + third + QStringLiteral(" (") + failure.additionReason
                 + QLatin1Char(')')},
        };
        SCOPED_TRACE(failure.what);
        admin.handler = [&](const QString& script) {
            return script.contains(PacketFilterScripts::splitAnchor + QStringLiteral(" -f"))
                ? failure.answer
                : AdminScriptResult{true, {}, {}};
        };
        for (const auto& change : changes) {
            SCOPED_TRACE(change.what);
            admin.scripts.clear();
            QCoro::waitFor(change.change());
            EXPECT_EQ(admin.scripts.size(), 1) << "asked once";
            EXPECT_EQ(manager->splitTunnelApps(), change.listAfter);
            EXPECT_EQ(core.settings.reopen()->value(SettingsKeys::splitTunnelApps).toArray(),
                      QJsonArray::fromStringList(change.listAfter));
            EXPECT_EQ(manager->splitTunnelLetOut(), listed) << "the rules of before hold";
            EXPECT_EQ(messages().mid(messages().size() - 2),
                      (QStringList{QStringLiteral("分应用代理规则设置失败"), change.failureLine}));
        }
        EXPECT_TRUE(messages().filter(QStringLiteral("所选应用同样被网络锁拦截")).isEmpty())
            << "the programs of before are still let out";

        // Tried again, and loaded: the addition listed meanwhile is let out with it.
        admin.handler = {};
        QCoro::waitFor(manager->removeSplitTunnelApp(kChat));
        EXPECT_EQ(manager->splitTunnelApps(), (QStringList{kMail, third}));
        EXPECT_EQ(manager->splitTunnelLetOut(), (QStringList{kMail, third}));
        EXPECT_EQ(messages().last(), QStringLiteral("分应用代理: 2 个应用已绕过 VPN"));
        QCoro::waitFor(manager->removeSplitTunnelApp(third));
        QCoro::waitFor(manager->addSplitTunnelApp(kChat));
        ASSERT_EQ(manager->splitTunnelApps(), listed);
        ASSERT_EQ(manager->splitTunnelLetOut(), listed);
    }
}

// Changes asked while one is still loading (its prompt open) take their turns: each starts from
// the list the one before it left, so none undoes another.
TEST_F(PacketFilterTest, ChangesOfTheListTakeTurnsEachFromTheListTheOneBeforeLeft)
{
    const QString third = ListedProgramFiles::installed(QStringLiteral("Third Tool/third"));
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail, kChat});
    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    admin.scripts.clear();
    auto first = manager->removeSplitTunnelApp(kMail);
    auto second = manager->removeSplitTunnelApp(kChat);
    auto last = manager->addSplitTunnelApp(third);
    QCoro::waitFor(std::move(last));
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    EXPECT_EQ(admin.scripts,
              (QStringList{PacketFilterScripts::splitRules({kChat}, ::getuid()), kSplitFlush,
                           PacketFilterScripts::splitRules({third}, ::getuid())}));
    EXPECT_EQ(manager->splitTunnelApps(), QStringList{third});
    EXPECT_EQ(manager->splitTunnelLetOut(), QStringList{third});
}

// The root side leaves out a program's rule it refuses, and says so by the rule's line: such an
// entry is counted, logged and published as not let out, whatever this side judged. It stays
// listed, and the next load of the block asks for no new exemption.
TEST_F(PacketFilterTest, WhatTheRootSideLeftOutIsNeverCountedAsLetOut)
{
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail, kChat});
    connectToNode();
    const QString leftOut = QStringLiteral(": program left out, it would let out more than one application\n");
    const QString applied = QStringLiteral("Split tunnel rules applied\n");
    const struct {
        QString said;
        QStringList letOut;
    } cases[] = {
        {applied, {kMail, kChat}},
        {QStringLiteral("stdin:2") + leftOut + applied, {kMail}},
        {QStringLiteral("stdin:1") + leftOut + QStringLiteral("stdin:2") + leftOut + applied, {}},
        {QStringLiteral("stdin:3") + leftOut + applied, {kMail, kChat}},
        {QStringLiteral("pfctl: stdin:1") + leftOut + applied, {kMail, kChat}},
        {QStringLiteral("stdin:1: syntax error\n") + applied, {kMail, kChat}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.toStdString());
        admin.handler = [&](const QString& script) {
            const bool split = script.contains(PacketFilterScripts::splitAnchor + QStringLiteral(" -f"));
            return AdminScriptResult{true, split ? c.said : QString(), {}};
        };
        QCoro::waitFor(manager->disableKillSwitch());
        EXPECT_TRUE(manager->splitTunnelLetOut().isEmpty()) << "released with the block";
        const auto before = messages().size();
        QCoro::waitFor(manager->enableKillSwitch());
        ASSERT_TRUE(manager->killSwitchEnabled());
        EXPECT_EQ(manager->splitTunnelLetOut(), c.letOut);
        EXPECT_EQ(manager->splitTunnelApps(), (QStringList{kMail, kChat}));
        const auto lines = messages().mid(before);
        EXPECT_EQ(lines.last(), QStringLiteral("分应用代理: %1 个应用已绕过 VPN").arg(c.letOut.size()));
        for (const auto& path : {kMail, kChat})
            EXPECT_EQ(
                lines.contains(QStringLiteral("分应用代理: 未放行 ") + path + QStringLiteral(" (规则加载时被拒绝)")),
                !c.letOut.contains(path))
                << path.toStdString();
    }
    admin.scripts.clear();
    QCoro::waitFor(manager->enableKillSwitch());
    EXPECT_EQ(admin.scripts, QStringList{kKillSwitchScript}) << "the exemption in force is the one asked for";
}

// A listed link is let out by what it links to; counted as let out when that may be listed, and
// never listed when it is a program that runs others.
TEST_F(PacketFilterTest, AListedLinkCountsAsItsTargetDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir folder(dir.path());
    ASSERT_TRUE(folder.mkpath(QStringLiteral("Chat Tool")));
    QFile program(folder.filePath(QStringLiteral("Chat Tool/chat")));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("\177ELF");
    program.close();
    const auto link = folder.filePath(QStringLiteral("chat"));
    const auto shell = folder.filePath(QStringLiteral("terminal"));
    ASSERT_TRUE(QFile::link(program.fileName(), link));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/bash"), shell));
    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    admin.scripts.clear();
    QCoro::waitFor(manager->addSplitTunnelApp(link));
    EXPECT_EQ(admin.scripts, QStringList{PacketFilterScripts::splitRules({link}, ::getuid())});
    EXPECT_EQ(manager->splitTunnelLetOut(), QStringList{link});
    EXPECT_EQ(messages().last(), QStringLiteral("分应用代理: 1 个应用已绕过 VPN"));
    QCoro::waitFor(manager->addSplitTunnelApp(shell));
    EXPECT_EQ(manager->splitTunnelApps(), QStringList{link});
    EXPECT_EQ(messages().last(),
              QStringLiteral("分应用代理: 未放行 ") + shell + QStringLiteral(" (")
                  + ExemptedProgram::reasonText(ExemptedProgram::Refusal::sharedLauncher) + QLatin1Char(')'));
}

TEST_F(PacketFilterTest, HostileApplicationPathsStayOneEncodedWordOfTheRules)
{
    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    static const QRegularExpression ruleLine(
        QStringLiteral(R"re(^pass out proto \{tcp, udp\} from any to any user \d+ program "([A-Za-z0-9._~/%-]*)"$)re"));
    for (const auto& value : kHostileValues) {
        // Absolute, as the list takes only absolute paths, and there: a missing file is left out.
        const QString path = ListedProgramFiles::installed(QStringLiteral("Hostile/") + value);
        SCOPED_TRACE(value.toStdString());
        ASSERT_FALSE(path.isEmpty());
        admin.scripts.clear();
        QCoro::waitFor(manager->addSplitTunnelApp(path));
        ASSERT_EQ(admin.scripts.size(), 1);
        const auto lines = admin.scripts.first().split(QLatin1Char('\n'));
        const auto rule = ruleLine.match(lines.value(lines.indexOf(QStringLiteral("EOF")) - 1));
        ASSERT_TRUE(rule.hasMatch()) << admin.scripts.first().toStdString();
        EXPECT_EQ(QUrl::fromPercentEncoding(rule.captured(1).toUtf8()), path);
        QCoro::waitFor(manager->removeSplitTunnelApp(path));
    }
}

TEST_F(PacketFilterTest, TheApplicationListIsReadBackFromTheSettings)
{
    struct Case {
        QJsonValue stored;
        QStringList apps;
    };
    const Case cases[] = {
        {QJsonArray{QStringLiteral("/Applications/A.app"), QStringLiteral("/Applications/B.app")},
         {QStringLiteral("/Applications/A.app"), QStringLiteral("/Applications/B.app")}},
        {QJsonValue(QStringLiteral("/Applications/A.app")), {}},
        {QJsonArray{QStringLiteral("/Applications/A.app"), 3}, {}},
        {QJsonValue(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        if (c.stored.isUndefined() || c.stored.isNull())
            core.settings.store->remove(SettingsKeys::splitTunnelApps);
        else
            core.settings.store->setValue(SettingsKeys::splitTunnelApps, c.stored);
        manager->loadSplitTunnelApps();
        EXPECT_EQ(manager->splitTunnelApps(), c.apps);
    }
}

// The settings file is the user's to edit, and the entry point takes any path: neither may let
// out more than the chosen application. A stored entry that is refused, or whose file is gone,
// stays listed, as the user left it, but is left out of the rules and of the count with a line of
// the log that names it and says why.
TEST_F(PacketFilterTest, TheListNeverLetsOutWhatLetsOutMoreThanOneApplication)
{
    const struct {
        QString path;
        ExemptedProgram::Refusal refusal;
    } refused[] = {
        {QStringLiteral("/"), ExemptedProgram::Refusal::systemFolder},
        {QStringLiteral("//usr//bin"), ExemptedProgram::Refusal::systemFolder},
        {QStringLiteral("/home"), ExemptedProgram::Refusal::usersFolder},
        {QStringLiteral("/bin/sh"), ExemptedProgram::Refusal::sharedLauncher},
        {QStringLiteral("/usr/bin/perl5.36-x86_64-linux-gnu"), ExemptedProgram::Refusal::sharedLauncher},
        {QStringLiteral("usr/bin"), ExemptedProgram::Refusal::notAbsolute},
        // Stored by the folder of a version an upgrade has removed since.
        {ListedProgramFiles::folder().path() + QStringLiteral("/Mail Tool/app-1.0/mail"),
         ExemptedProgram::Refusal::missing},
    };
    QStringList stored;
    for (const auto& entry : refused)
        stored.append(entry.path);
    // The settings file's text is data: the log shows it on one line, cut.
    const QString hostile = QStringLiteral("relative\n\u2028\u202Epath") + QString(400, QLatin1Char('x'));
    stored.insert(1, kMail);
    stored.append(hostile);
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray::fromStringList(stored));
    manager->loadSplitTunnelApps();
    EXPECT_EQ(manager->splitTunnelApps(), stored);
    EXPECT_EQ(core.settings.reopen()->value(SettingsKeys::splitTunnelApps).toArray(),
              QJsonArray::fromStringList(stored))
        << "kept as stored";

    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    ASSERT_TRUE(manager->killSwitchEnabled());
    EXPECT_EQ(admin.scripts.last(), PacketFilterScripts::splitRules({kMail}, ::getuid())) << "the others left out";
    const auto lines = messages().filter(QStringLiteral("分应用代理: 未放行 "));
    ASSERT_EQ(lines.size(), qsizetype(std::size(refused)) + 1) << "one line per refused entry";
    for (const auto& entry : refused)
        EXPECT_TRUE(lines.contains(QStringLiteral("分应用代理: 未放行 ") + entry.path + QStringLiteral(" (")
                                   + ExemptedProgram::reasonText(entry.refusal) + QLatin1Char(')')))
            << entry.path.toStdString();
    const auto& hostileLine = lines.last();
    EXPECT_TRUE(hostileLine.startsWith(QStringLiteral("分应用代理: 未放行 relative"))) << hostileLine.toStdString();
    for (const auto c : {u'\n', u'\u2028', u'\u202E'})
        EXPECT_FALSE(hostileLine.contains(QChar(c))) << int(c);
    EXPECT_LT(hostileLine.size(), 220);
    EXPECT_EQ(messages().last(), QStringLiteral("分应用代理: 1 个应用已绕过 VPN"));

    // Removed by the user, an entry goes from the stored list; the rules in force, which leave it
    // out, stay as they are.
    admin.scripts.clear();
    QCoro::waitFor(manager->removeSplitTunnelApp(QStringLiteral("/bin/sh")));
    stored.removeAll(QStringLiteral("/bin/sh"));
    EXPECT_EQ(core.settings.reopen()->value(SettingsKeys::splitTunnelApps).toArray(),
              QJsonArray::fromStringList(stored));
    EXPECT_TRUE(admin.scripts.isEmpty());

    // Through the entry point a refused path is never listed.
    QCoro::waitFor(manager->removeSplitTunnelApp(QStringLiteral("/")));
    admin.scripts.clear();
    for (const auto& path : {QStringLiteral("/"), QStringLiteral("/usr/bin/env"), QStringLiteral("/tmp")}) {
        SCOPED_TRACE(path.toStdString());
        const auto before = manager->splitTunnelApps();
        QCoro::waitFor(manager->addSplitTunnelApp(path));
        EXPECT_EQ(manager->splitTunnelApps(), before);
        EXPECT_TRUE(admin.scripts.isEmpty());
        EXPECT_TRUE(messages().last().startsWith(QStringLiteral("分应用代理: 未放行 ") + path));
    }
}

TEST_F(PacketFilterTest, CleanUpReportsEachStep)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    connectToNode();
    published(*manager).setSystemProxyEnabled(true);
    admin.scripts.clear();
    processes.clear();

    const auto result = QCoro::waitFor(manager->cleanupSystemConfig(true));
    EXPECT_EQ(core.settings.reopen()->boolValue(SettingsKeys::killSwitchEnabled), false)
        << "a clean system is the user's wish";
    EXPECT_EQ(networksetupCalls(), QStringList{QStringLiteral("-setsocksfirewallproxystate Wi-Fi off")});
    expectEveryStepDone(result);
}

// The clean-up's commands in the order they run, networksetup through sudo and the administrator
// scripts together: the SOCKS proxy off (through a script when sudo refuses), the packet filter
// emptied, the sudo entry removed. Each step's outcome is reported on its own.
TEST_F(PacketFilterTest, CleanUpRunsItsStepsInOrderAndReportsEachOnItsOwn)
{
    const QString sudoOff
        = QStringLiteral("/usr/bin/sudo -n /usr/sbin/networksetup -setsocksfirewallproxystate Wi-Fi off");
    const QString scriptOff = QStringLiteral("/usr/sbin/networksetup -setsocksfirewallproxystate 'Wi-Fi' off 2>&1");
    const QString removal = QStringLiteral("rm -f /etc/sudoers.d/velmorand-networksetup 2>/dev/null");
    struct Case {
        const char* name;
        bool hasService;
        bool sudoOffSucceeds;
        bool scriptOffSucceeds;
        bool flushSucceeds;
        bool removalSucceeds;
        QStringList steps;
        VpnManager::CleanupResult expected;
    };
    const Case cases[] = {
        {"all done", true, true, true, true, true, {sudoOff, kFlush, removal}, {true, true, true}},
        {"proxy by script", true, false, true, true, true, {sudoOff, scriptOff, kFlush, removal}, {true, true, true}},
        {"proxy refused", true, false, false, true, true, {sudoOff, scriptOff, kFlush, removal}, {false, true, true}},
        {"no network service", false, true, true, true, true, {kFlush, removal}, {false, true, true}},
        {"packet filter refused", true, true, true, false, true, {sudoOff, kFlush, removal}, {true, false, true}},
        {"sudo entry refused", true, true, true, true, false, {sudoOff, kFlush, removal}, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listing = c.hasService ? "Wi-Fi\nEthernet\n" : "";
        failing = c.sudoOffSucceeds ? QStringList{} : QStringList{QStringLiteral("-setsocksfirewallproxystate")};
        // Written on the command queue's thread, read once the clean-up has ended.
        QStringList steps;
        processes.setHandler([this, &steps](const ProcessRequest& request) {
            if (request.program == QLatin1String("/usr/bin/sudo"))
                steps.append(request.commandLine());
            return answer(request);
        });
        admin.handler = [&](const QString& script) {
            steps.append(script);
            const bool succeeds = script == scriptOff ? c.scriptOffSucceeds
                : script == kFlush                    ? c.flushSucceeds
                : script == removal                   ? c.removalSucceeds
                                                      : false;
            return AdminScriptResult{succeeds, {}, {}};
        };
        manager = makeManager(timings());

        const auto result = QCoro::waitFor(manager->cleanupSystemConfig(true));
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(result.proxyOff, c.expected.proxyOff);
        EXPECT_EQ(result.pfCleared, c.expected.pfCleared);
        EXPECT_EQ(result.sudoersRemoved, c.expected.sudoersRemoved);
    }
}

TEST_F(PacketFilterTest, CleanUpFallsBackToAnAdministratorScriptAndGoesOnAfterFailures)
{
    failing = QStringList{QStringLiteral("-setsocksfirewallproxystate")};
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    admin.handler = [](const QString& script) {
        return AdminScriptResult{script.startsWith(QStringLiteral("/usr/sbin/networksetup")), {}, {}};
    };
    auto result = QCoro::waitFor(manager->cleanupSystemConfig(true));
    EXPECT_TRUE(result.proxyOff);
    EXPECT_FALSE(result.pfCleared);
    EXPECT_EQ(core.settings.reopen()->boolValue(SettingsKeys::killSwitchEnabled), true)
        << "the rules may still be loaded";
    EXPECT_FALSE(result.sudoersRemoved);
    EXPECT_EQ(admin.scripts.first(),
              QStringLiteral("/usr/sbin/networksetup -setsocksfirewallproxystate 'Wi-Fi' off 2>&1"));
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("系统代理已清理"), QStringLiteral("移除免密权限失败")}));

    admin.handler = [](const QString&) { return AdminScriptResult{false, {}, {}}; };
    admin.scripts.clear();
    result = QCoro::waitFor(manager->cleanupSystemConfig(false));
    EXPECT_FALSE(result.proxyOff);
    EXPECT_FALSE(result.sudoersRemoved);
    EXPECT_EQ(admin.scripts.size(), 2) << "no removal unless asked";
    EXPECT_EQ(messages().last(), QStringLiteral("系统代理清理失败(权限受限)"));

    listing = "";
    manager = makeManager(timings());
    admin.handler = {};
    admin.scripts.clear();
    result = QCoro::waitFor(manager->cleanupSystemConfig(true));
    EXPECT_FALSE(result.proxyOff) << "no service";
    EXPECT_TRUE(result.pfCleared);
    EXPECT_TRUE(result.sudoersRemoved);
    EXPECT_EQ(admin.scripts.size(), 2);
}

// The clean-up behind the settings form: its commands run off the window's thread, so the window
// keeps drawing while the administrator prompt waits, and nothing is applied before they end.
TEST_F(PacketFilterTest, CleanUpKeepsTheEventLoopRunningAndAppliesItsOutcomeAtTheEnd)
{
    connectToNode();
    QCoro::waitFor(manager->enableKillSwitch());
    published(*manager).setSystemProxyEnabled(true);
    admin.scripts.clear();
    processes.clear();
    processes.hold([](const ProcessRequest& request) {
        return request.arguments.contains(QStringLiteral("-setsocksfirewallproxystate"));
    });

    std::optional<VpnManager::CleanupResult> result;
    auto task = [](VpnManager* vpn, std::optional<VpnManager::CleanupResult>* out) -> QCoro::Task<> {
        *out = co_await vpn->cleanupSystemConfig(true);
    }(manager.get(), &result);
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.waiting() == 1 && timerRan; }, 5000)) << "the loop ran on";
    EXPECT_FALSE(result);
    EXPECT_TRUE(manager->systemProxyEnabled()) << "nothing applied before the commands are done";
    processes.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 5000));

    expectEveryStepDone(*result);
}

TEST_F(PacketFilterTest, BackgroundCleanUpReportsEachFailureOnItsOwn)
{
    failing = QStringList{QStringLiteral("-setsocksfirewallproxystate")};
    admin.handler = [](const QString&) { return AdminScriptResult{false, {}, {}}; };
    auto result = QCoro::waitFor(manager->cleanupSystemConfig(true));
    EXPECT_FALSE(result.proxyOff);
    EXPECT_FALSE(result.pfCleared);
    EXPECT_FALSE(result.sudoersRemoved);
    EXPECT_EQ(admin.scripts.size(), 3) << "every step is tried";
    EXPECT_EQ(messages().mid(messages().size() - 2),
              (QStringList{QStringLiteral("系统代理清理失败(权限受限)"), QStringLiteral("移除免密权限失败")}));
}

TEST_F(PacketFilterTest, HostileServiceNamesAreOneQuotedWord)
{
    failing = QStringList{QStringLiteral("-setsocksfirewallproxystate")};
    for (const auto& service : kHostileValues) {
        if (service.isEmpty() || service.contains(QLatin1Char('\n')))
            continue; // a listing line can hold neither
        listing = service.toUtf8() + "\n";
        manager = makeManager(timings());
        admin.scripts.clear();
        QCoro::waitFor(manager->cleanupSystemConfig(false));
        ASSERT_FALSE(admin.scripts.isEmpty());
        EXPECT_EQ(admin.scripts.first(),
                  QStringLiteral("/usr/sbin/networksetup -setsocksfirewallproxystate ") + shellQuoted(service)
                      + QStringLiteral(" off 2>&1"));
    }
}

// The shell gives back exactly what was quoted, and runs nothing of it.
TEST(ShellQuoting, AQuotedWordReachesTheProgramUnchanged)
{
    QTemporaryDir dir;
    const auto marker = dir.filePath(QStringLiteral("pwned"));
    auto values = kHostileValues;
    values << QStringLiteral("$(touch ") + marker + QLatin1Char(')')
           << QStringLiteral("'; touch ") + marker + QStringLiteral("; '") << QStringLiteral("\\'\\\\\"$HOME\"")
           << QStringLiteral("''''");
    for (const auto& value : values) {
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + shellQuoted(value)});
        ASSERT_TRUE(shell.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), value);
    }
    EXPECT_FALSE(QFile::exists(marker));
}

// A stand-in of the macOS packet filter, in a folder of its own, that behaves as the real one
// does where it matters: "-e" fails when the filter is on, anchors count only when the main
// ruleset refers to them, and a load or a flush can be made to fail. The scripts run against it
// in a shell.
class ShellPacketFilter {
public:
    ShellPacketFilter()
    {
        QFile tool(dir.filePath(QStringLiteral("pfctl")));
        if (!tool.open(QIODevice::WriteOnly))
            return;
        tool.write(R"(#!/bin/sh
state=$(dirname "$0")
echo "pfctl $*" >> "$state/calls"
case "$*" in
  "-s rules") cat "$state/main" 2>/dev/null ;;
  "-s info") if [ -e "$state/enabled" ]; then echo "Status: Enabled for 0 days"; else echo "Status: Disabled"; fi ;;
  "-e") if [ -e "$state/enabled" ]; then echo "pfctl: pf already enabled" >&2; exit 1; fi; touch "$state/enabled" ;;
  "-f -") if [ -e "$state/ignore-main" ]; then cat > /dev/null; else grep '^anchor' | sed 's/$/ all/' > "$state/main"; fi ;;
  *"-f -") if [ -e "$state/fail-load" ]; then echo "stdin:3: syntax error" >&2; exit 1; fi; cat > "$state/anchor" ;;
  *"-F all") anchor=$(echo "$*" | sed 's/^-a //; s/ -F all$//; s|/|-|g')
    if [ -e "$state/fail-flush-$anchor" ]; then echo "no IP address found for node.example" >&2; exit 1; fi
    rm -f "$state/anchor" "$state/anchor-$anchor"; echo "rules cleared" >&2 ;;
esac
)");
        tool.close();
        ready = tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // The script with this stand-in in place of /sbin/pfctl, as the administrator runner reports it.
    AdminScriptResult run(QString script) const
    {
        script.replace(QStringLiteral("/sbin/pfctl"), shellQuoted(dir.filePath(QStringLiteral("pfctl"))));
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
        shell.waitForFinished();
        const bool succeeded = shell.exitStatus() == QProcess::NormalExit && shell.exitCode() == 0;
        return {succeeded, QString::fromUtf8(shell.readAllStandardOutput()),
                QString::fromUtf8(shell.readAllStandardError())};
    }

    void touch(const char* name) const { QFile(dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly); }
    void remove(const char* name) const { QFile::remove(dir.filePath(QLatin1String(name))); }
    // From now on the flush of this anchor fails, and only this one (none: "").
    void failFlushOf(const char* anchor) const
    {
        for (const auto* name : {"fail-flush-com.velmorand-split", "fail-flush-com.velmorand"})
            remove(name);
        if (*anchor)
            touch((std::string("fail-flush-") + anchor).c_str());
    }
    bool exists(const char* name) const { return QFile::exists(dir.filePath(QLatin1String(name))); }
    QString read(const char* name) const
    {
        QFile file(dir.filePath(QLatin1String(name)));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir;
    bool ready = false;
};

// The flushes of the release that fail, and what then stays: the block, or the programs'
// exemption.
const struct FlushFailure {
    const char* anchor;
    bool blockStays;
    bool exemptionStays;
} kFlushFailures[] = {{"", false, false}, {"com.velmorand-split", false, true}, {"com.velmorand", true, false}};

// The scripts themselves, run by a shell against the stand-in above.
class PacketFilterScriptTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(filter.ready); }

    struct Run {
        int exitCode = -1;
        QString output;
    };

    Run run(const QString& script) const
    {
        const auto result = filter.run(script);
        return {result.succeeded ? 0 : 1, result.output + result.error};
    }

    void touch(const char* name) const { filter.touch(name); }
    QString read(const char* name) const { return filter.read(name); }

    ShellPacketFilter filter;
};

TEST_F(PacketFilterScriptTest, TheKillSwitchIsReferencedEnabledAndReportedDone)
{
    const auto result = run(PacketFilterScripts::killSwitchStart({QStringLiteral("203.0.113.7")}));
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.endsWith(QStringLiteral("Kill Switch activated\n")));
    EXPECT_EQ(read("main"), QStringLiteral("anchor \"com.velmorand\" all\nanchor \"com.velmorand/split\" all\n"));
    EXPECT_TRUE(filter.exists("enabled"));
    EXPECT_TRUE(read("anchor").contains(QStringLiteral("pass out quick proto tcp to 203.0.113.7\n")));

    // Once more, with the filter on and the references in place: no second "-e", no reload.
    filter.remove("calls");
    EXPECT_EQ(run(PacketFilterScripts::killSwitchStart({QStringLiteral("203.0.113.7")})).exitCode, 0);
    const auto calls = read("calls");
    EXPECT_FALSE(calls.contains(QStringLiteral("pfctl -e\n")));
    EXPECT_FALSE(calls.contains(QStringLiteral("pfctl -f -\n")));
}

TEST_F(PacketFilterScriptTest, AFilterAlreadyOnIsNoFailure)
{
    touch("enabled");
    const auto result = run(PacketFilterScripts::splitRules({kMail}, 501));
    EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
    EXPECT_TRUE(result.output.endsWith(QStringLiteral("Split tunnel rules applied\n")));
}

TEST_F(PacketFilterScriptTest, AFailedLoadFailsTheScript)
{
    touch("fail-load");
    const auto result = run(PacketFilterScripts::killSwitchStart({QStringLiteral("203.0.113.7")}));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.output.contains(QStringLiteral("Kill Switch activated")));
}

TEST_F(PacketFilterScriptTest, RulesTheMainRulesetDoesNotReferToFailTheScript)
{
    touch("ignore-main");
    const auto result = run(PacketFilterScripts::killSwitchStart({QStringLiteral("203.0.113.7")}));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_FALSE(result.output.contains(QStringLiteral("Kill Switch activated")));
}

TEST_F(PacketFilterScriptTest, StoppingFlushesTheAnchorAndReportsHonestly)
{
    touch("enabled");
    touch("anchor");
    EXPECT_EQ(run(PacketFilterScripts::killSwitchStop()).exitCode, 0) << "the filter being on is no failure";
    EXPECT_FALSE(filter.exists("anchor"));
}

// The release empties both anchors whatever became of either flush. It fails when the block's
// flush failed, and says so on a line of its own when the split anchor's did.
TEST_F(PacketFilterScriptTest, TheReleaseFlushesBothAnchorsWhateverBecameOfEither)
{
    for (const auto& failure : kFlushFailures) {
        SCOPED_TRACE(failure.anchor);
        filter.remove("calls");
        filter.failFlushOf(failure.anchor);
        const auto result = filter.run(PacketFilterScripts::splitAndKillSwitchStop());
        EXPECT_EQ(!result.succeeded, failure.blockStays) << result.output.toStdString();
        const auto lines = result.output.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.contains(PacketFilterScripts::exemptionNotReleasedLine), failure.exemptionStays)
            << result.output.toStdString();
        EXPECT_EQ(lines.contains(PacketFilterScripts::exemptionReleasedLine), !failure.exemptionStays)
            << result.output.toStdString();
        EXPECT_EQ(read("calls"),
                  QStringLiteral("pfctl -a com.velmorand/split -F all\npfctl -a com.velmorand -F all\n"));
    }
}

// The lock is what the block does. A release that emptied the block shows the lock off, whatever
// became of the split anchor, whose failed flush the log names and whose marker stays, so that
// the next load of the rules replaces it; a release whose block stays shows the lock on. The
// programs let out follow the split anchor alone: emptied beside a block that stays, nothing is
// let out past it any more; a release that never ran (the prompt dismissed) leaves them as they
// were. So for the user's disconnect and for the clean-up, the scripts run by a shell.
TEST_F(PacketFilterTest, AReleaseIsJudgedByTheBlockWhateverBecameOfTheExemption)
{
    const ShellPacketFilter filter;
    ASSERT_TRUE(filter.ready);
    bool dismissed = false;
    admin.handler = [&filter, &dismissed](const QString& script) {
        return dismissed ? AdminScriptResult{false, {}, QStringLiteral("User canceled."),
                                             AdminScriptResult::Refusal::notAuthorized}
                         : filter.run(script);
    };
    // Each returns what its caller is told: whether the filter was emptied.
    const std::pair<const char*, std::function<bool()>> releases[] = {
        {"a disconnect",
         [this] {
             QCoro::waitFor(manager->disconnect());
             return !manager->killSwitchEnabled();
         }},
        {"the clean-up", [this] { return QCoro::waitFor(manager->cleanupSystemConfig(false)).pfCleared; }},
    };
    struct Release {
        std::string what;
        FlushFailure failure;
        bool dismissed;
    };
    QList<Release> cases;
    for (const auto& failure : kFlushFailures)
        cases.append({std::string("failing: ") + failure.anchor, failure, false});
    cases.append({"the prompt dismissed", {"", true, true}, true});
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail});
    for (const auto& c : std::as_const(cases)) {
        for (const auto& [way, release] : releases) {
            SCOPED_TRACE(std::string(way) + ", " + c.what);
            dismissed = false;
            filter.failFlushOf("");
            core.settings.store->remove(SettingsKeys::splitTunnelRulesLoaded);
            core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
            manager = makeManager(timings());
            ASSERT_FALSE(connectTo(testNode()));
            ASSERT_TRUE(manager->killSwitchEnabled()) << messages().join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(manager->splitTunnelLetOut(), QStringList{kMail});
            filter.failFlushOf(c.failure.anchor);
            dismissed = c.dismissed;
            EXPECT_EQ(release(), !c.failure.blockStays);
            EXPECT_EQ(manager->killSwitchEnabled(), c.failure.blockStays);
            EXPECT_EQ(manager->splitTunnelLetOut(),
                      c.failure.blockStays && c.failure.exemptionStays ? QStringList{kMail} : QStringList());
            EXPECT_EQ(messages().contains(QStringLiteral("分应用代理规则解除失败")),
                      c.failure.exemptionStays && !c.failure.blockStays);
            const auto kept = core.settings.reopen();
            EXPECT_EQ(kept->boolOr(SettingsKeys::splitTunnelRulesLoaded, false), c.failure.exemptionStays);
            EXPECT_EQ(kept->boolOr(SettingsKeys::killSwitchRulesLoaded, false), c.failure.blockStays);
        }
    }
}

// While rules of ours may be loaded a probe looks, at intervals, whether the kernel holds the
// block. A block it finds switched off (another program switched the filter off) is no longer shown
// in force, with the reason; found holding again (the filter switched on again) it is shown in
// force again. Either way the rules stay ours: the disconnect releases them, and only then do the
// looks stop. A block found gone whole (another program emptied the filter) is shown not in force
// too, but nothing of it is ours any more: the looks stop, and the disconnect asks for no password.
// A probe that learns nothing never counts as a finding, neither before nor after it found the
// block holding.
TEST_F(PacketFilterTest, TheBlockIsShownAsTheKernelHoldsItAndStaysOursToRelease)
{
    using Verdict = BlockProbe::Verdict;
    const auto removed = QStringLiteral("规则已被其他程序移除");
    const auto removedLine = QStringLiteral("🔓 网络锁规则已被其他程序移除,非 VPN 流量未被阻止");
    const auto backLine = QStringLiteral("🔒 网络锁规则已重新生效,非 VPN 流量已被阻止");
    const struct {
        const char* name;
        Verdict whileLoaded;
        Verdict afterwards;
        bool shownGone;
        bool staysOurs;
    } cases[] = {
        {"found holding, then switched off", Verdict::ours, Verdict::oursSwitchedOff, true, true},
        {"found holding, then gone whole", Verdict::ours, Verdict::none, true, false},
        {"still holding", Verdict::ours, Verdict::ours, false, true},
        {"found holding, then nothing learnt", Verdict::ours, Verdict::unknown, false, true},
        {"nothing to tell", Verdict::unknown, Verdict::unknown, false, true},
    };
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    const auto checkTimer = QStringLiteral("blockCheckTimer");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = std::make_shared<std::atomic<Verdict>>(c.whileLoaded);
        const auto asked = std::make_shared<std::atomic<int>>(0);
        useTimings([&](VpnTimings& t) {
            t.blockProbe = [verdict, asked] {
                ++*asked;
                return verdict->load();
            };
            t.blockCheckInterval = std::chrono::milliseconds(10);
        });
        const auto looks = [&] {
            const int before = *asked;
            return [&, before] { return *asked >= before + 5; };
        };
        ASSERT_FALSE(connectTo(testNode()));
        ASSERT_TRUE(manager->killSwitchEnabled());
        EXPECT_TRUE(activeTimers().contains(checkTimer));
        *verdict = c.afterwards;
        if (c.staysOurs)
            waitFor(looks());
        else
            waitFor([&] { return !manager->killSwitchRulesOurs(); });
        EXPECT_EQ(manager->killSwitchEnabled(), !c.shownGone);
        EXPECT_EQ(manager->killSwitchRulesOurs(), c.staysOurs);
        EXPECT_EQ(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded), c.staysOurs);
        EXPECT_EQ(manager->killSwitchNotInForce(), c.shownGone ? removed : QString());
        EXPECT_EQ(messages().count(removedLine), c.shownGone ? 1 : 0);
        EXPECT_EQ(activeTimers().contains(checkTimer), c.staysOurs) << "looked at while the block may come back";
        if (c.shownGone && c.staysOurs) {
            *verdict = Verdict::ours;
            waitFor([&] { return manager->killSwitchEnabled(); });
            EXPECT_TRUE(manager->killSwitchNotInForce().isEmpty());
            EXPECT_EQ(messages().last(), backLine);
            *verdict = Verdict::oursSwitchedOff;
            waitFor([&] { return !manager->killSwitchEnabled(); });
        }
        EXPECT_EQ(messages().contains(backLine), c.shownGone && c.staysOurs);
        admin.scripts.clear();
        QCoro::waitFor(manager->disconnect());
        EXPECT_EQ(admin.scripts, c.staysOurs ? QStringList{kFlush} : QStringList())
            << "released, shown in force or not, while ours";
        EXPECT_FALSE(manager->killSwitchRulesOurs());
        EXPECT_FALSE(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded));
        EXPECT_FALSE(activeTimers().contains(checkTimer)) << "no looks once nothing of ours is loaded";
    }
    for (const auto language : {AppLanguage::en, AppLanguage::ja})
        EXPECT_NE(i18n::tr(removed, language), removed) << "not in the text table";
}

// Rules of ours that another program switched off stay ours to lift: a release that fails keeps
// them so, for the settings switch and for the next launch; the user's switch off releases them while
// not connected, the next connect loads them again for its node, and quitting releases them.
TEST_F(PacketFilterTest, ABlockAnotherProgramRemovedIsReleasedByEveryWayTheUserLiftsIt)
{
    using Verdict = BlockProbe::Verdict;
    const auto verdict = std::make_shared<std::atomic<Verdict>>(Verdict::ours);
    const auto removedWhileConnected = [&] {
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
        useTimings([verdict](VpnTimings& t) {
            t.blockProbe = [verdict] { return verdict->load(); };
            t.blockCheckInterval = std::chrono::milliseconds(10);
        });
        *verdict = Verdict::ours;
        EXPECT_FALSE(connectTo(testNode()));
        *verdict = Verdict::oursSwitchedOff;
        waitFor([&] { return !manager->killSwitchEnabled(); });
        admin.scripts.clear();
    };

    // A release whose prompt is dismissed leaves them ours, also for the next launch.
    removedWhileConnected();
    admin.handler = [](const QString&) {
        return AdminScriptResult{false, {}, QStringLiteral("User canceled."), AdminScriptResult::Refusal::notAuthorized};
    };
    QCoro::waitFor(manager->disconnect());
    EXPECT_EQ(admin.scripts, QStringList{kFlush});
    EXPECT_TRUE(manager->killSwitchRulesOurs());
    EXPECT_TRUE(core.settings.reopen()->boolOr(SettingsKeys::killSwitchRulesLoaded, false));
    // Turned off while not connected, the settings switch lifts them.
    admin.handler = {};
    admin.scripts.clear();
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, false);
    QCoro::waitFor(manager->disableKillSwitch());
    EXPECT_EQ(admin.scripts, QStringList{kFlush});
    EXPECT_FALSE(manager->killSwitchRulesOurs());

    // A connect to another node loads them for it before its core dials.
    removedWhileConnected();
    ASSERT_FALSE(connectTo(node(2, QStringLiteral("B"), QStringLiteral("203.0.113.9"))));
    ASSERT_FALSE(admin.scripts.isEmpty());
    EXPECT_TRUE(admin.scripts.first().contains(QStringLiteral("pass out quick proto tcp to 203.0.113.9")));
    EXPECT_FALSE(admin.scripts.first().contains(QStringLiteral("203.0.113.7")));

    // Quitting releases them.
    removedWhileConnected();
    inside(*manager).prepareForQuit();
    EXPECT_EQ(admin.scripts.filter(QStringLiteral("-F all")).size(), 1) << admin.scripts.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(manager->killSwitchRulesOurs());
}

// What the kernel holds of the kill switch's block, asked without a right: only the block's own
// answer is a finding; an answer refused as usual is no block of ours; a probe that learns nothing
// (or none at all) finds nothing either way.
TEST_F(PacketFilterTest, TheProbeFindsTheBlockOnlyByItsOwnAnswer)
{
    using Verdict = BlockProbe::Verdict;
    using Check = PacketFilter::BlockCheck;
    const struct {
        const char* name;
        std::optional<Verdict> probe;
        Check check;
    } cases[] = {
        {"the block's own answer", Verdict::ours, Check::holds},
        {"the block's answer while the filter is off", Verdict::oursSwitchedOff, Check::switchedOff},
        {"refused as usual", Verdict::none, Check::gone},
        {"nothing learnt", Verdict::unknown, Check::unknown},
        {"no probe", std::nullopt, Check::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CommandQueue commands;
        PacketFilter::Probe probe;
        if (c.probe)
            probe = [verdict = *c.probe] { return verdict; };
        PacketFilter filter([this]() -> AdminScriptRunner& { return admin; }, commands, {},
                            std::chrono::milliseconds(200), probe);
        EXPECT_EQ(QCoro::waitFor(filter.checkBlock()), c.check);
    }
    EXPECT_TRUE(admin.scripts.isEmpty()) << "no right asked";
}

// A launch asks the kernel first and shows what it holds from the first look. The block of ours
// held in force is taken over or released as the user chose, with a record of it or without one
// (a ruleset saved with it and loaded again at boot). Nothing of ours loaded (another firewall,
// however strict; a record whose rules never loaded, were flushed by another program or went with
// a reboot) runs no script, so that nothing asks for a password, shows nothing in force, claims
// nothing and logs nothing; a stale record of the block goes, one of an exemption stays for the
// next load of the block to replace or remove. Our block loaded with the filter switched off by
// another program is kept ours and watched, with a record of any run of the system or without
// one, as when another program switches the filter off while the application runs. A probe that
// learns nothing finds nothing: a record of this run of the system decides, without the block
// being shown in force; one of an earlier run goes without a script.
TEST_F(PacketFilterTest, ALaunchShowsWhatTheKernelHoldsOfTheBlockAndAsksNothingWhenNoneOfOursIsThere)
{
    using Verdict = BlockProbe::Verdict;
    // Which run of the system the record of the block names, if there is one.
    enum class Record { none, thisBoot, anotherBoot, noBootNamed };
    const struct {
        const char* name;
        Record record;
        Verdict probe;
        bool chosen;
        QStringList scripts;
        bool inForce;
        bool ours;
    } cases[] = {
        {"our block, kill switch chosen", Record::none, Verdict::ours, true, {}, true, true},
        {"our block, kill switch off", Record::none, Verdict::ours, false, {kFlush}, false, false},
        {"another firewall, kill switch chosen", Record::none, Verdict::none, true, {}, false, false},
        {"another firewall, kill switch off", Record::none, Verdict::none, false, {}, false, false},
        {"nothing learnt, kill switch chosen", Record::none, Verdict::unknown, true, {}, false, false},
        {"nothing learnt, kill switch off", Record::none, Verdict::unknown, false, {}, false, false},
        {"recorded in an earlier boot, gone, kill switch chosen",
         Record::anotherBoot,
         Verdict::none,
         true,
         {},
         false,
         false},
        {"recorded in an earlier boot, gone, kill switch off",
         Record::anotherBoot,
         Verdict::none,
         false,
         {},
         false,
         false},
        {"recorded naming no boot, gone", Record::noBootNamed, Verdict::none, true, {}, false, false},
        {"recorded in this boot, never loaded or flushed, kill switch chosen",
         Record::thisBoot,
         Verdict::none,
         true,
         {},
         false,
         false},
        {"recorded in this boot, never loaded or flushed, kill switch off",
         Record::thisBoot,
         Verdict::none,
         false,
         {},
         false,
         false},
        {"recorded in this boot, the filter off, kill switch chosen",
         Record::thisBoot,
         Verdict::oursSwitchedOff,
         true,
         {},
         false,
         true},
        {"recorded in this boot, the filter off, kill switch off",
         Record::thisBoot,
         Verdict::oursSwitchedOff,
         false,
         {},
         false,
         true},
        {"recorded in an earlier boot, the filter off",
         Record::anotherBoot,
         Verdict::oursSwitchedOff,
         true,
         {},
         false,
         true},
        {"not recorded, the filter off", Record::none, Verdict::oursSwitchedOff, false, {}, false, true},
        {"recorded, held, kill switch chosen", Record::thisBoot, Verdict::ours, true, {}, true, true},
        {"recorded, held, kill switch off", Record::thisBoot, Verdict::ours, false, {kFlush}, false, false},
        {"recorded in an earlier boot, held", Record::anotherBoot, Verdict::ours, true, {}, true, true},
        {"recorded, nothing learnt, kill switch chosen", Record::thisBoot, Verdict::unknown, true, {}, false, true},
        {"recorded, nothing learnt, kill switch off",
         Record::thisBoot,
         Verdict::unknown,
         false,
         {kFlush},
         false,
         false},
        {"recorded in an earlier boot, nothing learnt, kill switch chosen",
         Record::anotherBoot,
         Verdict::unknown,
         true,
         {},
         false,
         false},
        {"recorded in an earlier boot, nothing learnt, kill switch off",
         Record::anotherBoot,
         Verdict::unknown,
         false,
         {},
         false,
         false},
        {"recorded naming no boot, nothing learnt",
         Record::noBootNamed,
         Verdict::unknown,
         false,
         {kFlush},
         false,
         false},
    };
    const auto removedLine = QStringLiteral("🔓 网络锁规则已被其他程序移除,非 VPN 流量未被阻止");
    const auto thisBoot = BootSession::current();
    ASSERT_FALSE(thisBoot.isEmpty());
    for (const bool exemptionRecorded : {false, true}) {
        for (const auto& c : cases) {
            if (exemptionRecorded && c.record == Record::none)
                continue;
            SCOPED_TRACE(std::string(c.name) + (exemptionRecorded ? ", an exemption recorded" : ""));
            // Null: no record.
            const auto record = [&](const QString& key, const QJsonValue& value) {
                if (value.isNull())
                    core.settings.store->remove(key);
                else
                    core.settings.store->setValue(key, value);
            };
            record(SettingsKeys::killSwitchRulesLoaded, c.record == Record::none ? QJsonValue() : QJsonValue(true));
            const QJsonValue boots[] = {QJsonValue(), thisBoot, QStringLiteral("a boot of before"), QJsonValue()};
            record(SettingsKeys::killSwitchRulesBoot, boots[int(c.record)]);
            record(SettingsKeys::splitTunnelRulesLoaded, exemptionRecorded ? QJsonValue(true) : QJsonValue());
            core.settings.store->setValue(SettingsKeys::killSwitchEnabled, c.chosen);
            useTimings([&c](VpnTimings& t) { t.blockProbe = [verdict = c.probe] { return verdict; }; });
            // Whether the block was in force, at each time the screens were told.
            QList<bool> shown;
            QObject::connect(manager.get(), &VpnConnection::killSwitchEnabledChanged, manager.get(),
                             [&] { shown.append(manager->killSwitchEnabled()); });
            admin.scripts.clear();
            QCoro::waitFor(manager->recoverLeftoverKillSwitch());
            // An empty list's exemption goes with the take-over (its own release script).
            EXPECT_EQ(admin.scripts, exemptionRecorded && c.inForce ? QStringList{kSplitFlush} : c.scripts);
            EXPECT_EQ(manager->killSwitchEnabled(), c.inForce);
            EXPECT_EQ(shown.contains(true), c.probe == Verdict::ours) << "shown in force only as the kernel holds it";
            EXPECT_EQ(manager->killSwitchRulesOurs(), c.ours);
            const auto kept = core.settings.reopen();
            EXPECT_EQ(kept->contains(SettingsKeys::killSwitchRulesLoaded), c.ours);
            EXPECT_EQ(kept->stringValue(SettingsKeys::killSwitchRulesBoot),
                      c.ours ? std::optional(thisBoot) : std::nullopt);
            EXPECT_EQ(messages().contains(QStringLiteral("🔒 发现未记录的网络锁规则仍在生效")),
                      c.record == Record::none && c.probe == Verdict::ours);
            EXPECT_EQ(messages().contains(QStringLiteral("🔒 上次运行留下的网络锁仍在生效")), c.inForce)
                << "said only of a block the kernel holds";
            EXPECT_EQ(activeTimers().contains(QStringLiteral("blockCheckTimer")), c.ours) << "watched while ours";
            if (c.scripts.isEmpty() && !c.inForce) {
                EXPECT_EQ(messages(), c.probe == Verdict::oursSwitchedOff ? QStringList{removedLine} : QStringList())
                    << messages().join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(kept->contains(SettingsKeys::splitTunnelRulesLoaded), exemptionRecorded);
            }
        }
    }
}

// A launch's release of rules of ours that the user dismisses, or that fails, leaves the block in
// force: the screens are told what they are told of a release refused while the application runs
// (the kill switch turned off, its rules in force) where the kernel was seen to hold it, the block
// is looked at as long as it is ours, and it stays ours, also when it was found without a record
// or a record alone named it, so that the settings switch and quitting still release it.
TEST_F(PacketFilterTest, ALaunchReleaseRefusedLeavesTheBlockShownInForceWatchedAndOursToRelease)
{
    using Verdict = BlockProbe::Verdict;
    const auto dismissed = [](const QString&) {
        return AdminScriptResult{
            false, {}, QStringLiteral("User canceled."), AdminScriptResult::Refusal::notAuthorized};
    };
    const auto failing = [](const QString&) {
        return AdminScriptResult{false, QStringLiteral("Split tunnel rules not removed\n"),
                                 QStringLiteral("pfctl: cannot flush"), AdminScriptResult::Refusal::none};
    };
    const auto probing = [](Verdict verdict) {
        return [verdict](VpnTimings& t) {
            t.blockProbe = [verdict] { return verdict; };
            t.blockCheckInterval = std::chrono::milliseconds(10);
        };
    };
    // What the screens are told (BlockNotice, VpnSection): in force, not wanted, no reason.
    const auto shownState = [this] {
        return std::tuple(manager->killSwitchEnabled(), manager->killSwitchWanted(), manager->killSwitchNotInForce(),
                          manager->killSwitchRulesOurs());
    };

    // The refusal while the application runs: connected, the kill switch turned off, the prompt
    // dismissed.
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    useTimings(probing(Verdict::ours));
    ASSERT_FALSE(connectTo(testNode()));
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, false);
    admin.handler = dismissed;
    QCoro::waitFor(manager->disableKillSwitch());
    const auto refusedWhileRunning = shownState();
    ASSERT_EQ(refusedWhileRunning, std::tuple(true, false, QString(), true));
    QCoro::waitFor(manager->disconnect());

    const struct {
        const char* name;
        bool recorded;
        Verdict probe;
        std::function<AdminScriptResult(const QString&)> release;
    } cases[] = {
        {"found without a record, dismissed", false, Verdict::ours, dismissed},
        {"found without a record, failing", false, Verdict::ours, failing},
        {"recorded, dismissed", true, Verdict::ours, dismissed},
        {"recorded, nothing learnt, dismissed", true, Verdict::unknown, dismissed},
    };
    enum class Lift { settingsSwitch, quit };
    for (const auto& c : cases) {
        for (const auto lift : {Lift::settingsSwitch, Lift::quit}) {
            SCOPED_TRACE(std::string(c.name) + (lift == Lift::quit ? ", lifted at quit" : ", lifted by the switch"));
            admin.handler = {};
            core.settings.store->setValue(SettingsKeys::killSwitchEnabled, false);
            if (c.recorded) {
                core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
                core.settings.store->setValue(SettingsKeys::killSwitchRulesBoot, BootSession::current());
            } else {
                core.settings.store->remove(SettingsKeys::killSwitchRulesLoaded);
            }
            useTimings(probing(c.probe));
            admin.scripts.clear();
            admin.handler = c.release;
            QCoro::waitFor(manager->recoverLeftoverKillSwitch());
            EXPECT_EQ(admin.scripts, QStringList{kFlush});
            // Shown in force only where the kernel was seen to hold the block: where nothing was
            // learnt, it is only ours to release.
            const auto expected
                = c.probe == Verdict::ours ? refusedWhileRunning : std::tuple(false, false, QString(), true);
            EXPECT_EQ(shownState(), expected) << messages().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(messages().last(), QStringLiteral("🔓 网络锁释放异常"));
            EXPECT_TRUE(core.settings.reopen()->boolOr(SettingsKeys::killSwitchRulesLoaded, false));
            EXPECT_TRUE(activeTimers().contains(QStringLiteral("blockCheckTimer"))) << "the block is watched";

            admin.handler = {};
            admin.scripts.clear();
            if (lift == Lift::settingsSwitch) {
                // What the settings switch does once turned off (VpnSection::applyKillSwitch).
                ASSERT_TRUE(manager->killSwitchEnabled() || manager->killSwitchRulesOurs());
                QCoro::waitFor(manager->disableKillSwitch());
            } else {
                inside(*manager).prepareForQuit();
            }
            EXPECT_EQ(admin.scripts, QStringList{kFlush});
            EXPECT_FALSE(manager->killSwitchEnabled());
            EXPECT_FALSE(manager->killSwitchRulesOurs());
            EXPECT_FALSE(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded));
            EXPECT_FALSE(activeTimers().contains(QStringLiteral("blockCheckTimer")));
        }
    }
}

// The stand-in runs as root and reads its kept state back from a file: a file it did not write
// that way is refused with a message, never read past its lines. A program's rule whose path is
// refused now, its file replaced since it was loaded, is only skipped: the rest still counts.
TEST(StandInScripts, ThePacketFilterRefusesAKeptStateItCannotReadButOnlySkipsAProgramRefusedSince)
{
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    const auto replaced = programs.filePath(QStringLiteral("replaced"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), replaced));
    const auto ruleFor = [](const QString& program) {
        return QStringLiteral("pass out proto { tcp udp } from any to any user 1000 program \"%1\"")
            .arg(QString::fromUtf8(QUrl::toPercentEncoding(program, "/")));
    };
    const auto mailRule = ruleFor(QStringLiteral("/opt/Mail Tool"));
    const struct {
        const char* name;
        QByteArray rules;
        // What "-s rules" shows; none when the state is refused.
        std::optional<QString> shown;
    } cases[] = {
        {"an anchor reference without its name", R"(["anchor"])", std::nullopt},
        {"a rule of no known form", R"(["pass sideways"])", std::nullopt},
        {"an empty line", R"([""])", std::nullopt},
        {"a program replaced by a shell",
         QJsonDocument(QJsonArray{ruleFor(replaced), mailRule}).toJson(QJsonDocument::Compact),
         mailRule + QLatin1Char('\n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QFile state(dir.filePath(QStringLiteral("state.json")));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        // The filter off: rules that would count without a table in the kernel are gone.
        state.write(R"({"enabled": false, "rulesets": {"": )" + c.rules + "}}");
        state.close();
        QProcess pfctl;
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("VELMORAND_PF_STATE_DIR"), dir.path());
        pfctl.setProcessEnvironment(environment);
        pfctl.start(StandIns::programFor(QStringLiteral("/sbin/pfctl")),
                    {QStringLiteral("-s"), QStringLiteral("rules")});
        ASSERT_TRUE(pfctl.waitForFinished(30000));
        EXPECT_EQ(pfctl.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(pfctl.exitCode(), c.shown ? 0 : 1);
        EXPECT_EQ(pfctl.readAllStandardError().contains("the kept state holds a rule it cannot read"), !c.shown);
        if (c.shown) {
            EXPECT_EQ(QString::fromUtf8(pfctl.readAllStandardOutput()), *c.shown);
        }
    }
}

// The pfctl stand-in for real, in a network namespace of the test's own (root only; skipped
// elsewhere).
class PfctlStandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        if (!NetworkNamespace::available(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(network.create(&why)) << why.toStdString();
    }

    // Runs the shell command ("$0" is the stand-in, "$1" the argument) inside, with the stand-in's
    // state in the folder.
    bool run(const QString& stateFolder, const QString& shellCommand, QString* why, const QString& argument = {}) const
    {
        return network.run({QStringLiteral("/usr/bin/env"), QStringLiteral("VELMORAND_PF_STATE_DIR=") + stateFolder,
                            QStringLiteral("/bin/sh"), QStringLiteral("-c"), shellCommand,
                            StandIns::programFor(QStringLiteral("/sbin/pfctl")), argument},
                           why);
    }

    NetworkNamespace network{QStringLiteral("pfctl")};
};

// Whoever writes the rules, a program rule lets out one application: the root side leaves out a
// rule for a system folder, a folder of users' files or a shared launcher, says so, and loads the
// rest.
TEST_F(PfctlStandIn, LetsOutOneApplicationNeverASystemFolder)
{
    QString why;
    const struct {
        QString program;
        bool kept;
    } cases[] = {
        {QStringLiteral("/opt/Chat Tool"), true},
        {QStringLiteral("/"), false},
        {QStringLiteral("/usr/"), false},
        {QStringLiteral("/bin"), false},
        {QStringLiteral("/home"), false},
        {QStringLiteral("/usr/bin/python3"), false},
        {QStringLiteral("/lib64/ld-linux-x86-64.so.2"), false},
    };
    const auto programWord = [](const QString& program) {
        return QStringLiteral("program \"%1\"").arg(QString::fromUtf8(QUrl::toPercentEncoding(program, "/")));
    };
    const auto ruleFor = [&](const QString& program) -> QString {
        return QStringLiteral("pass out proto {tcp, udp} from any to any user 1000 ") + programWord(program);
    };
    const auto other = QStringLiteral("/opt/Mail Tool");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto read = [&](const char* name) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        const auto out = shellQuoted(dir.path());
        ASSERT_TRUE(run(dir.filePath(QStringLiteral("pf")),
                        QStringLiteral("printf '%s\\n' \"$1\" | \"$0\" -a com.velmorand/split -f - 2>%1/said"
                                       " && \"$0\" -a com.velmorand/split -s rules >%1/shown")
                            .arg(out),
                        &why, ruleFor(c.program) + QLatin1Char('\n') + ruleFor(other)))
            << why.toStdString();
        const auto shown = read("shown").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const auto kept = c.kept ? QStringList{c.program, other} : QStringList{other};
        ASSERT_EQ(shown.size(), kept.size()) << read("shown").toStdString();
        for (qsizetype i = 0; i < kept.size(); ++i)
            EXPECT_TRUE(shown[i].endsWith(programWord(kept[i]))) << shown[i].toStdString();
        EXPECT_EQ(read("said").contains(QStringLiteral("stdin:1: program left out")), !c.kept)
            << read("said").toStdString();
    }
}

// The stand-in runs as root under whatever umask its caller left (000 here): its state stays
// root's alone, and a state an earlier run left open to others is closed again.
TEST_F(PfctlStandIn, KeepsItsStateRootsAloneWhateverTheUmask)
{
    QString why;
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
    };
    const struct {
        const char* what;
        bool leftOpen;
    } cases[] = {{"made afresh", false}, {"left open by an earlier run", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto above = dir.filePath(QStringLiteral("run velmorand"));
        const QString state = above + QStringLiteral("/pf");
        if (c.leftOpen) {
            ASSERT_TRUE(QDir().mkpath(state));
            ASSERT_EQ(::chmod(QFile::encodeName(above).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0777), 0);
            for (const auto* name : {"state.json", "lock"}) {
                QFile file(state + QLatin1Char('/') + QLatin1String(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(R"({"enabled": false, "rulesets": {}})");
                file.close();
                ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), 0666), 0);
            }
        }
        ASSERT_TRUE(run(state, QStringLiteral("umask 000; exec \"$0\" -a com.velmorand -F all"), &why))
            << why.toStdString();
        EXPECT_EQ(modeOf(above), 0755);
        EXPECT_EQ(modeOf(state), 0700);
        EXPECT_EQ(modeOf(state + QStringLiteral("/state.json")), 0600);
        EXPECT_EQ(modeOf(state + QStringLiteral("/lock")), 0600);
    }
}

// "-s info" says what the kernel holds. Switched off, the filter blocks nothing and the kernel
// keeps the block's table, which answers only the block's probe, as pf keeps its rules; "-e" puts
// the block back in force. Once another program flushed the ruleset (Debian's nftables service
// does when it starts), the rules went with the table: the filter is off, and "-e" brings none of
// them back. A filter on without a rule to hold needs no table.
TEST_F(PfctlStandIn, ItsStatusIsWhatTheKernelHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto state = dir.filePath(QStringLiteral("pf"));
    const auto pfctl = QStringLiteral("\"$0\"");
    const struct {
        const char* what;
        QString command;
        bool enabled;
        bool blocks;
        bool tableHeld;
    } steps[] = {
        {"on, nothing loaded", QStringLiteral("printf '%s\\n' 'anchor \"com.velmorand\"' | \"$0\" -f - && \"$0\" -e"),
         true, false, false},
        {"the block loaded", QStringLiteral("echo 'block out all' | \"$0\" -a com.velmorand -f -"), true, true, true},
        {"switched off by another program", QStringLiteral("\"$0\" -d"), false, false, true},
        {"switched on again", QStringLiteral("\"$0\" -e"), true, true, true},
        {"the ruleset flushed by another program", QStringLiteral("nft flush ruleset"), false, false, false},
        {"enabled again: nothing comes back", QStringLiteral("\"$0\" -e"), true, false, false},
        {"flushed again, then the application's load",
         QStringLiteral("nft flush ruleset && ")
             + QString(PacketFilterScripts::killSwitchStart({QStringLiteral("198.51.100.2")}))
                   .replace(QStringLiteral("/sbin/pfctl"), pfctl),
         true, true, true},
        {"switched off, then flushed", QStringLiteral("\"$0\" -d && nft flush ruleset"), false, false, false},
        {"enabled again after that: nothing comes back", QStringLiteral("\"$0\" -e"), true, false, false},
    };
    QString why;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(run(state, step.command, &why)) << why.toStdString();
        ASSERT_TRUE(run(state, QStringLiteral("\"$0\" -s info > \"$1/info\"; nft list ruleset > \"$1/kernel\""), &why,
                        dir.path()))
            << why.toStdString();
        QFile info(dir.filePath(QStringLiteral("info")));
        QFile kernel(dir.filePath(QStringLiteral("kernel")));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly) && kernel.open(QIODevice::ReadOnly));
        EXPECT_EQ(info.readAll(), step.enabled ? "Status: Enabled\n" : "Status: Disabled\n");
        const auto held = kernel.readAll();
        EXPECT_EQ(held.contains("drop"), step.blocks) << held.toStdString();
        EXPECT_EQ(held.contains("table inet velmorand"), step.tableHeld) << held.toStdString();
    }
}

TEST(StandInScripts, MacToolPathsCallTheStandIns)
{
    const auto pfctl = StandIns::programFor(QStringLiteral("/sbin/pfctl"));
    ASSERT_NE(pfctl, QStringLiteral("/sbin/pfctl")) << "the pfctl stand-in is built into the resources";
    const auto networksetup = StandIns::programFor(QStringLiteral("/usr/sbin/networksetup"));
    const auto adapted = StandIns::adaptScript(
        QStringLiteral("/sbin/pfctl -e; x=/usr/sbin/networksetup\n/usr/sbin/networksetup -x a|/sbin/pfctl"),
        StandIns::directory());
    EXPECT_EQ(adapted.text,
              shellQuoted(pfctl) + QStringLiteral(" -e; x=") + shellQuoted(networksetup) + QLatin1Char('\n')
                  + shellQuoted(networksetup) + QStringLiteral(" -x a|") + shellQuoted(pfctl));
    EXPECT_EQ(adapted.standIns, (QStringList{pfctl, networksetup})) << "each named once, for the root check";
    // Paths that only contain a tool's name, and tools without a stand-in, stay.
    const auto untouched
        = QStringLiteral("rm -f /etc/sudoers.d/velmorand-networksetup; /bin/sh -c x; /opt/sbin/pfctl; /sbin/pfctl.d");
    EXPECT_EQ(StandIns::adaptScript(untouched, StandIns::directory()).text, untouched);
    EXPECT_TRUE(StandIns::adaptScript(untouched, StandIns::directory()).standIns.isEmpty());
}

} // namespace
