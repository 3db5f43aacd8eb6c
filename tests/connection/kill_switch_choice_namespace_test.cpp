// The settings switch of the kill switch flipped quickly while connected, with the root side slow
// (about 2 s for each script, as a loaded machine or a slow password prompt makes it): once every
// script has run, the kernel holds what the last flip chose, and the screens and the log say so.
// The administrator scripts run as root for real, through the pfctl stand-in, in the client
// namespace of kill_switch_network.h.
#include "connection/vpn_manager.h"
#include "kill_switch_network.h"
#include "platform/settings_keys.h"
#include "real_engine.h"
#include "support/private_network.h"
#include "support/stand_in_state.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace KillSwitchNetwork;

const QString kOnLine = QStringLiteral("🔒 网络锁已开启,非 VPN 流量已被阻止");
const QString kOffLine = QStringLiteral("🔓 网络锁已关闭");

// The newest line of the log that says the lock is on or off.
QString newestLockLine(const VpnManager& manager)
{
    for (const auto& entry : manager.connectionLog())
        if (entry.message == kOnLine || entry.message == kOffLine)
            return entry.message;
    return {};
}

// `flips` flips of the switch two a second, the first turning it on.
void runClientFlippingTheSwitch(int flips)
{
    StandInState standIns({QStringLiteral("Ethernet")});
    ASSERT_TRUE(standIns.ready());
    ASSERT_TRUE(tcpReaches(otherHost, tcpPort)) << "the other host answers before the kill switch";
    ManagerAtTheNode atTheNode;
    auto& manager = atTheNode.manager;
    auto& settings = *atTheNode.coreFixture.settings.store;
    const auto log = [&] { return logMessages(manager).join(QLatin1Char('\n')).toStdString(); };
    atTheNode.adminScripts->slowness = std::chrono::milliseconds(2000);

    // As the settings screen does while connected: the choice stored, and the engine told.
    std::vector<QCoro::Task<>> asked;
    bool on = false;
    for (int flip = 0; flip < flips; ++flip) {
        on = !on;
        settings.setValue(SettingsKeys::killSwitchEnabled, on);
        asked.push_back(on ? manager.enableKillSwitch() : manager.disableKillSwitch());
        QTest::qWait(500);
    }
    for (auto& task : asked)
        QCoro::waitFor(std::move(task));
    QCoro::waitFor(manager.rulesSettled());

    const bool held = nftRuleset().contains(QStringLiteral("table inet velmorand"));
    EXPECT_EQ(held, on) << nftRuleset().toStdString() << log();
    EXPECT_EQ(tcpReaches(otherHost, tcpPort), !on) << log();
    EXPECT_TRUE(tcpReaches(node, tcpPort)) << "the node gets out either way";
    EXPECT_EQ(manager.killSwitchEnabled(), on) << log();
    EXPECT_EQ(manager.killSwitchRulesOurs(), on) << log();
    EXPECT_TRUE(manager.killSwitchNotInForce().isEmpty()) << manager.killSwitchNotInForce().toStdString();
    EXPECT_EQ(newestLockLine(manager), on ? kOnLine : kOffLine) << log();

    // And so it stays.
    QTest::qWait(3000);
    EXPECT_EQ(tcpReaches(otherHost, tcpPort), !on) << log();
    EXPECT_EQ(newestLockLine(manager), on ? kOnLine : kOffLine) << log();
    if (on) {
        QCoro::waitFor(manager.disableKillSwitch());
        EXPECT_TRUE(tcpReaches(otherHost, tcpPort)) << log();
    }
}

TEST(KillSwitchChoiceInANamespace, TenFlipsEndingOffWithTheRootSideSlowLeaveNoBlock)
{
    runInPrivateNetwork([] { runClientFlippingTheSwitch(10); });
}

TEST(KillSwitchChoiceInANamespace, ElevenFlipsEndingOnWithTheRootSideSlowLeaveTheBlock)
{
    runInPrivateNetwork([] { runClientFlippingTheSwitch(11); });
}

} // namespace
