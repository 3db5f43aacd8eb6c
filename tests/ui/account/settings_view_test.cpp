/*
 * Tests the settings form: the defaults on a fresh install, what each switch stores and asks of
 * the connection, and how the form follows values changed elsewhere. Most tests use a fixture
 * SettingsWorld whose fake connection records kill-switch and routing requests, and whose
 * responder `onKillSwitch` decides whether the rules load. The kill-switch tests follow the
 * warning line under the switch through disconnected, connecting, connected, refused and
 * not-in-force states. A settle after each change lets queued updates land before the form is
 * read. Other tests cover the DNS hint, links and buttons, the account row, and hostile profile
 * text.
 */
#include "account_test_support.h"
#include "outside_text.h"
#include "settings_world.h"

#include "platform/settings_keys.h"
#include "support/scoped_language.h"
#include "support/screenshot.h"
#include "support/wrapped_text.h"
#include "ui/account/dns_section.h"
#include "ui/account/settings_form.h"
#include "ui/account/vpn_section.h"
#include "ui/common/button.h"
#include "ui/dashboard/block_notice.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>

namespace {

// The rules load or go as asked, at once, as the engine does when the user allows it.
std::function<QCoro::Task<>(bool)> rulesLoadAsAsked(FakeVpnConnection& vpn)
{
    // The responder captures a pointer to the fake, sets both the loaded and the ours flags to the
    // requested value, and returns a task that has already finished, so a request resolves without
    // waiting.
    return [vpn = &vpn](bool on) {
        vpn->setKillSwitchLoaded(on);
        vpn->setKillSwitchRulesOurs(on);
        return doneAtOnce();
    };
}

// An administrator prompt that stays open until `prompt` ticks; the rules load once it is
// answered when `loads`.
QCoro::Task<> answeredPrompt(ManualClock* prompt, FakeVpnConnection* vpn, bool loads)
{
    // Suspends until the clock ticks; with `loads` false the rules stay unloaded once it is
    // answered, which is the refused outcome.
    co_await prompt->wait();
    if (loads)
        vpn->setKillSwitchLoaded(true);
}

// One world per test; `toggle` reads the form from world.view, so it works only after makeView has
// been called.
class SettingsViewTest : public ::testing::Test {
protected:
    QCheckBox* toggle(const QString& key) { return world.view->vpnSection()->toggle(key); }

