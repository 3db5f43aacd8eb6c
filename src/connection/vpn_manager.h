#pragma once

#include "action_prompts.h"
#include "command_queue.h"
#include "packet_filter.h"
#include "system_proxy.h"
#include "vpn_connection.h"
#include "vpn_error.h"
#include "xray_manager.h"

#include <QCoroTask>
#include <QFuture>
#include <QHostInfo>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QDateTime>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AdminScriptRunner;
class ProcessRunner;
class SettingsStore;

// How long the connection manager waits for things, what time it is, what a host name resolves to
// and whose programs it lets out; tests shorten and set them.
struct VpnTimings {
    // Longest wait for one privileged networksetup command.
    std::chrono::milliseconds privilegedCommandLimit{10000};
    // Interval at which the cached right to run privileged commands without a prompt is refreshed.
    std::chrono::milliseconds privilegeRefreshInterval{240000};
    // The three timers of a connection.
    std::chrono::milliseconds statsInterval{1000};
    std::chrono::milliseconds durationInterval{1000};
    std::chrono::milliseconds healthInterval{5000};
    // After the n-th failed attempt of a connect, the next one follows n times this.
    std::chrono::milliseconds retryWaitUnit{1000};
    // Between declaring a connection lost and reconnecting.
    std::chrono::milliseconds reconnectPause{1500};
    // Between a disconnect and reading the SOCKS proxy state back.
    std::chrono::milliseconds proxyReadBackDelay{500};
    // Longest wait at quit for the connection's tear-down.
    std::chrono::milliseconds quitTearDownLimit{15000};
    // Seconds since 1970, for the speeds and the connection time.
    std::function<double()> now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    // For kill-switch rules that cannot hold a server's name: the machine's resolver, which the
    // core asks too.
    PacketFilter::Resolver resolve = [](const QString& name) { return QHostInfo::fromName(name).addresses(); };
    // Longest wait for a name the kill switch's rules let out (the node's, or those the block lets
    // out while no tunnel is up): the system's resolver may take its own time-outs over a name
    // that does not answer.
    std::chrono::milliseconds nameLookupLimit{4000};
    // Whether the kernel holds the kill switch's block, and whether switched on (BlockProbe::send):
    // asked at launch, before anything of the rules is shown (rules of ours found without a record
    // of them are taken over or released like a crash's), and at the interval while rules of ours
    // may be loaded, so that a block another program switched off or removed is shown as not in
    // force. Empty: never asked; the application's context sets the system's.
    PacketFilter::Probe blockProbe;
    std::chrono::milliseconds blockCheckInterval{5000};
    // The user whose processes the per-application rules let out: the one this program runs as.
    // (The tests that load rules for real run as root, and their listed programs as another user.)
    quint32 splitTunnelUser = quint32(::getuid());
};

// The one connection: connect with retries, disconnect, its state and figures for every screen,
// statistics, health check and automatic reconnect, the connection log, the settings that belong
// to it, the system proxy of the active network service, the kill switch, per-application rules
// and the clean-up of system settings (the commands through SystemProxy and PacketFilter).
// Threading: every system command (networksetup, sudo, the administrator scripts)
// runs off the window's thread on one ordered command queue and is awaited; the window's thread
// only waits for the proxy core to stop. Operations that change the system are tasks: a caller
// may await them or let them run.
class VpnManager : public VpnConnection {
    Q_OBJECT

public:
    VpnManager(SettingsStore& settings, ProcessRunner& processes, XrayManager& xray, AdminScriptRunner& adminScripts,
               VpnTimings timings = {}, QObject* parent = nullptr);
    // Waits for the commands still queued.
    ~VpnManager() override;

