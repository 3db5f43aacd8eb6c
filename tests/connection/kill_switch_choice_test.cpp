// The kill switch ends where the user's last choice left it, whatever came between; what the
// exemption of listed programs lets out follows the list whatever became of the block; rules of
// ours stay ours from the first moment of a launch; a block found back is told once; a switch lets
// its node out before its core dials, also after another program removed the block. The scripts as
// recorded, and what they leave in the kernel as far as the anchors go.
#include "connection/packet_filter_scripts.h"
#include "engine_fixture.h"
#include "platform/exempted_program.h"
#include "platform/settings_keys.h"
#include "support/listed_program_files.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QJsonArray>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

using Verdict = BlockProbe::Verdict;

const QString kOnLine = QStringLiteral("🔒 网络锁已开启,非 VPN 流量已被阻止");
const QString kOffLine = QStringLiteral("🔓 网络锁已关闭");
const QString kBackLine = QStringLiteral("🔒 网络锁规则已重新生效,非 VPN 流量已被阻止");
const QString kRemovedLine = QStringLiteral("🔓 网络锁规则已被其他程序移除,非 VPN 流量未被阻止");
const QString kNodeA = QStringLiteral("203.0.113.7");
const QString kNodeB = QStringLiteral("203.0.113.9");

// What the kernel holds of ours, as the scripts that ran left it: the block's anchor (with the rules
// it was loaded with) and the split anchor. Written on the command queue's thread.
class Anchors {
public:
    void run(const QString& script)
    {
        const QMutexLocker locker(&m_mutex);
        // The release empties the split anchor first, then the block's.
        if (script.contains(PacketFilterScripts::splitStop()))
            m_exemption.clear();
        if (script.contains(QStringLiteral("/sbin/pfctl -a com.velmorand -F all")))
            m_block.clear();
        if (script.contains(QStringLiteral("/sbin/pfctl -a com.velmorand -f -")))
            m_block = script;
        if (script.contains(QStringLiteral("/sbin/pfctl -a com.velmorand/split -f -")))
            m_exemption = script;
    }
    QString block() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_block;
    }
    QString exemption() const
    {
        const QMutexLocker locker(&m_mutex);
        return m_exemption;
    }
    void clear()
    {
        const QMutexLocker locker(&m_mutex);
        m_block.clear();
        m_exemption.clear();
    }

private:
    mutable QMutex m_mutex;
    QString m_block;
    QString m_exemption;
};

// Runs a connect to its end, whatever it gives: the state it leaves is what the test looks at.
QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const VpnError&) {
    }
}

// The newest line of the log that says the lock is on or off.
QString newestLockLine(const QStringList& messages)
{
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (*it == kOnLine || *it == kOffLine)
            return *it;
    return {};
}

class KillSwitchChoiceTest : public EngineTest {
protected:
    // Every script takes its time, as an administrator prompt or a loaded machine does, and
    // leaves the anchors as it says.
    void slowScripts(std::chrono::milliseconds slowness)
    {
        admin.handler = [this, slowness](const QString& script) {
            QThread::msleep(slowness.count());
            anchors.run(script);
            return AdminScriptResult{true, {}, {}};
        };
    }

