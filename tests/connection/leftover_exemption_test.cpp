// The exemption of listed programs that a killed run left loaded beside its block: the next
// launch takes it over with the block or releases both, and an emptied list removes it; known
// through a marker written before every load, as the scripts record it.
#include "connection/packet_filter_scripts.h"
#include "engine_fixture.h"
#include "platform/settings_keys.h"
#include "support/listed_program_files.h"
#include "support/qt_printers.h"
#include "support/table_row.h"

#include <QJsonArray>

#include <QCoroTask>

#include <unistd.h>

namespace {

// The paths of the programs the cases list, shared by every test here; splitRulesFor builds the
// expected scripts from them.
const QString kMail = ListedProgramFiles::installed(QStringLiteral("mail-client"));
const QString kChat = ListedProgramFiles::installed(QStringLiteral("chat"));

class LeftoverExemptionTest : public EngineTest {
protected:
    // The exemption script expected for these programs, built for the user running the test; tests
    // compare it with admin.scripts as whole text, so any change in order or user fails.
    QString splitRulesFor(const QStringList& programs) const
    {
        return PacketFilterScripts::splitRules(programs, quint32(::getuid()));
    }

    // Looks for the marker in the reopened settings, which are the record a later launch goes by.
    bool marked() const { return core.settings.reopen()->contains(SettingsKeys::splitTunnelRulesLoaded); }
};

TEST_F(LeftoverExemptionTest, TheMarkerIsWrittenBeforeAnExemptionLoadsAndGoesWithIt)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail});
    manager = makeManager(timings());
    // Set inside the handler while the load script runs, so it captures whether the marker was
    // written before the load rather than after it.
    std::atomic<bool> markedWhileLoading{false};
    admin.handler = [&](const QString& script) {
        // Only the exemption's load, the split anchor followed by -f, samples the marker; the
        // block's script passes unchecked.
        if (script.contains(PacketFilterScripts::splitAnchor + QStringLiteral(" -f")))
            markedWhileLoading = marked();
        return AdminScriptResult{true, {}, {}};
    };
    // connectTo yields a failure only when the connect fails; with the kill switch chosen it loads
    // the block and then the exemption for the stored list.
    ASSERT_FALSE(connectTo(testNode()));
    ASSERT_EQ(admin.scripts.last(), splitRulesFor({kMail}));
    EXPECT_TRUE(markedWhileLoading) << "a run killed while the exemption loads leaves it loaded";

    // Removing the last program runs splitStop, which leaves the block in place and takes the
    // marker with it.
    QCoro::waitFor(manager->removeSplitTunnelApp(kMail));
    EXPECT_EQ(admin.scripts.last(), PacketFilterScripts::splitStop());
    EXPECT_FALSE(marked()) << "removed with the last program";

    QCoro::waitFor(manager->addSplitTunnelApp(kChat));
    EXPECT_TRUE(marked());
    QCoro::waitFor(manager->disconnect());
    // The disconnect releases the block and the exemption in one script, so the marker goes with
    // the block.
    EXPECT_EQ(admin.scripts.last(), PacketFilterScripts::splitAndKillSwitchStop());
    EXPECT_FALSE(marked()) << "released with the block";
}

TEST_F(LeftoverExemptionTest, ALaunchTakesItOverWithTheBlockOrReleasesBoth)
{
    // chosen is the kill switch stored at launch, blockLeft whether the killed run's block is
    // recorded and held, listNow the list at launch, scripts what recovery runs, heldAfter whether
    // the block stays.
    struct Case {
        const char* name;
        bool chosen;
        bool blockLeft;
        QStringList listNow;
        QStringList scripts;
        bool heldAfter;
    };
    const Case cases[] = {
        {"taken over for the list", true, true, {kMail, kChat}, {splitRulesFor({kMail, kChat})}, true},
        {"taken over, the list emptied since", true, true, {}, {PacketFilterScripts::splitStop()}, true},
        {"the kill switch turned off since",
         false,
         true,
         {kMail},
         {PacketFilterScripts::splitAndKillSwitchStop()},
         false},
        {"no block beside it", true, false, {kMail}, {PacketFilterScripts::splitAndKillSwitchStop()}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tableRow(cases, c));
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, c.chosen);
        core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray::fromStringList(c.listNow));
        // Each case starts with the exemption marker a killed run left behind.
        core.settings.store->setValue(SettingsKeys::splitTunnelRulesLoaded, true);
        if (c.blockLeft)
            core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
        else
            core.settings.store->remove(SettingsKeys::killSwitchRulesLoaded);
        // The killed run's block, where it left one, is in the kernel; without it the probe learns
        // nothing.
        useTimings(c.blockLeft ? kernelHoldingTheBlock : +[](VpnTimings&) {});
        // Cleared so only the recovery's scripts are compared.
        admin.scripts.clear();
        QCoro::waitFor(manager->recoverLeftoverKillSwitch());
        EXPECT_EQ(admin.scripts, c.scripts);
        EXPECT_EQ(manager->killSwitchEnabled(), c.heldAfter);
        // The marker stays only for a taken-over block with programs listed: "taken over, the list
        // emptied since" keeps the block but runs splitStop, so this comes out false.
        EXPECT_EQ(marked(), !c.listNow.isEmpty() && c.heldAfter);
        EXPECT_EQ(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded), c.heldAfter);
    }
}

TEST_F(LeftoverExemptionTest, EmptyingTheListAfterALaunchRemovesTheExemptionItTookOver)
{
    // The killed run exempted the mail client; the list is unchanged at the new launch.
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{kMail});
    // Both markers, as a killed run leaves them after loading the block and the exemption.
    core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
    core.settings.store->setValue(SettingsKeys::splitTunnelRulesLoaded, true);
    useTimings(kernelHoldingTheBlock);
    QCoro::waitFor(manager->recoverLeftoverKillSwitch());
    // Cleared so only the removal's scripts are compared.
    admin.scripts.clear();

    QCoro::waitFor(manager->removeSplitTunnelApp(kMail));
    // splitStop alone is expected, not the combined release, because the taken-over block must
    // hold.
    EXPECT_EQ(admin.scripts, QStringList{PacketFilterScripts::splitStop()});
    EXPECT_FALSE(marked());
    EXPECT_TRUE(manager->killSwitchEnabled()) << "the block stays";
}

} // namespace