    // Connects to the node: up to maxConnectAttempts attempts, waiting 1 and then 2 units between
    // them. Returns at once when that node is already connected or being connected; switches
    // over from another node, the kill switch staying in force throughout. Fails with the last
    // attempt's VpnError. A connect overtaken by a disconnect or a newer connect ends quietly
    // without touching the state: the newer request decides it.
    QCoro::Task<> connectTo(Node node) override;
    // Does nothing while disconnected, except that it ends a connect or an automatic reconnect
    // still under way and releases a kill switch still in force. Stops the core, switches the
    // system proxies off, releases the kill switch and the timers, and logs the end. The state is
    // disconnecting until the commands have run. A tear-down already under way ends first; a
    // connect asked for meanwhile waits for this one.
    QCoro::Task<> disconnect() override;
    // The user's settings, written to the store on every change.
    void setProxyMode(ProxyMode mode) override;
    void setAutoReconnectEnabled(bool enabled) override;
    // The core keeps the routing mode and restarts with it; the face shows the core's.
    QCoro::Task<> setRoutingMode(QString mode) override;
    // Points the SOCKS proxy of the active network service at the local core, or switches it off;
    // the outcome shows in systemProxyEnabled and the connection log.
    QCoro::Task<> setSystemProxy(bool enabled) override;
    void stopTimers() override;

    // The kill switch: only loopback, the connected node, DNS and the local network get out.
    // Outcomes go to the connection log and killSwitchEnabled. Once on, it stays in force until
    // the user disconnects, the automatic reconnect gives up, a clean-up or quit: through a
    // reconnect and a switch to another node.
    // An enable overtaken by a disconnect or another connect loads nothing, nor does one overtaken
    // by a disable (a release asked for while it waited for its turn): the last asked wins.
    QCoro::Task<> enableKillSwitch() override;
    QCoro::Task<> disableKillSwitch() override;
    // Applications whose traffic bypasses the kill switch: the processes of this user that run
    // them. The exemption is loaded with the kill switch, for the stored list, and released with
    // it; a change of the list while the kill switch is in force applies at once. An addition is
    // listed whatever its load gave, a removal only once it has applied. Entries whose files are
    // refused or missing as they stand at a load are left out of it. Changes of the list and
    // loads of the exemption take their turns in the order asked, each reading the list as those
    // before it left it. While another program has switched the block off, a removal empties the
    // exemption instead (rules of ours may come back as they were), and the entries still listed
    // are let out again at the next load of the block. An entry added that cannot be let out is
    // logged with its reason. Whether an entry may be let out is judged off the window's thread
    // (the look-up of the users' homes may wait on a directory service).
    void loadSplitTunnelApps() override;
    QCoro::Task<> addSplitTunnelApp(QString path) override;
    QCoro::Task<> removeSplitTunnelApp(QString path) override;
    // Switches the SOCKS proxy off, empties the kill-switch rules and, on request, removes the
    // password-less sudo entry; each step runs whatever the others gave.
    QCoro::Task<CleanupResult> cleanupSystemConfig(bool removeSudoers) override;