    // The settings switch as VpnSection::applyKillSwitch turns it: the choice is stored, and the
    // engine told while connected or, turned off, while rules of ours may be loaded.
    void flip(bool on)
    {
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, on);
        const bool connected = manager->state() == ConnectionState::connected;
        const bool engineActs
            = on ? connected : connected || manager->killSwitchEnabled() || manager->killSwitchRulesOurs();
        if (engineActs)
            running.push_back(on ? manager->enableKillSwitch() : manager->disableKillSwitch());
    }

    // Each of the user's steps: '+' and '-' the settings switch, 'A' and 'B' a connect to (or a
    // switch to) node A or B, 'D' a disconnect; each followed by the pause.
    void take(const QString& steps, int pauseMs)
    {
        for (const auto step : steps) {
            switch (step.toLatin1()) {
            case '+':
                flip(true);
                break;
            case '-':
                flip(false);
                break;
            case 'A':
                running.push_back(quietly(manager->connectTo(node(1, QStringLiteral("A"), kNodeA))));
                break;
            case 'B':
                running.push_back(quietly(manager->connectTo(node(2, QStringLiteral("B"), kNodeB))));
                break;
            case 'D':
                running.push_back(manager->disconnect());
                break;
            default:
                ADD_FAILURE() << "no such step";
            }
            if (pauseMs > 0)
                QTest::qWait(pauseMs);
        }
    }

    // Once every step has ended, and every command it queued has run.
    void settle()
    {
        for (auto& task : running)
            QCoro::waitFor(std::move(task));
        running.clear();
        QCoro::waitFor(manager->rulesSettled());
    }

    // The block probe answers what `verdict` holds, looked at every 10 ms.
    std::shared_ptr<std::atomic<Verdict>> probedEvery10ms()
    {
        auto verdict = std::make_shared<std::atomic<Verdict>>(Verdict::ours);
        useTimings([verdict, this](VpnTimings& t) {
            t.blockProbe = [verdict, this] {
                ++looks;
                return verdict->load();
            };
            t.blockCheckInterval = std::chrono::milliseconds(10);
        });
        return verdict;
    }
    // Waits for this many more looks of the probe.
    void waitForLooks(int more)
    {
        const int before = looks;
        waitFor([&] { return looks >= before + more; });
    }

    Anchors anchors;
    std::vector<QCoro::Task<>> running;
    std::atomic<int> looks{0};
};

// Flips of the settings switch, as quick as a user clicks or quicker, with connects, switches and
// disconnects between them, while every script is slow: once all has run, the kernel holds the
// block exactly when the last choice was "on" and a connection is up, letting that connection's
// node out, with the listed program let out past it exactly then; the screens and the log's
// newest line about the lock say the same, and the record of rules of ours too.
TEST_F(KillSwitchChoiceTest, TheLastChoiceWinsWhateverCameBetween)
{
    const QString mail = ListedProgramFiles::installed(QStringLiteral("mail-client"));
    const struct {
        const char* name;
        // The choice stored before the steps.
        bool chosenBefore;
        // As take() reads them.
        QString steps;
    } cases[] = {
        {"ten flips ending off while connected", false, QStringLiteral("A+-+-+-+-+-")},
        {"nine flips ending on while connected", true, QStringLiteral("A-+-+-+-+-+")},
        {"flips while the connect is under way", true, QStringLiteral("A-+-")},
        {"flips around a switch, ending off", true, QStringLiteral("A-B+-")},
        {"flips around a switch, ending on", true, QStringLiteral("A-+B")},
        {"a switch made off, then on", false, QStringLiteral("A+-B+")},
        {"a disconnect between flips", true, QStringLiteral("A-+D")},
        {"a disconnect and a connect between flips, ending on", true, QStringLiteral("A-D+A")},
        {"a disconnect and a connect between flips, ending off", false, QStringLiteral("A+D-+A-")},
    };
    core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray{mail});
    for (const auto& c : cases) {
        for (const int pauseMs : {0, 15, 60}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(pauseMs) + " ms apart");
            anchors.clear();
            core.settings.store->remove(SettingsKeys::killSwitchRulesLoaded);
            core.settings.store->setValue(SettingsKeys::killSwitchEnabled, c.chosenBefore);
            manager = makeManager(timings());
            slowScripts(std::chrono::milliseconds(40));
            take(c.steps, pauseMs);
            settle();

            const auto last = [&](const QString& of) {
                qsizetype at = -1;
                for (const auto step : of)
                    at = std::max(at, c.steps.lastIndexOf(step));
                return at < 0 ? QChar() : c.steps[at];
            };
            const bool chosen = last(QStringLiteral("+-")) == QLatin1Char('+')
                || (last(QStringLiteral("+-")).isNull() && c.chosenBefore);
            const auto connection = last(QStringLiteral("ABD"));
            const bool inForce = chosen && connection != QLatin1Char('D');
            const auto log = messages().join(QLatin1Char('\n')).toStdString();
            ASSERT_EQ(manager->state(),
                      connection == QLatin1Char('D') ? ConnectionState::disconnected : ConnectionState::connected)
                << log;
            EXPECT_EQ(!anchors.block().isEmpty(), inForce) << log;
            if (inForce) {
                EXPECT_TRUE(anchors.block().contains(QStringLiteral("pass out quick proto tcp to ")
                                                     + (connection == QLatin1Char('A') ? kNodeA : kNodeB)))
                    << anchors.block().toStdString();
            }
            EXPECT_EQ(!anchors.exemption().isEmpty(), inForce) << "the exemption goes with the block " << log;
            EXPECT_EQ(manager->killSwitchEnabled(), inForce) << log;
            EXPECT_EQ(manager->killSwitchWanted(), chosen);
            EXPECT_EQ(manager->killSwitchRulesOurs(), inForce) << log;
            EXPECT_EQ(core.settings.reopen()->boolOr(SettingsKeys::killSwitchRulesLoaded, false), inForce);
            EXPECT_TRUE(manager->killSwitchNotInForce().isEmpty()) << manager->killSwitchNotInForce().toStdString();
            EXPECT_EQ(manager->splitTunnelLetOut(), inForce ? QStringList{mail} : QStringList());
            if (inForce || messages().contains(kOnLine)) {
                EXPECT_EQ(newestLockLine(messages()), inForce ? kOnLine : kOffLine) << log;
            }
            QCoro::waitFor(manager->disconnect());
        }
    }
}