    SettingsWorld world;
};

TEST_F(SettingsViewTest, AFreshInstallationShowsTheDefaults)
{
    auto& view = world.makeView();
    EXPECT_EQ(view.themePicker()->value(), QStringLiteral("system"));
    EXPECT_EQ(view.accentPicker()->value(), QStringLiteral("blue"));
    EXPECT_EQ(view.languagePicker()->value(), QStringLiteral("zh"));
    EXPECT_EQ(view.vpnSection()->proxyModePicker()->value(), QStringLiteral("socks"));
    EXPECT_EQ(view.vpnSection()->routingPicker()->value(), QStringLiteral("rule"));
    // A switch key and the checked state it shows on a fresh install.
    struct Case {
        QString key;
        bool on;
    };
    const Case cases[] = {
        {SettingsKeys::connectionNotifications, true}, {SettingsKeys::showMenuBar, true},
        {SettingsKeys::autoReconnectEnabled, true},    {SettingsKeys::killSwitchEnabled, false},
        {SettingsKeys::openOnConnect, false},          {SettingsKeys::autoConnect, false},
        {SettingsKeys::autoFastestNode, false},
    };
    // The key is printed with any mismatch so a failing switch names itself.
    for (const auto& c : cases)
        EXPECT_EQ(toggle(c.key)->isChecked(), c.on) << c.key.toStdString();
    EXPECT_FALSE(view.touchIdToggle()->isChecked());
    EXPECT_FALSE(view.launchOnLoginToggle()->isChecked());
    EXPECT_TRUE(view.dnsSection()->field()->text().isEmpty());
    EXPECT_EQ(view.dnsSection()->hint()->text(), t("留空使用系统默认 DNS"));
    EXPECT_TRUE(view.vpnSection()->killSwitchWarning()->isHidden());
    // On a fresh install the sign-in link can be clicked.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("goSignIn"))->isEnabled(), true);
}

TEST_F(SettingsViewTest, AStatusIconSettingThatIsNotABooleanShowsOn)
{
    // The stored value is a string and not a boolean; the form must still show the switch on.
    world.settings.setValue(SettingsKeys::showMenuBar, QStringLiteral("no"));
    world.makeView();
    EXPECT_TRUE(toggle(SettingsKeys::showMenuBar)->isChecked());
}

// Each click announces the switch's new value: the first turns it off, the second on again, and
// the store ends at true.
TEST_F(SettingsViewTest, TheStatusIconSwitchAnnouncesItsNewValue)
{
    world.makeView();
    QList<QVariant> announced;
    QObject::connect(&world.notifier, &AppEvents::menuBarVisibilityChanged,
                     [&](const QVariant& v) { announced.append(v); });
    toggle(SettingsKeys::showMenuBar)->click();
    toggle(SettingsKeys::showMenuBar)->click();
    EXPECT_EQ(announced, (QList<QVariant>{QVariant(false), QVariant(true)}));
    EXPECT_EQ(world.settings.boolValue(SettingsKeys::showMenuBar), true);
}

TEST_F(SettingsViewTest, TheRoutingDescriptionFollowsTheChoiceAtOnce)
{
    auto& view = world.makeView();
    auto* section = view.vpnSection();
    EXPECT_EQ(section->routingCaption()->text(), t("规则分流：国内网站直连，国外网站走代理（推荐）"));
    section->routingPicker()->choose(QStringLiteral("global"));
    EXPECT_EQ(section->routingCaption()->text(), t("全局代理：所有流量都走代理，速度稍慢但兼容性最好"));
    // No settle comes before these checks, so the caption and the single routing request follow
    // the choice synchronously.
    EXPECT_EQ(world.vpn.routingModeRequests, QStringList{QStringLiteral("global")});
    // The popover changes it back: the form follows.
    world.vpn.publishRoutingMode(QStringLiteral("rule"));
    // A routing mode published by the connection moves the picker and its caption, with no settle
    // in between.
    EXPECT_EQ(section->routingPicker()->value(), QStringLiteral("rule"));
    EXPECT_EQ(section->routingCaption()->text(), t("规则分流：国内网站直连，国外网站走代理（推荐）"));
    section->proxyModePicker()->choose(QStringLiteral("tun"));
    EXPECT_EQ(section->proxyModeCaption()->text(), t("TUN 虚拟网卡模式，捕获所有流量（需要管理员权限）"));
    // The proxy mode is applied to the connection itself as well as stored.
    EXPECT_EQ(world.vpn.proxyMode(), VpnConnection::ProxyMode::tun);
}

TEST_F(SettingsViewTest, TheKillSwitchWhileDisconnectedOnlyStoresTheWish)
{
    world.makeView();
    toggle(SettingsKeys::killSwitchEnabled)->click();
    EXPECT_EQ(world.settings.boolValue(SettingsKeys::killSwitchEnabled), true);
    // Disconnected, the click stores the wish and sends no kill-switch request.
    EXPECT_TRUE(world.vpn.killSwitchRequests.isEmpty());
    settle();
    EXPECT_TRUE(world.view->vpnSection()->killSwitchWarning()->isHidden());
}

TEST_F(SettingsViewTest, TheKillSwitchWhileConnectedIsAppliedAtOnce)
{
    world.connect(testNode());
    world.makeView();
    // The responder makes each request load or release the rules at once, so no refusal appears.
    world.vpn.onKillSwitch = rulesLoadAsAsked(world.vpn);
    toggle(SettingsKeys::killSwitchEnabled)->click();
    EXPECT_EQ(world.vpn.killSwitchRequests, QList<bool>{true});
    settle();
    EXPECT_TRUE(world.view->vpnSection()->killSwitchWarning()->isHidden());

    toggle(SettingsKeys::killSwitchEnabled)->click();
    // The second click sends false and stores false; two clicks give two requests, in order.
    EXPECT_EQ(world.vpn.killSwitchRequests, (QList<bool>{true, false}));
    EXPECT_EQ(world.settings.boolValue(SettingsKeys::killSwitchEnabled), false);
    settle();
    EXPECT_TRUE(world.view->vpnSection()->killSwitchWarning()->isHidden());
}

TEST_F(SettingsViewTest, TurnedOffTheKillSwitchReleasesRulesThatOutlivedTheConnectionInAnyState)
{
    // Rules held while disconnected: left by a killed run and taken over at launch, or kept by a
    // connect that failed; or rules of ours that another program removed from the kernel, which
    // may come back.
    const struct {
        const char* name;
        // True when the held rules are loaded in the kernel; false when they are ours but no
        // longer loaded.
        bool inForce;
    } cases[] = {{"in force", true}, {"removed by another program", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture world is reused across both cases, so recorded requests, the stored wish and
        // the responder are reset before each case.
        world.vpn.killSwitchRequests.clear();
        world.settings.setValue(SettingsKeys::killSwitchEnabled, true);
        // No responder while the form is made, so nothing loads or releases during start-up.
        world.vpn.onKillSwitch = {};
        world.vpn.setKillSwitchLoaded(c.inForce);
        world.vpn.setKillSwitchRulesOurs(true);
        world.makeView();
        settle();
        auto* warning = world.view->vpnSection()->killSwitchWarning();
        EXPECT_TRUE(warning->isHidden()) << "held rules are what the user chose";

        world.vpn.onKillSwitch = rulesLoadAsAsked(world.vpn);
        toggle(SettingsKeys::killSwitchEnabled)->click();
        // Unlike turning it on while disconnected, turning it off sends a release request even
        // with no connection, because rules of ours are held.
        EXPECT_EQ(world.vpn.killSwitchRequests, QList<bool>{false});
        EXPECT_EQ(world.settings.boolValue(SettingsKeys::killSwitchEnabled), false);
        settle();
        EXPECT_TRUE(warning->isHidden());
    }
}

TEST_F(SettingsViewTest, AKillSwitchThatCouldNotBeAppliedIsReportedAndTheSwitchKeepsTheWish)
{
    world.connect(testNode());
    world.makeView();
    // Refused: the request ends with no rules loaded.
    toggle(SettingsKeys::killSwitchEnabled)->click();
    auto* warning = world.view->vpnSection()->killSwitchWarning();
    // Said once the refusal is in.
    UiWorld::waitUntil([&] { return !warning->isHidden(); });
    // The switch keeps the user's choice even though the rules did not load.
    EXPECT_TRUE(toggle(SettingsKeys::killSwitchEnabled)->isChecked()) << "the user's preference";
    EXPECT_EQ(world.vpn.killSwitchRequests, QList<bool>{true});
    EXPECT_EQ(warning->text(), t("网络锁未能开启，非 VPN 流量未被阻止，详见连接日志"));

    // Connecting again with the wish on: the engine's failure at connect shows the same way.
    world.vpn.setState(ConnectionState::disconnected);
    // Disconnecting hides the line because there is nothing to block.
    settle();
    EXPECT_TRUE(warning->isHidden()) << "nothing to block while disconnected";
    world.connect(testNode());
    // The warning appears once the connect is reported finished with no rules loaded.
    emit world.vpn.nodeConnected(testNode().id);
    settle();
    EXPECT_FALSE(warning->isHidden());
    // Rules loaded later hide the line without any new click.
    world.vpn.setKillSwitchLoaded(true);
    settle();
    EXPECT_TRUE(warning->isHidden());
}

TEST_F(SettingsViewTest, TheKillSwitchWarningSpeaksOnlyOnceThePromptIsAnswered)
{
    const auto warningText = t("网络锁未能开启，非 VPN 流量未被阻止，详见连接日志");
    for (const bool succeeds : {true, false}) {
        SCOPED_TRACE(succeeds ? "the rules load" : "the rules are refused");
        // A fresh world per pass, so the two outcomes do not share state.
        SettingsWorld local;
        local.connect(testNode());
        local.makeView();
        auto* warning = local.view->vpnSection()->killSwitchWarning();
        ManualClock prompt;
        // The prompt holds the request open; the rules load only when turning on in the passing
        // case.
        local.vpn.onKillSwitch = [prompt = &prompt, vpn = &local.vpn, succeeds](bool on) {
            return answeredPrompt(prompt, vpn, on && succeeds);
        };

        // Turned on while connected: nothing is said while the prompt is open.
        local.view->vpnSection()->toggle(SettingsKeys::killSwitchEnabled)->click();
        // Waits until the request is parked on the prompt, so the check below runs with the prompt
        // still open.
        UiWorld::waitUntil([&] { return prompt.waiting() == 1; });
        settle();
        EXPECT_TRUE(warning->isHidden()) << "while the prompt is open";
        prompt.tick();
        settle();
        // Success leaves the line hidden with empty text; refusal shows the warning text.
        EXPECT_EQ(warning->isHidden(), succeeds);
        EXPECT_EQ(warning->text(), succeeds ? QString() : warningText);

        // A connect with the switch wanted: no flash while its prompt is open, the outcome once
        // the connect has finished.
        local.vpn.setKillSwitchLoaded(false);
        // The loaded flag was cleared first, so the new connect starts from a state with no rules.
        local.vpn.setState(ConnectionState::disconnected);
        settle();
        EXPECT_TRUE(warning->isHidden());
        // The connected state alone shows nothing; the outcome waits for nodeConnected.
        local.vpn.setState(ConnectionState::connected);
        settle();
        EXPECT_TRUE(warning->isHidden()) << "while the connect's prompt is open";
        local.vpn.setKillSwitchLoaded(succeeds);
        emit local.vpn.nodeConnected(testNode().id);
        settle();
        EXPECT_EQ(warning->isHidden(), succeeds);
    }
}

namespace {

// The line under the kill switch is there only with something to say, and then, laid out, says
// all of it.
void expectNoBlankWarning(const QLabel& warning, const char* step, bool laidOut = true)
{
    // A shown line whose text is only whitespace fails; the height check compares the wrapped text
    // with the label and runs only when layout is wanted and the label is visible.
    EXPECT_FALSE(!warning.isHidden() && warning.text().trimmed().isEmpty()) << "a blank line " << step;
    if (laidOut && warning.isVisible())
        EXPECT_LE(wrappedTextRect(warning).height(), warning.height()) << "every line of it shown " << step;
}

} // namespace

// Turned on while disconnected, in a checkout whose rules cannot load, then connected from the
// dashboard: the engine announces the connection, then that the lock is not in force and why, and
// then that the connect is over. The form under the switch says that reason as the dashboard's
// notice does, whether its tab is open meanwhile or another one is, and so does the form made anew
// when the user comes back to its tab; at no step is the line there without its text.
TEST_F(SettingsViewTest, AKillSwitchNotInForceAtConnectShowsTheDashboardsReasonNeverABlankLine)
{
    // The reason the fake reports; the checks compare it after passing it through i18n::tr, as the
    // notice does.
    const QString reason
        = QStringLiteral("当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）");
    // Three languages by two tab states; each pass builds its own world under its own language
    // scope.
    for (const auto language : {AppLanguage::zh, AppLanguage::en, AppLanguage::ja}) {
        for (const bool tabOpen : {true, false}) {
            SCOPED_TRACE(rawValue(language).toStdString() + (tabOpen ? ", the tab open" : ", another tab open"));
            ScopedLanguage lookups(language);
            SettingsWorld local;
            // The fake does not mark the switch as wanted while the click is handled; the flag is
            // set true right after.
            local.vpn.setKillSwitchWanted(false);
            auto* view = &local.makeView();
            local.view->vpnSection()->toggle(SettingsKeys::killSwitchEnabled)->click();
            local.vpn.setKillSwitchWanted(true);
            settle();
            auto* warning = view->vpnSection()->killSwitchWarning();
            expectNoBlankWarning(*warning, "turned on while disconnected");
            EXPECT_TRUE(warning->isHidden());
            // Hiding the form stands for another tab being open while the steps run.
            if (!tabOpen)
                view->hide();

            // After each step the line says the dashboard's notice, or is not there: the reason
            // is said as it comes, before the connect is over. A form made anew at that step says
            // the same from the start.
            const BlockNotice dashboardNotice(local.vpn);
            // The text is compared only when the line should show; a hidden line's text is not
            // checked.
            const auto expectSays = [&](const QLabel& line, bool says, const char* step) {
                EXPECT_EQ(line.isHidden(), !says) << step;
                if (says) {
                    EXPECT_EQ(line.text(), dashboardNotice.text()) << step;
                }
            };
            // Each step publishes one state change and says whether the line should show
            // afterwards; only the not-in-force report and the end of the connect show it.
            const struct {
                const char* step;
                std::function<void()> publish;
                bool says;
            } steps[] = {
                {"connecting",
                 [&] {
                     local.vpn.setState(ConnectionState::connecting);
                     local.vpn.setConnectedNode(testNode());
                 },
                 false},
                {"connected", [&] { local.vpn.setState(ConnectionState::connected); }, false},
                {"not in force", [&] { local.vpn.setKillSwitchNotInForce(reason); }, true},
                {"the connect over", [&] { emit local.vpn.nodeConnected(testNode().id); }, true},
            };
            for (const auto& [step, publish, says] : steps) {
                publish();
                // Checked before the settle without the layout test, since layout may not have run
                // yet, and again after it.
                expectNoBlankWarning(*warning, step, false);
                settle();
                expectNoBlankWarning(*warning, step);
                expectSays(*warning, says, step);

                // A section made fresh at this step, over the same connection and store, must say
                // the same from the start.
                VpnSection madeAnew(local.vpn, local.settings, local.notifier);
                madeAnew.show();
                settle();
                expectNoBlankWarning(*madeAnew.killSwitchWarning(), step);
                expectSays(*madeAnew.killSwitchWarning(), says, step);
            }
            view->show();
            settle();
            ASSERT_FALSE(dashboardNotice.text().isEmpty());
            // The notice ends with the translated reason.
            EXPECT_TRUE(dashboardNotice.text().endsWith(i18n::tr(reason)));
            EXPECT_TRUE(warning->isVisible());
            EXPECT_EQ(warning->text(), dashboardNotice.text());
            expectNoBlankWarning(*warning, "back on the tab");

            // Back on the tab, the form is made anew: it says the same at once.
            view = &local.makeView();
            warning = view->vpnSection()->killSwitchWarning();
            expectNoBlankWarning(*warning, "made anew");
            EXPECT_TRUE(warning->isVisible());
            EXPECT_EQ(warning->text(), dashboardNotice.text());
            // A screenshot is saved only in the passes where the tab stayed open.
            if (tabOpen)
                EXPECT_FALSE(saveScreenshot(
                                 *view, QStringLiteral("settings-kill-switch-not-in-force-%1").arg(rawValue(language)))
                                 .isEmpty());

            // Disconnected, nothing is left to say.
            local.vpn.setState(ConnectionState::disconnected);
            // Clearing the connected node along with the state leaves nothing for the line to
            // report.
            local.vpn.setConnectedNode(std::nullopt);
            settle();
            EXPECT_TRUE(warning->isHidden());
        }
    }
}

// The same over the connection engine itself, whose administrator scripts are refused as a
// checkout that other users could change has them refused: the form says the engine's reason.
TEST(SettingsKillSwitchLine, OverTheEngineItSaysWhyTheRulesDidNotLoad)
{
    SettingsWorld world;
    world.formConnection = world.engine.get();
    // Every administrator script is refused as an untrusted install, so the engine cannot load the
    // rules.
    world.admin.handler = [](const QString&) {
        return AdminScriptResult{
            false, {}, QStringLiteral("not run as root"), AdminScriptResult::Refusal::untrustedInstall};
    };
    world.makeView();
    world.view->vpnSection()->toggle(SettingsKeys::killSwitchEnabled)->click();
    settle();
    auto* warning = world.view->vpnSection()->killSwitchWarning();
    EXPECT_TRUE(warning->isHidden());
    // Connected from the dashboard while another tab is open.
    world.view->hide();
    world.connectEngine(world.localNode());
    // After the connect the engine has the kill switch off and a non-empty reason why it is not in
    // force.
    ASSERT_FALSE(world.engine->killSwitchEnabled());
    ASSERT_FALSE(world.engine->killSwitchNotInForce().isEmpty());
    settle();
    const auto notice = BlockNotice::line(*world.engine);
    // The notice is a fixed translated prefix followed by the translated reason.
    EXPECT_EQ(notice, t("网络锁未生效：") + i18n::tr(world.engine->killSwitchNotInForce()));
    world.view->show();
    settle();
    expectNoBlankWarning(*warning, "the tab open again");
    EXPECT_EQ(warning->text(), notice);
    // A form made anew over the same engine shows the notice at once.
    world.makeView();
    warning = world.view->vpnSection()->killSwitchWarning();
    expectNoBlankWarning(*warning, "made anew");
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->text(), notice);
}

// Connected, so any kill-switch change the form applied would show up as a request.
TEST_F(SettingsViewTest, TheSwitchesFollowTheStoreWithoutActingAgain)
{
    world.connect(testNode());
    auto& view = world.makeView();
    struct Case {
        const char* name;
        QCheckBox* toggle;
        std::function<void(bool)> changeElsewhere;
    };
    const Case cases[] = {
        {"kill switch, turned off by the clean-up", toggle(SettingsKeys::killSwitchEnabled),
         [&](bool on) { world.settings.setValue(SettingsKeys::killSwitchEnabled, on); }},
        {"launch at login, changed from the popover", view.launchOnLoginToggle(),
         [&](bool on) { world.settings.setValue(SettingsKeys::launchOnLogin, on); }},
        {"automatic reconnect", toggle(SettingsKeys::autoReconnectEnabled),
         [&](bool on) { world.vpn.setAutoReconnectEnabled(on); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.toggle, nullptr);
        // Each case moves the switch to the opposite value and back, ending where it started.
        for (const bool on : {!c.toggle->isChecked(), c.toggle->isChecked()}) {
            c.changeElsewhere(on);
            EXPECT_EQ(c.toggle->isChecked(), on);
        }
    }
    settle();
    // Following the store records no kill-switch request and leaves the login item off.
    EXPECT_TRUE(world.vpn.killSwitchRequests.isEmpty()) << "the form applies no change it did not make";
    EXPECT_FALSE(world.loginItem.enabled);
}

TEST_F(SettingsViewTest, TouchIdWithoutASensorTurnsItselfOffSilently)
{
    world.biometric.available = false;
    auto& view = world.makeView();
    // With no sensor, the click leaves the switch off and stores false without any message.
    view.touchIdToggle()->click();
    EXPECT_FALSE(view.touchIdToggle()->isChecked());
    EXPECT_EQ(world.settings.boolValue(SettingsKeys::touchIdEnabled), false);
    // Once a sensor exists, the same click stores true.
    world.biometric.available = true;
    view.touchIdToggle()->click();
    EXPECT_EQ(world.settings.boolValue(SettingsKeys::touchIdEnabled), true);
}

TEST_F(SettingsViewTest, ARefusedLoginItemChangeSwitchesBackOnce)
{
    auto& view = world.makeView();
    view.launchOnLoginToggle()->click();
    EXPECT_TRUE(world.loginItem.enabled);
    EXPECT_EQ(world.settings.boolValue(SettingsKeys::launchOnLogin), true);

    // From now on the login item refuses changes, so the next click is turned back to the value in
    // force.
    world.loginItem.refuse = true;
    view.launchOnLoginToggle()->click();
    EXPECT_TRUE(view.launchOnLoginToggle()->isChecked()) << "back to the value that is in force";
    EXPECT_EQ(world.settings.boolValue(SettingsKeys::launchOnLogin), true);
    // The store and the login item both keep the earlier value.
    EXPECT_TRUE(world.loginItem.enabled);
}

TEST_F(SettingsViewTest, TheDnsHintSaysWhetherTheAddressesAreUsed)
{
    auto& view = world.makeView();
    auto* field = view.dnsSection()->field();
    auto* hint = view.dnsSection()->hint();
    struct Case {
        QString text;
        QString hint;
    };
    // Two valid addresses separated by a comma are used; a host name or an incomplete IPv4 address
    // is rejected; empty text falls back to the system DNS.
    const Case cases[] = {
        {QStringLiteral("1.1.1.1, 2606:4700:4700::1111"), t("连接 VPN 后将使用此 DNS")},
        {QStringLiteral("dns.example"), t("DNS 地址无效，不会使用：请填写 IPv4 或 IPv6 地址，用逗号分隔")},
        {QStringLiteral("1.1.1"), t("DNS 地址无效，不会使用：请填写 IPv4 或 IPv6 地址，用逗号分隔")},
        {QString(), t("留空使用系统默认 DNS")},
    };
    for (const auto& c : cases) {
        field->setText(c.text);
        EXPECT_EQ(hint->text(), c.hint) << c.text.toStdString();
        // Each text is stored as typed, even one the hint calls invalid.
        EXPECT_EQ(world.settings.stringValue(SettingsKeys::customDNS), c.text) << "stored as typed";
    }
}

TEST_F(SettingsViewTest, LinksAndTheUpdateCheckGoWhereTheySay)
{
    auto& view = world.makeView();
    // The expected links all point at the world's local web server, on its port.
    const auto site = QStringLiteral("http://127.0.0.1:%1").arg(world.web.port());
    // Every link-style button is clicked except sign-in, which is checked on its own below.
    for (auto* button : view.findChildren<Button*>()) {
        if (button->buttonStyle() == Button::Style::Link && button->objectName() != QLatin1String("goSignIn"))
            button->click();
    }
    // The opener must have received exactly the site, privacy and terms addresses, in this order.
    EXPECT_EQ(
        world.urlOpener.opened,
        (QList<QUrl>{QUrl(site), QUrl(site + QStringLiteral("/privacy")), QUrl(site + QStringLiteral("/terms"))}));
    view.findChild<Button*>(QStringLiteral("checkForUpdates"))->click();
    EXPECT_EQ(world.updateChecks, 1);
    view.findChild<Button*>(QStringLiteral("goSignIn"))->click();
    EXPECT_EQ(world.signInRequests, 1);
}

TEST_F(SettingsViewTest, TheAccountRowShowsTheSignedInUser)
{
    auto& view = world.makeView();
    UserProfileResponse profile;
    profile.ok = true;
    profile.email = QStringLiteral("mia@example.com");
    world.appState.setIsLoggedIn(true);
    world.appState.setProfile(profile);
    settle();
    const auto texts = [&] {
        QStringList list;
        for (auto* label : view.accountRow()->findChildren<QLabel*>())
            list.append(label->text());
        return list;
    };
    // The profile has no name, so both labels in the row show the e-mail address.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("mia@example.com"), QStringLiteral("mia@example.com")}));
    world.appState.setIsLoggedIn(false);
    settle();
    // After signing out, one label in the row shows the not-signed-in text.
    EXPECT_TRUE(texts().contains(t("未登录")));
}

TEST_F(SettingsViewTest, AHostileNameAndEMailStayOnOneLineAndTheSwitchesInView)
{
    auto& view = world.makeView();
    const QSize size = view.size();
    UserProfileResponse profile;
    profile.ok = true;
    profile.name = hostileText(QStringLiteral("name"));
    profile.email = hostileText(QStringLiteral("mail"));
    world.appState.setIsLoggedIn(true);
    world.appState.setProfile(profile);
    settle();

    // The form must not grow to fit the long profile text.
    EXPECT_EQ(view.size(), size);
    expectEveryLabelPlain(view);
    expectContentFitsItsWindow(view);
    for (const auto& field : {*profile.name, *profile.email}) {
        SCOPED_TRACE(field.left(6).toStdString());
        // Each field appears in exactly one label of the account row and stays on a single line
        // there.
        const auto labels = labelsShowing(*view.accountRow(), field);
        ASSERT_EQ(labels.size(), 1);
        expectOnOneLine(*labels.first(), field);
    }
    EXPECT_FALSE(saveScreenshot(view, QStringLiteral("settings-hostile-account")).isEmpty());
}

} // namespace