    // The launch clean-up: while no connection is under way, switches off, off the window's
    // thread, each proxy of the service that an earlier run left pointing at the core's ports;
    // the user's own proxies stay. A connect that begins meanwhile stops it.
    QCoro::Task<> clearLeftoverSystemProxy();
    // At launch: kill-switch rules and an exemption an earlier run left loaded (it was killed
    // while they were in force) are taken over when "killSwitchEnabled" is on, so that the next
    // connection lets its node out and replaces them, and both released when it is off or only an
    // exemption was left. Taken over, the block is loaded again to let the service hosts and the
    // listed nodes out (see setServiceHosts, setListedNodes), and the exemption for the list as
    // stored now, or released when it is empty. The kernel is asked first (the block probe, no
    // right needed): a block of ours it holds in force without a record is recovered the same
    // way; one it holds with the filter switched off is kept ours and watched; when it holds none,
    // nothing runs and a record of the block goes. When the probe learns nothing, a record of
    // this run of the system decides and one of an earlier run goes. The block is shown in force
    // only where the kernel was seen to hold it, and then until a release has emptied it; a
    // take-over whose load failed where it was not seen says so.
    QCoro::Task<> recoverLeftoverKillSwitch();
    // The hosts of the application's own service, asked whenever the kill switch blocks without
    // a tunnel (after a crashed run, a failed connect, a node it cannot let out): their addresses
    // are let out then, so that the user can still sign in and connect again. Once a tunnel is
    // up, the service is reached through it and only the node is let out.
    void setServiceHosts(std::function<QStringList()> hosts) { m_serviceHosts = std::move(hosts); }
    // The nodes the service lists, asked with the service hosts: while the block holds without a
    // tunnel, each node's addresses are let out for TCP to its port, so that its latency can be
    // measured and a connect can reach it.
    void setListedNodes(std::function<QList<Node>()> nodes) { m_listedNodes = std::move(nodes); }
    // To be called when the listed nodes change: a block that holds without a tunnel is loaded
    // again for them.
    QCoro::Task<> listedNodesChanged();
    // Returns once the rules asked for so far have loaded or failed: a probe sent then finds the
    // nodes let out.
    QCoro::Task<> rulesSettled();

private:
    // Tests of single engine steps set the published values and take the steps directly.
    friend class VpnManagerTestAccess;

    // For the end of the application, and run on the application's aboutToQuit: ends the
    // connection in whatever state it is, a connect still under way included, stops the timers,
    // and waits (processing events, at most the quit limit) until the tear-down has run, so that
    // neither the proxies nor the kill switch outlive the process.
    void prepareForQuit();

    static constexpr int maxConnectAttempts = 3;
    static constexpr qsizetype maxHistory = 60;
    static constexpr int maxReconnectAttempts = 5;

    // The system proxy of the active network service.
    // The service whose proxies are changed: a preferred kind of service when listed, else the
    // first listed one. Found once, then kept for the life of the process.
    QCoro::Task<std::optional<QString>> detectActiveNetworkService();
    // Whether the service's SOCKS proxy is on and points at 127.0.0.1 on the port.
    QCoro::Task<bool> checkProxyState(QString service, int port);
    // How long a caller waits for a privileged networksetup command: the clean-up gives up after
    // the privileged command limit; a connect waits for the command under way, since a
    // disconnect queues its own commands behind it.
    enum class CommandWait { upToLimit, untilDone };
    // networksetup with the arguments, through sudo without a password prompt: true only when it
    // exited with status 0.
    QCoro::Task<bool> changeProxySetting(QStringList arguments, CommandWait wait);

    // The statistics tick: totals, speeds and histories from the core's counters.
    void refreshStats();
    // Held while one change of the list or load of the exemption runs; the next waits for it.
    using ExemptionTurn = std::shared_ptr<QPromise<void>>;
    // Once the changes and loads asked for before have ended.
    QCoro::Task<ExemptionTurn> exemptionTurn();
    // With the block: the exemption for the stored list, in its turn; logs what holds when it
    // cannot be loaded.
    QCoro::Task<> exemptStoredList();
    // What became of a change of the exemption: in force (or nothing to let out past), or not,
    // the rules of before holding, with the packet filter's reason where it gave one.
    struct ExemptionChange {
        bool inForce = true;
        QString refusal;
    };
    // While the kill switch is in force, loads the exemption of the entries that may be let out,
    // or releases it when there are none, unless it is loaded for them already.
    QCoro::Task<ExemptionChange> applySplitTunnelRules(QStringList listed);
    // Empties the split anchor alone, nothing else of the filter changed; not in force, logged,
    // when the script failed and the rules of before hold.
    QCoro::Task<ExemptionChange> emptyExemption();
    // Publishes what the split rules in force let out: nothing once the block is released.
    void publishSplitTunnelLetOutInForce();

    void setSplitTunnelApps(const QStringList& paths);

    // Once a privileged command needed a second attempt, the right to run them without a prompt
    // is refreshed at intervals, so that it does not lapse while connected.
    void startPrivilegeRefresh();
    void refreshPrivilege();