// The switch turned off while a load of its rules is still under way, whatever that load gives:
// refused, it gives no reason why the kill switch is not in force; for a node the rules cannot let
// out (a switch to it, the name resolving to nothing), the block without a tunnel is not loaded in
// its place after the release.
TEST_F(KillSwitchChoiceTest, ALoadOvertakenByTheSwitchTurnedOffLeavesNothingBehind)
{
    const auto nowhere = QStringLiteral("nowhere_to.example");
    const auto resolving = std::make_shared<std::atomic<bool>>(false);
    useTimings([resolving](VpnTimings& t) {
        // The node's name is looked up for a while, then resolves to nothing.
        t.resolve = [resolving](const QString&) {
            *resolving = true;
            QThread::msleep(100);
            return QList<QHostAddress>();
        };
    });
    manager->setServiceHosts([] { return QStringList{QStringLiteral("192.0.2.50")}; });
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    ASSERT_FALSE(connectTo(node(1, QStringLiteral("A"), kNodeA)));
    ASSERT_TRUE(manager->killSwitchEnabled());
    slowScripts(std::chrono::milliseconds(0));
    anchors.run(PacketFilterScripts::killSwitchStart({kNodeA}));

    running.push_back(quietly(manager->connectTo(node(3, QStringLiteral("C"), nowhere))));
    waitFor([&] { return resolving->load(); });
    flip(false);
    settle();
    // Its next attempt, with the kill switch off, connects.
    EXPECT_EQ(manager->state(), ConnectionState::connected) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(anchors.block().isEmpty()) << anchors.block().toStdString();
    EXPECT_FALSE(manager->killSwitchEnabled());
    EXPECT_FALSE(manager->killSwitchRulesOurs());
    EXPECT_FALSE(messages().contains(QStringLiteral("🔒 网络锁仍在生效,仅放行本应用的服务请求")))
        << messages().join(QLatin1Char('\n')).toStdString();

    // Refused, slowly, while connected.
    admin.handler = [this](const QString& script) {
        QThread::msleep(40);
        if (script.contains(PacketFilterScripts::killSwitchAnchor + QStringLiteral(" -f")))
            return AdminScriptResult{
                false, {}, QStringLiteral("User canceled."), AdminScriptResult::Refusal::notAuthorized};
        anchors.run(script);
        return AdminScriptResult{true, {}, {}};
    };
    for (const int pauseMs : {0, 15, 60}) {
        SCOPED_TRACE(pauseMs);
        take(QStringLiteral("+-"), pauseMs);
        settle();
        EXPECT_FALSE(manager->killSwitchEnabled());
        EXPECT_TRUE(manager->killSwitchNotInForce().isEmpty()) << manager->killSwitchNotInForce().toStdString();
    }
    QCoro::waitFor(manager->disconnect());
}