    // After a load (true) or a release (false) of the kill-switch rules: publishes whether they
    // are in force and whether they are ours (markRulesOurs).
    void setKillSwitchEnabled(bool enabled);
    // Keeps the settings marker of rules of ours that may be loaded, publishes it and, while it
    // stands, looks at intervals whether the kernel holds the block.
    void markRulesOurs(bool ours);
    // The interval's look: a block found switched off or gone is no longer in force (gone, it is no
    // longer ours either), one found back is again, and the screens say so.
    QCoro::Task<> checkBlockStillHolds();
    // Rules of ours that the kernel holds without their block in force (another program switched
    // the filter off): shown as not in force, with the reason, and watched for their return; they
    // stay ours to release.
    void showBlockRemovedByOther();
    // No block of ours left in the kernel (another program emptied the filter): shown as not in
    // force, with the reason; nothing is ours to release any more.
    void showBlockGone();
    // Whether the record of rules of ours names another run of the system than this one: that
    // run's rules went with its end. A record that names none may be of this run.
    bool rulesRecordedInAnEarlierBoot() const;
    // Releases the block and the exemption (PacketFilter::releaseKillSwitch), numbered among the
    // steps asked of the block.
    QCoro::Task<PacketFilter::Release> releaseBlock();
    // Whether the last step asked of the block is a release that has not run yet: a load of the
    // exemption, or one of the block decided before it, would land after it and outlive it.
    bool releaseAhead() const { return m_releaseStep != 0 && m_releaseStep == m_blockSteps; }
    // Whether a release has been asked for since the block's steps numbered so many: whether it
    // has run yet or not (the queue may have run it before its outcome is taken).
    bool releaseAskedSince(quint64 steps) const { return m_lastRelease > steps; }
    // Takes what a release emptied: the exemption once the split anchor is empty, the kill switch
    // once the block is. True when the block went.
    bool settleRelease(const PacketFilter::Release& released);
    // After a release that emptied the block but not the split anchor: the log says so, and the
    // exemption's marker stays for the next load of the rules to replace or remove it.
    void noteExemptionLeft();
    // Publishes the user's "killSwitchEnabled" as killSwitchWanted, now and whenever it changes,
    // whoever changes it.
    void followKillSwitchWanted();

    // Who asked for a connect: an automatic reconnect that fails gives up, which releases the
    // kill switch.
    enum class ConnectRequest { user, automatic };
    enum class KillSwitch { keep, release };
    QCoro::Task<> connectWithRetries(Node node, ConnectRequest request);
    QCoro::Task<> attemptConnect(Node node, quint64 generation);
    // Points the three proxies of the service at the core; false when overtaken meanwhile.
    QCoro::Task<bool> pointSystemProxiesAtCore(QString service, quint64 generation);
    // A disconnect; a switch to another node keeps the kill switch.
    QCoro::Task<> endConnection(KillSwitch killSwitch);
    // The second half of a disconnect: core, system proxies, kill switch, timers, state.
    QCoro::Task<> tearDown(KillSwitch killSwitch);
    bool tearingDown() const { return m_tearDownDone.isRunning(); }
    // Returns once the tear-down under way, if any, has run.
    QCoro::Task<> tearDownFinished();
    // The SOCKS state read back after a disconnect.
    QCoro::Task<> readBackSystemProxy(quint64 generation);
    // Whether something of an earlier connection is still in place (the kill switch counted only
    // when it is to be released).
    bool holdsConnection(KillSwitch killSwitch) const;
    bool overtaken(quint64 generation) const { return generation != m_connectGeneration; }

    void startTimers();
    void updateDuration();
    void checkConnectionHealth();
    QCoro::Task<> reconnect(Node node);
    // After the last automatic reconnect failed.
    QCoro::Task<> giveUpReconnecting();