// A program taken off the list while another program has switched the filter off is left out of
// the rules of ours that may come back (the filter switched on again): the split anchor is emptied,
// which puts nothing back, and the list shows the removal. The programs still listed are let out
// again with the next load; a removal whose script fails is shown as not made.
TEST_F(KillSwitchChoiceTest, AProgramRemovedWhileTheBlockIsGoneIsLeftOutOfWhateverComesBack)
{
    const QString mail = ListedProgramFiles::installed(QStringLiteral("mail-client"));
    const QString chat = ListedProgramFiles::installed(QStringLiteral("Chat Tool"));
    for (const auto& listed : {QStringList{mail, chat}, QStringList{mail}})
        for (const bool fails : {false, true}) {
            SCOPED_TRACE(std::to_string(listed.size()) + " listed" + (fails ? ", the script fails" : ""));
            anchors.clear();
            core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
            core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray::fromStringList(listed));
            const auto verdict = probedEvery10ms();
            slowScripts(std::chrono::milliseconds(0));
            ASSERT_FALSE(connectTo(node(1, QStringLiteral("A"), kNodeA)));
            ASSERT_EQ(manager->splitTunnelLetOut(), listed);
            *verdict = Verdict::oursSwitchedOff;
            waitFor([&] { return !manager->killSwitchEnabled(); });
            ASSERT_TRUE(manager->killSwitchRulesOurs());

            admin.scripts.clear();
            if (fails)
                admin.handler = [](const QString&) { return AdminScriptResult{false, {}, QStringLiteral("status 1")}; };
            QCoro::waitFor(manager->removeSplitTunnelApp(mail));
            EXPECT_EQ(admin.scripts, QStringList{PacketFilterScripts::splitStop()})
                << "nothing else of the filter changes";
            auto left = listed;
            left.removeAll(mail);
            const auto listedAfter = fails ? listed : left;
            EXPECT_EQ(manager->splitTunnelApps(), listedAfter);
            EXPECT_EQ(core.settings.reopen()->value(SettingsKeys::splitTunnelApps).toArray(),
                      QJsonArray::fromStringList(listedAfter));
            EXPECT_EQ(anchors.exemption().isEmpty(), !fails);
            if (fails) {
                EXPECT_EQ(messages().last(),
                          QStringLiteral("分应用代理: 未能移除 ") + mail + QStringLiteral(",规则未更新,请重试"));
            }

            // The block comes back as the kernel kept it.
            *verdict = Verdict::ours;
            waitFor([&] { return manager->killSwitchEnabled(); });
            EXPECT_EQ(manager->splitTunnelLetOut(), fails ? listed : QStringList())
                << "shown as the split anchor holds it";

            // The next load lets out what is listed, and only that.
            slowScripts(std::chrono::milliseconds(0));
            flip(false);
            flip(true);
            settle();
            EXPECT_EQ(manager->splitTunnelLetOut(), listedAfter) << messages().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(anchors.exemption().contains(QStringLiteral("mail-client")), fails);
            QCoro::waitFor(manager->disconnect());
        }
}

// A program added while the block holds whose file is missing is listed, and the log names it and
// why, although nothing is loaded for it; one whose file is there is let out.
TEST_F(KillSwitchChoiceTest, AnAdditionWhoseFileIsMissingIsNamedInTheLog)
{
    const QString mail = ListedProgramFiles::installed(QStringLiteral("mail-client"));
    const QString gone = QDir(ListedProgramFiles::folder().path()).filePath(QStringLiteral("gone-tool"));
    ASSERT_EQ(ExemptedProgram::refusalOf(gone), ExemptedProgram::Refusal::none) << "it may be listed";
    const QString goneLine = QStringLiteral("分应用代理: 未放行 ") + gone + QStringLiteral(" (")
        + ExemptedProgram::reasonText(ExemptedProgram::Refusal::missing) + QLatin1Char(')');
    const struct {
        const char* name;
        QStringList listedBefore;
    } cases[] = {
        {"beside a program let out", {mail}},
        {"to an empty list", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
        core.settings.store->setValue(SettingsKeys::splitTunnelApps, QJsonArray::fromStringList(c.listedBefore));
        manager = makeManager(timings());
        ASSERT_FALSE(connectTo(testNode()));
        ASSERT_TRUE(manager->killSwitchEnabled());
        admin.scripts.clear();

        QCoro::waitFor(manager->addSplitTunnelApp(gone));
        EXPECT_TRUE(admin.scripts.isEmpty()) << "nothing new to let out";
        EXPECT_EQ(manager->splitTunnelApps(), c.listedBefore + QStringList{gone});
        EXPECT_EQ(manager->splitTunnelLetOut(), c.listedBefore);
        EXPECT_EQ(messages().last(), goneLine);
        EXPECT_EQ(messages().count(goneLine), 1);

        // Named again at the next load, not at every look at the list.
        QCoro::waitFor(manager->removeSplitTunnelApp(QStringLiteral("/usr/bin/none")));
        EXPECT_EQ(messages().count(goneLine), 1);
        QCoro::waitFor(manager->disconnect());
    }
}

// A killed run's rules, known by their record, are ours from the moment the next launch makes the
// engine: before anything has looked at them, and still after a release at launch whose prompt the
// user dismissed. The settings switch and quitting release them.
TEST_F(KillSwitchChoiceTest, RulesAKilledRunLeftAreOursFromTheFirstMomentOfTheNextLaunch)
{
    const auto dismissed = [](const QString&) {
        return AdminScriptResult{
            false, {}, QStringLiteral("User canceled."), AdminScriptResult::Refusal::notAuthorized};
    };
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting ? "released at quit" : "released by the settings switch");
        core.settings.store->setValue(SettingsKeys::killSwitchRulesLoaded, true);
        core.settings.store->setValue(SettingsKeys::killSwitchEnabled, false);
        manager = makeManager(timings());
        EXPECT_TRUE(manager->killSwitchRulesOurs()) << "ours before any look";

        admin.scripts.clear();
        admin.handler = dismissed;
        QCoro::waitFor(manager->recoverLeftoverKillSwitch());
        EXPECT_EQ(admin.scripts, QStringList{PacketFilterScripts::splitAndKillSwitchStop()});
        EXPECT_TRUE(manager->killSwitchRulesOurs()) << "still ours after the dismissed release";
        EXPECT_TRUE(core.settings.reopen()->boolOr(SettingsKeys::killSwitchRulesLoaded, false));

        admin.handler = {};
        admin.scripts.clear();
        if (quitting) {
            inside(*manager).prepareForQuit();
        } else {
            flip(false);
            settle();
        }
        EXPECT_EQ(admin.scripts, QStringList{PacketFilterScripts::splitAndKillSwitchStop()});
        EXPECT_FALSE(manager->killSwitchRulesOurs());
        EXPECT_FALSE(core.settings.reopen()->contains(SettingsKeys::killSwitchRulesLoaded));
    }
}

// A block another program switched off and that then comes back is told back once, with one line, and
// not again at every later look while it holds; gone again, it is told gone again.
TEST_F(KillSwitchChoiceTest, ABlockFoundBackIsToldOnce)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    const auto verdict = probedEvery10ms();
    ASSERT_FALSE(connectTo(testNode()));
    int shownInForce = 0;
    QObject::connect(manager.get(), &VpnManager::killSwitchEnabledChanged,
                     [&] { shownInForce += manager->killSwitchEnabled() ? 1 : 0; });
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        *verdict = Verdict::oursSwitchedOff;
        waitFor([&] { return !manager->killSwitchEnabled(); });
        *verdict = Verdict::ours;
        waitFor([&] { return manager->killSwitchEnabled(); });
        waitForLooks(10);
        EXPECT_EQ(messages().count(kBackLine), round);
        EXPECT_EQ(messages().count(kRemovedLine), round);
        EXPECT_EQ(shownInForce, round) << "published in force once for each return";
        EXPECT_EQ(messages().last(), kBackLine);
    }
    QCoro::waitFor(manager->disconnect());
}

// A switch made after another program switched the block off loads the rules for the new node
// before its core dials it: the rules may come back at any moment, and must let that node out then.
TEST_F(KillSwitchChoiceTest, ASwitchAfterTheBlockWasRemovedLoadsTheNewNodesRulesBeforeItsCoreDials)
{
    core.settings.store->setValue(SettingsKeys::killSwitchEnabled, true);
    const auto verdict = probedEvery10ms();
    ASSERT_FALSE(connectTo(node(1, QStringLiteral("A"), kNodeA)));
    *verdict = Verdict::oursSwitchedOff;
    waitFor([&] { return !manager->killSwitchEnabled(); });
    admin.scripts.clear();
    QStringList scriptsWhenTheCoreStarted;
    core.launcher.configure = [&](FakeChildProcess&) { scriptsWhenTheCoreStarted = admin.scripts; };

    ASSERT_FALSE(connectTo(node(2, QStringLiteral("B"), kNodeB)));
    EXPECT_EQ(scriptsWhenTheCoreStarted, QStringList{PacketFilterScripts::killSwitchStart({kNodeB})});
    core.launcher.configure = {};
    QCoro::waitFor(manager->disconnect());
}

} // namespace