    // Replaces the kill-switch rules with ones that let these servers out; a failure is logged.
    // Where a server cannot be let out, rules that let no server out take their place.
    QCoro::Task<PacketFilter::Load> loadKillSwitchRules(QStringList servers);
    // Loads kill-switch rules with the settings marker of loaded rules written before the script
    // runs; the marker goes again when nothing was loaded and none were before.
    QCoro::Task<PacketFilter::Load> loadMarkedAhead(QStringList servers);
    // The settings marker of loaded rules, written before a load (returning whether rules of ours
    // were loaded before); it goes again when nothing was loaded and none were before.
    bool markRulesLoadedAhead();
    void unmarkRulesUnlessLoaded(bool loaded, bool oursBefore);
    // Rules that let out only the service hosts and the listed nodes' ports (each host that does
    // not resolve left out, and logged): the block holds, no tunnel is up. What became of the
    // load, logged when no rules could be loaded; nothing, and nothing asked, behind a release
    // still to run.
    QCoro::Task<std::optional<PacketFilter::Load>> blockWithoutTunnel();
    // The listed nodes with a port that can be let out.
    QList<PacketFilterScripts::TcpDestination> listedNodeDestinations() const;
    // While the kill switch is in force, lets the node's server out before the core dials it.
    // The failure, logged, when the kill switch is chosen and its rules cannot let the node out:
    // the node must not be connected.
    QCoro::Task<std::optional<VpnError>> letNodeOutThroughKillSwitch(Node node);

    SettingsStore& m_settings;
    // Before the system proxy and the packet filter, which queue their commands on it.
    CommandQueue m_commands;
    SystemProxy m_systemProxy;
    PacketFilter m_packetFilter;
    // Set when a connect begins: a launch clean-up under way then switches nothing more off.
    std::shared_ptr<std::atomic<bool>> m_leftoverClearing = std::make_shared<std::atomic<bool>>(false);
    XrayManager& m_xray;
    // The administrator scripts: after a refused prompt, no other within the same action.
    ActionPrompts m_prompts;
    const VpnTimings m_timings;

    std::unique_ptr<QTimer> m_privilegeRefreshTimer;
    std::unique_ptr<QTimer> m_statsTimer;
    std::unique_ptr<QTimer> m_durationTimer;
    std::unique_ptr<QTimer> m_healthTimer;
    // Runs while the kill-switch rules are in force and a probe is set.
    std::unique_ptr<QTimer> m_blockCheckTimer;
    std::optional<double> m_startTime;
    qint64 m_prevDown = 0;
    qint64 m_prevUp = 0;
    double m_lastTrafficSampleTime = 0;
    bool m_isReconnecting = false;
    int m_reconnectAttempts = 0;
    // Counts automatic reconnects: each clears only its own isReconnecting.
    quint64 m_reconnectRound = 0;
    std::function<QStringList()> m_serviceHosts;
    std::function<QList<Node>()> m_listedNodes;
    // Counts connects and disconnects: a connect that finds it changed after an await was
    // overtaken and stops.
    quint64 m_connectGeneration = 0;
    // The connect whose node letNodeOutThroughKillSwitch loaded the rules for, right before its
    // core dialled.
    std::optional<quint64> m_nodeLetOutByConnect;
    // The block was found switched off while its rules were ours: found holding again, it is back in
    // force.
    bool m_blockRemovedByOther = false;
    // Numbers the loads and releases of the block as they are queued: the number of the last, of
    // the last release, and of the last release whose outcome has not been taken yet (0: none).
    quint64 m_blockSteps = 0;
    quint64 m_lastRelease = 0;
    quint64 m_releaseStep = 0;
    // A connect has pointed the system proxies at the core and no tear-down has switched them
    // off since.
    bool m_systemProxyTouched = false;
    // Finished once the tear-down under way, if any, has run.
    QFuture<void> m_tearDownDone;
    // Finished once the change of the list or load of the exemption that took the last turn has
    // ended.
    QFuture<void> m_exemptionSettled;
};
