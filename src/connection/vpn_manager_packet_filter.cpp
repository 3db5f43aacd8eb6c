#include "vpn_manager.h"

#include "platform/exempted_program.h"
#include "platform/off_thread.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>

namespace {

// Why rules that did not load leave the kill switch not in force, for the screens.
QString notInForceReason(PacketFilter::Load load)
{
    switch (load) {
    case PacketFilter::Load::notAuthorized:
        return QStringLiteral("未获得管理员授权");
    case PacketFilter::Load::untrustedInstall:
        return QStringLiteral(
            "当前安装位置不受信任，请安装到其上各级目录均仅 root 可写的位置（不在 /tmp 或 /var/tmp 下）");
    case PacketFilter::Load::unsafeServer:
        return QStringLiteral("节点地址无法放行");
    case PacketFilter::Load::failed:
    case PacketFilter::Load::loaded:
        break;
    }
    return QStringLiteral("规则加载失败");
}

// A listed path, or what the packet filter said, as the log shows it: it comes from the settings
// file, which the user may edit, or from another program, so it is drawn on one line, without
// characters that are not drawn, and cut after so many.
QString shownOnOneLine(const QString& text)
{
    constexpr size_t kShownLength = 160;
    auto points = text.toStdU32String();
    for (auto& c : points) {
        const auto category = QChar::category(c);
        if (!QChar::isPrint(c) || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            c = U'\uFFFD';
    }
    if (points.size() > kShownLength) {
        points.resize(kShownLength);
        points += U'…';
    }
    return QString::fromStdU32String(points);
}

// The line that says a listed entry is not let out past the block, and why.
QString notLetOutLine(const QString& path, const QString& reason)
{
    return QStringLiteral("分应用代理: 未放行 ") + shownOnOneLine(path) + QStringLiteral(" (") + reason
        + QLatin1Char(')');
}

// A line that says what holds after a load of the exemption failed, and the packet filter's
// reason where it gave one.
QString withRefusal(const QString& line, const QString& refusal)
{
    return refusal.isEmpty() ? line : line + QStringLiteral(" (") + shownOnOneLine(refusal) + QLatin1Char(')');
}

struct JudgedList {
    QStringList letOut;
    QList<std::pair<QString, ExemptedProgram::Refusal>> refused;
};

// The listed entries as their files stand now: one that has become a shell, a script or a folder
// since it was chosen, or whose file is gone (an upgrade moved the program), is left out of the
// exemption, never failing it for the others.
JudgedList judged(const QStringList& listed)
{
    JudgedList list;
    for (const auto& path : listed) {
        if (const auto refusal = ExemptedProgram::refusalAsItStands(path); refusal != ExemptedProgram::Refusal::none)
            list.refused.append({path, refusal});
        else
            list.letOut.append(path);
    }
    return list;
}

} // namespace

void VpnManager::followKillSwitchWanted()
{
    const auto publish = [this] { publishKillSwitchWanted(m_settings.boolOr(SettingsKeys::killSwitchEnabled, false)); };
    publish();
    connect(&m_settings, &SettingsStore::valueChanged, this, [publish](const QString& key) {
        if (key == SettingsKeys::killSwitchEnabled)
            publish();
    });
}

QCoro::Task<> VpnManager::enableKillSwitch()
{
    QPointer<VpnManager> self(this);
    const auto generation = m_connectGeneration;
    const auto stepsBefore = m_blockSteps;
    const auto node = connectedNode();
    const auto service = co_await detectActiveNetworkService();
    // Turned off while this waited for its turn on the queue: the release asked for then is queued
    // already, and a load now would land after it.
    if (!self || overtaken(generation) || releaseAskedSince(stepsBefore))
        co_return;
    if (!service || !node) {
        addLog(ConnectionLogEntry::LogType::error, QStringLiteral("Kill Switch: 未检测到网络接口或未连接"));
        publishKillSwitchNotInForce(QStringLiteral("未检测到网络服务"));
        co_return;
    }
    // Only the connected node: what else the rules let out while it connected (the service, while
    // the block held without a tunnel) goes with this load. Rules that this connect loaded for
    // exactly this node (a switch does, right before its core dials) are not loaded again: its
    // name would be looked up a second time while the user waits. A reconnect loads them, and so
    // follows a name that moved. (Arguments named before the await: GCC mishandles braced
    // temporaries inside co_await.)
    const QStringList servers{node->server};
    const bool loadedByThisConnect = killSwitchEnabled() && m_nodeLetOutByConnect == generation
        && m_packetFilter.passedServers() == servers && !m_packetFilter.nodesOfBlockWithoutTunnel();
    if (!loadedByThisConnect) {
        const auto load = co_await loadKillSwitchRules(servers);
        if (!self)
            co_return;
        if (load != PacketFilter::Load::loaded) {
            // Rules still loaded from before (a reconnect, a switch) hold, and the notice stays away;
            // nor is there a reason to give once the kill switch has been turned off since.
            if (!releaseAskedSince(stepsBefore))
                publishKillSwitchNotInForce(notInForceReason(load));
            co_return;
        }
    }
    addLog(ConnectionLogEntry::LogType::info, QStringLiteral("🔒 网络锁已开启,非 VPN 流量已被阻止"));
    // The exemption comes with the block (unless a release has been asked for since); a reconnect
    // finds it loaded already.
    co_await exemptStoredList();
}

QCoro::Task<PacketFilter::Load> VpnManager::loadKillSwitchRules(QStringList servers)
{
    QPointer<VpnManager> self(this);
    const auto load = co_await loadMarkedAhead(std::move(servers));
    if (!self)
        co_return load;
    switch (load) {
    case PacketFilter::Load::unsafeServer: {
        addLog(ConnectionLogEntry::LogType::error,
               QStringLiteral("🔒 网络锁设置失败: 节点地址不是合法的主机名或 IP 地址"));
        // No rule of an earlier node may stay to carry a tunnel that is not there, nor may the
        // lock open.
        co_await blockWithoutTunnel();
        co_return load;
    }
    case PacketFilter::Load::failed:
    case PacketFilter::Load::notAuthorized:
    case PacketFilter::Load::untrustedInstall:
        addLog(ConnectionLogEntry::LogType::error, QStringLiteral("🔒 网络锁设置失败"));
        co_return load;
    case PacketFilter::Load::loaded:
        break;
    }
    setKillSwitchEnabled(true);
    co_return load;
}

bool VpnManager::markRulesLoadedAhead()
{
    // Right before the load is queued: a release asked for from now on comes after it.
    ++m_blockSteps;
    // The marker goes first: a run killed while the script loads the rules leaves them loaded, and
    // the next launch must know to take them over or release them.
    const bool oursBefore = killSwitchRulesOurs();
    markRulesOurs(true);
    return oursBefore;
}

void VpnManager::unmarkRulesUnlessLoaded(bool loaded, bool oursBefore)
{
    // Rules of before, in force or not, stay ours to release whatever became of this load.
    if (!loaded && !oursBefore)
        markRulesOurs(false);
}

QCoro::Task<PacketFilter::Load> VpnManager::loadMarkedAhead(QStringList servers)
{
    const bool oursBefore = markRulesLoadedAhead();
    QPointer<VpnManager> self(this);
    const auto load = co_await m_packetFilter.loadKillSwitch(std::move(servers));
    if (self)
        unmarkRulesUnlessLoaded(load == PacketFilter::Load::loaded, oursBefore);
    co_return load;
}

QList<PacketFilterScripts::TcpDestination> VpnManager::listedNodeDestinations() const
{
    QList<PacketFilterScripts::TcpDestination> destinations;
    for (const auto& node : m_listedNodes ? m_listedNodes() : QList<Node>()) {
        // The port comes from the service: one outside the range lets nothing out.
        if (node.port > 0 && node.port <= 65535)
            destinations.append({node.server, quint16(node.port)});
    }
    return destinations;
}

QCoro::Task<std::optional<PacketFilter::Load>> VpnManager::blockWithoutTunnel()
{
    // Released meanwhile (turned off during a failed connect, a disconnect), the block is not put
    // back: this load would land after the release.
    if (releaseAhead())
        co_return std::nullopt;
    QPointer<VpnManager> self(this);
    QStringList hosts;
    for (const auto& host : m_serviceHosts ? m_serviceHosts() : QStringList())
        if (!host.isEmpty() && !hosts.contains(host))
            hosts.append(host);
    const bool oursBefore = markRulesLoadedAhead();
    // Each name on its own: one the service lists but that resolves to nothing is left out, and
    // the rest still let out, never the rules of before.
    const auto block = co_await m_packetFilter.loadBlockWithoutTunnel(hosts, listedNodeDestinations());
    if (!self)
        co_return block.load;
    unmarkRulesUnlessLoaded(block.load == PacketFilter::Load::loaded, oursBefore);
    for (const auto& name : block.unresolved)
        addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("🔒 网络锁未放行无法解析的地址: ") + name);
    if (block.load != PacketFilter::Load::loaded) {
        addLog(ConnectionLogEntry::LogType::error, QStringLiteral("🔒 网络锁设置失败"));
        co_return block.load;
    }
    setKillSwitchEnabled(true);
    addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("🔒 网络锁仍在生效,仅放行本应用的服务请求"));
    co_return block.load;
}

QCoro::Task<> VpnManager::listedNodesChanged()
{
    // Only a block that holds without a tunnel, and no connect under way: a connect replaces the
    // rules with its node's. An unchanged list needs no new load (nor a prompt).
    const auto loadedFor = m_packetFilter.nodesOfBlockWithoutTunnel();
    if (!killSwitchEnabled() || !loadedFor || state() != ConnectionState::disconnected
        || *loadedFor == listedNodeDestinations())
        co_return;
    co_await blockWithoutTunnel();
}

QCoro::Task<> VpnManager::rulesSettled()
{
    // The queue runs its jobs in order: an empty one ends after every load queued before it.
    co_await m_commands.run([] {});
}

QCoro::Task<std::optional<VpnError>> VpnManager::letNodeOutThroughKillSwitch(Node node)
{
    QPointer<VpnManager> self(this);
    const auto generation = m_connectGeneration;
    const bool wanted = m_settings.boolOr(SettingsKeys::killSwitchEnabled, false);
    // Rules that another program switched off are loaded anew like rules in force: they may come back,
    // and must then let this node out.
    if (!killSwitchEnabled() && !m_blockRemovedByOther) {
        // The rules come once connected: a node they cannot let out would be connected with the
        // lock open.
        if (!wanted || co_await m_packetFilter.canLetOut(node.server))
            co_return std::nullopt;
        if (self)
            addLog(ConnectionLogEntry::LogType::error,
                   QStringLiteral("🔒 网络锁设置失败: 节点地址不是合法的主机名或 IP 地址"));
        co_return VpnError::nodeNotLetOut();
    }
    if (m_packetFilter.passedServers().contains(node.server))
        co_return std::nullopt;
    // The user turned the kill switch off while no connection could take the change.
    if (!wanted) {
        co_await disableKillSwitch();
        if (!self || !killSwitchEnabled())
            co_return std::nullopt;
        // Not released (the prompt refused): the rules of before hold and let only their servers out.
        addLog(ConnectionLogEntry::LogType::error, VpnError::killSwitchNotReloaded().description());
        co_return VpnError::killSwitchNotReloaded();
    }
    // The rules stay in force while they change, and let the new node out. A node switched away
    // from is let out no more: its connection has ended, and its name, which may resolve to
    // nothing by now, is not looked up again. While the block holds without a tunnel its
    // service addresses stay beside the node, so that the user can still sign in meanwhile.
    auto servers = m_packetFilter.nodesOfBlockWithoutTunnel() ? m_packetFilter.passedServers() : QStringList();
    servers.append(node.server);
    const auto load = co_await loadKillSwitchRules(servers);
    if (load == PacketFilter::Load::loaded) {
        if (self)
            m_nodeLetOutByConnect = generation;
        co_return std::nullopt;
    }
    if (load == PacketFilter::Load::unsafeServer)
        co_return VpnError::nodeNotLetOut();
    // The old rules hold and let only the old node out: dialled anyway, the new node would be a
    // dead tunnel shown as connected.
    if (self)
        addLog(ConnectionLogEntry::LogType::error, VpnError::killSwitchNotReloaded().description());
    co_return VpnError::killSwitchNotReloaded();
}

QCoro::Task<> VpnManager::disableKillSwitch()
{
    // Turned off by the user, or released with the connection: nothing is wanted in force any more.
    publishKillSwitchNotInForce({});
    QPointer<VpnManager> self(this);
    const auto released = co_await releaseBlock();
    if (!self)
        co_return;
    if (!settleRelease(released)) {
        addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("🔓 网络锁释放异常"));
        co_return;
    }
    addLog(ConnectionLogEntry::LogType::info, QStringLiteral("🔓 网络锁已关闭"));
}

QCoro::Task<PacketFilter::Release> VpnManager::releaseBlock()
{
    const auto step = ++m_blockSteps;
    m_releaseStep = step;
    m_lastRelease = step;
    QPointer<VpnManager> self(this);
    auto releasing = m_packetFilter.releaseKillSwitch();
    const auto released = co_await std::move(releasing);
    if (self && m_releaseStep == step)
        m_releaseStep = 0;
    co_return released;
}

bool VpnManager::settleRelease(const PacketFilter::Release& released)
{
    // An emptied split anchor lets nothing out, whatever became of the block.
    if (released.exemption)
        m_settings.remove(SettingsKeys::splitTunnelRulesLoaded);
    // The lock is what the block does: gone, it is off whatever became of the exemption.
    if (!released.block) {
        publishSplitTunnelLetOutInForce();
        return false;
    }
    setKillSwitchEnabled(false);
    if (!released.exemption)
        noteExemptionLeft();
    return true;
}

void VpnManager::noteExemptionLeft()
{
    m_settings.setValue(SettingsKeys::splitTunnelRulesLoaded, true);
    addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("分应用代理规则解除失败"));
}

QCoro::Task<> VpnManager::checkBlockStillHolds()
{
    QPointer<VpnManager> self(this);
    const auto stepsBefore = m_blockSteps;
    const auto check = co_await m_packetFilter.checkBlock();
    // A load or a release asked for since the look was queued has the last word.
    if (!self || !killSwitchRulesOurs() || m_blockSteps != stepsBefore)
        co_return;
    switch (check) {
    case PacketFilter::BlockCheck::holds:
        if (m_blockRemovedByOther) {
            m_blockRemovedByOther = false;
            publishKillSwitchEnabled(true);
            addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("🔒 网络锁规则已重新生效,非 VPN 流量已被阻止"));
        }
        break;
    case PacketFilter::BlockCheck::switchedOff:
        if (killSwitchEnabled())
            showBlockRemovedByOther();
        break;
    case PacketFilter::BlockCheck::gone:
        if (killSwitchEnabled() || m_blockRemovedByOther)
            showBlockGone();
        break;
    case PacketFilter::BlockCheck::unknown:
        break;
    }
}

void VpnManager::showBlockRemovedByOther()
{
    // Another program switched the filter off: nothing is blocked. The rules stay ours to
    // release: the filter switched on again brings them back.
    addLog(ConnectionLogEntry::LogType::error, QStringLiteral("🔓 网络锁规则已被其他程序移除,非 VPN 流量未被阻止"));
    publishKillSwitchEnabled(false);
    m_blockRemovedByOther = true;
    publishKillSwitchNotInForce(QStringLiteral("规则已被其他程序移除"));
}

void VpnManager::showBlockGone()
{
    // Another program emptied the filter (a firewall service that flushes every ruleset at its
    // start, say): nothing of ours is loaded, and nothing is left to release, so that no prompt
    // asks for a password over it. A connect, or the kill switch turned on again, loads the block
    // anew.
    const bool shownBefore = !m_blockRemovedByOther;
    setKillSwitchEnabled(false);
    if (shownBefore)
        addLog(ConnectionLogEntry::LogType::error, QStringLiteral("🔓 网络锁规则已被其他程序移除,非 VPN 流量未被阻止"));
    publishKillSwitchNotInForce(QStringLiteral("规则已被其他程序移除"));
}

void VpnManager::loadSplitTunnelApps()
{
    QStringList paths;
    const auto stored = m_settings.value(SettingsKeys::splitTunnelApps);
    if (stored.isArray()) {
        const auto array = stored.toArray();
        // A list holding anything but texts is not a list of applications.
        const bool allTexts = std::all_of(array.begin(), array.end(), [](const QJsonValue& v) { return v.isString(); });
        // Kept as stored, refused entries too: whether an entry is let out is judged at each load
        // of the rules, as its file stands then, and only the user removes one.
        if (allTexts) {
            for (const auto& value : array)
                paths.append(value.toString());
        }
    }
    setSplitTunnelApps(paths);
}

QCoro::Task<VpnManager::ExemptionTurn> VpnManager::exemptionTurn()
{
    auto before = m_exemptionSettled;
    auto turn = std::make_shared<QPromise<void>>();
    turn->start();
    m_exemptionSettled = turn->future();
    if (before.isRunning())
        co_await before;
    co_return turn;
}

QCoro::Task<> VpnManager::addSplitTunnelApp(QString path)
{
    QPointer<VpnManager> self(this);
    const auto turn = co_await exemptionTurn();
    if (!self || splitTunnelApps().contains(path))
        co_return;
    // The task in a variable of its own: GCC mishandles temporaries inside co_await.
    auto judging = offThread([path] { return ExemptedProgram::refusalOf(path); });
    const auto refusal = co_await std::move(judging);
    if (!self)
        co_return;
    // A path that would let out more than one application is never listed.
    if (refusal != ExemptedProgram::Refusal::none) {
        addLog(ConnectionLogEntry::LogType::warning, notLetOutLine(path, ExemptedProgram::reasonText(refusal)));
        co_return;
    }
    const auto changed = splitTunnelApps() + QStringList{path};
    auto applying = applySplitTunnelRules(changed);
    const auto change = co_await std::move(applying);
    if (!self)
        co_return;
    // The user's choice is kept whatever the load gave: its row says that it is not let out until
    // a load (the next change, or the next connect) lets it out. The rules of before still hold.
    setSplitTunnelApps(changed);
    if (!change.inForce)
        addLog(ConnectionLogEntry::LogType::warning,
               notLetOutLine(
                   path, change.refusal.isEmpty() ? QStringLiteral("当前规则未放行") : shownOnOneLine(change.refusal)));
}

QCoro::Task<> VpnManager::removeSplitTunnelApp(QString path)
{
    QPointer<VpnManager> self(this);
    const auto turn = co_await exemptionTurn();
    if (!self)
        co_return;
    auto changed = splitTunnelApps();
    changed.removeAll(path);
    // While another program has switched the block off, rules of ours may come back as the kernel keeps
    // them (the filter switched on again) and would let the program out: the split anchor is
    // emptied now. A load would put the block back too; the programs still listed are let out
    // again with the next load of the block.
    const bool letOutByRemovedRules = m_blockRemovedByOther && !killSwitchEnabled() && !releaseAhead()
        && m_packetFilter.programsLetOut().contains(path);
    auto applying = letOutByRemovedRules ? emptyExemption() : applySplitTunnelRules(changed);
    const auto change = co_await std::move(applying);
    if (!self)
        co_return;
    if (!change.inForce) {
        // The rules of before still let the program out, and so the list shows it: the user may
        // try again.
        addLog(ConnectionLogEntry::LogType::warning,
               QStringLiteral("分应用代理: 未能移除 ") + shownOnOneLine(path) + QStringLiteral(",规则未更新,请重试"));
        co_return;
    }
    setSplitTunnelApps(changed);
}

QCoro::Task<> VpnManager::exemptStoredList()
{
    QPointer<VpnManager> self(this);
    const auto turn = co_await exemptionTurn();
    if (!self)
        co_return;
    loadSplitTunnelApps();
    const bool letOutBefore = !m_packetFilter.programsLetOut().isEmpty();
    auto applying = applySplitTunnelRules(splitTunnelApps());
    const auto change = co_await std::move(applying);
    if (change.inForce || !self)
        co_return;
    addLog(ConnectionLogEntry::LogType::warning,
           withRefusal(letOutBefore ? QStringLiteral("分应用代理规则未更新,之前放行的应用仍绕过 VPN")
                                    : QStringLiteral("分应用代理未生效,所选应用同样被网络锁拦截"),
                       change.refusal));
}

QCoro::Task<VpnManager::ExemptionChange> VpnManager::applySplitTunnelRules(QStringList listed)
{
    // Without the block there is nothing to let programs out past, nor once a release has been
    // asked for: it empties the split anchor with the block, and a load after it would outlive
    // the block.
    if (!killSwitchEnabled() || releaseAhead())
        co_return ExemptionChange{};
    QPointer<VpnManager> self(this);
    auto judging = offThread([listed] { return judged(listed); });
    const auto list = co_await std::move(judging);
    if (!self)
        co_return ExemptionChange{false, {}};
    if (!killSwitchEnabled() || releaseAhead())
        co_return ExemptionChange{};
    const auto& programs = list.letOut;
    // An exemption a killed run left is known only by its marker: an emptied list removes it too.
    const bool markedLoaded = m_settings.boolOr(SettingsKeys::splitTunnelRulesLoaded, false);
    const bool loaded = programs == m_packetFilter.exemptedPrograms() && (!programs.isEmpty() || !markedLoaded);
    // A load names every entry it leaves out; with nothing to load, an entry just added is named
    // all the same (those listed before were named at the load that left them out).
    for (const auto& [path, refusal] : list.refused)
        if (!loaded || !splitTunnelApps().contains(path))
            addLog(ConnectionLogEntry::LogType::warning, notLetOutLine(path, ExemptedProgram::reasonText(refusal)));
    if (loaded)
        co_return ExemptionChange{};
    if (programs.isEmpty()) {
        auto emptying = emptyExemption();
        if (const auto emptied = co_await std::move(emptying); !emptied.inForce)
            co_return emptied;
    } else {
        // Marked before the load, as the block is: a run killed meanwhile leaves the rules loaded.
        m_settings.setValue(SettingsKeys::splitTunnelRulesLoaded, true);
        // The programs of this user only: another user's process is no part of the user's choice.
        auto loading = m_packetFilter.loadSplitRules(programs, m_timings.splitTunnelUser);
        const auto load = co_await std::move(loading);
        if (!self)
            co_return ExemptionChange{false, {}};
        if (!load.leftOut) {
            addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("分应用代理规则设置失败"));
            co_return ExemptionChange{false, load.refusal};
        }
        // Counted as the load reported it, not as judged here: the root side has the last word.
        for (const auto& path : *load.leftOut)
            addLog(ConnectionLogEntry::LogType::warning, notLetOutLine(path, QStringLiteral("规则加载时被拒绝")));
    }
    publishSplitTunnelLetOutInForce();
    addLog(ConnectionLogEntry::LogType::info,
           QStringLiteral("分应用代理: ") + QString::number(m_packetFilter.programsLetOut().size())
               + QStringLiteral(" 个应用已绕过 VPN"));
    co_return ExemptionChange{};
}

QCoro::Task<VpnManager::ExemptionChange> VpnManager::emptyExemption()
{
    QPointer<VpnManager> self(this);
    auto releasing = m_packetFilter.releaseSplitRules();
    const bool emptied = co_await std::move(releasing);
    if (!self)
        co_return ExemptionChange{false, {}};
    if (!emptied) {
        addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("分应用代理规则设置失败"));
        co_return ExemptionChange{false, {}};
    }
    m_settings.remove(SettingsKeys::splitTunnelRulesLoaded);
    co_return ExemptionChange{};
}

void VpnManager::publishSplitTunnelLetOutInForce()
{
    // Released with the block, the exemption lets nothing out past anything.
    publishSplitTunnelLetOut(killSwitchEnabled() ? m_packetFilter.programsLetOut() : QStringList());
}

QCoro::Task<VpnManager::CleanupResult> VpnManager::cleanupSystemConfig(bool removeSudoers)
{
    QPointer<VpnManager> self(this);
    CleanupResult result;
    const auto service = co_await detectActiveNetworkService();
    if (!self)
        co_return result;
    if (service) {
        const QStringList switchOff{QStringLiteral("-setsocksfirewallproxystate"), *service, QStringLiteral("off")};
        bool off = co_await changeProxySetting(switchOff, CommandWait::upToLimit);
        if (!self)
            co_return result;
        if (!off) {
            off = co_await m_packetFilter.switchSocksProxyOff(*service);
            if (!self)
                co_return result;
            if (!off)
                addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("系统代理清理失败(权限受限)"));
        }
        if (off) {
            setSystemProxyEnabled(false);
            addLog(ConnectionLogEntry::LogType::info, QStringLiteral("系统代理已清理"));
            result.proxyOff = true;
        }
    }
    const auto released = co_await releaseBlock();
    if (!self)
        co_return result;
    if (settleRelease(released)) {
        // The user asked for a clean system: the kill switch is not put back at the next connect.
        m_settings.setValue(SettingsKeys::killSwitchEnabled, false);
        result.pfCleared = true;
    }
    if (removeSudoers) {
        result.sudoersRemoved = co_await m_packetFilter.removeSudoers();
        if (!self)
            co_return result;
        if (result.sudoersRemoved)
            addLog(ConnectionLogEntry::LogType::info, QStringLiteral("已移除 networksetup 免密权限"));
        else
            addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("移除免密权限失败"));
    }
    co_return result;
}

QCoro::Task<> VpnManager::recoverLeftoverKillSwitch()
{
    QPointer<VpnManager> self(this);
    bool blockLeft = m_settings.boolOr(SettingsKeys::killSwitchRulesLoaded, false);
    const bool exemptionLeft = m_settings.boolOr(SettingsKeys::splitTunnelRulesLoaded, false);
    if (killSwitchEnabled())
        co_return;
    // What the kernel holds comes first, asked without any right: nothing of the rules is shown,
    // claimed or run before it. Only the block's own answers, or the probe's datagram come
    // through, are a finding; a probe that learns nothing (another firewall refused or dropped it)
    // leaves the records to decide.
    const auto kernel = co_await m_packetFilter.checkBlock();
    if (!self || killSwitchEnabled())
        co_return;
    switch (kernel) {
    case PacketFilter::BlockCheck::gone:
        // Nothing of ours loaded, and nothing asks for a password: another firewall's rules are
        // never ours, whatever they block. A record of the block is stale, whichever run of the
        // system wrote it: the rules never loaded (the run was killed at the prompt, the record
        // being written before the load), another program flushed them, or they went with a
        // reboot. An exemption's record stays for the next load of the block to replace or
        // remove: past no block it lets nothing out.
        if (blockLeft)
            markRulesOurs(false);
        co_return;
    case PacketFilter::BlockCheck::switchedOff:
        // Our rules, loaded with the filter switched off by another program, which may switch it
        // on again: watched and ours to release, as while the application runs, with a record or
        // without one.
        markRulesOurs(true);
        showBlockRemovedByOther();
        co_return;
    case PacketFilter::BlockCheck::unknown:
        // Nothing learnt: a record of an earlier run of the system names rules that went with it
        // (a crash, then a reboot). One of this run decides, but claims nothing it cannot see.
        if (blockLeft && rulesRecordedInAnEarlierBoot()) {
            markRulesOurs(false);
            co_return;
        }
        break;
    case PacketFilter::BlockCheck::holds:
        if (!blockLeft) {
            // No record of the block, but the kernel holds it all the same (a ruleset saved with
            // it and loaded again at boot, the settings lost): left-over rules like a crash's, or
            // the user could not even sign in.
            if (killSwitchRulesOurs())
                co_return;
            addLog(ConnectionLogEntry::LogType::warning, QStringLiteral("🔒 发现未记录的网络锁规则仍在生效"));
            blockLeft = true;
        }
        break;
    }
    if (!blockLeft && !exemptionLeft)
        co_return;
    const bool inForce = kernel == PacketFilter::BlockCheck::holds;
    // Ours to release or take over whatever becomes of it; shown in force only where the kernel
    // says so.
    const auto claimBlock = [this, inForce] {
        if (inForce)
            setKillSwitchEnabled(true);
        else
            markRulesOurs(true);
    };
    // An exemption without its block is nothing to take over: the release empties both anchors.
    if (!blockLeft || !m_settings.boolOr(SettingsKeys::killSwitchEnabled, false)) {
        // The block holds until it is released: a release refused or failed leaves it shown in
        // force and watched, and ours to release, as one refused while the application runs.
        if (blockLeft)
            claimBlock();
        co_await disableKillSwitch();
        co_return;
    }
    // One action: a prompt refused for the block is not followed by one for the exemption.
    const auto action = m_prompts.action();
    claimBlock();
    if (inForce)
        addLog(ConnectionLogEntry::LogType::info, QStringLiteral("🔒 上次运行留下的网络锁仍在生效"));
    // The killed run's rules let out only its node: without the service the user could
    // neither sign in nor fetch a node to connect to.
    if (m_serviceHosts && !m_serviceHosts().isEmpty()) {
        const auto load = co_await blockWithoutTunnel();
        if (!self)
            co_return;
        // Where nothing showed the block in force, a load that failed leaves none in force that
        // the screens could show: they say that it failed, as after a failed load at a connect.
        if (!inForce && load && *load != PacketFilter::Load::loaded)
            publishKillSwitchNotInForce(notInForceReason(*load), NotInForceSince::launch);
    }
    // The exemption as the list stands now: the killed run's rules are replaced, or removed
    // when the list is empty.
    co_await exemptStoredList();
}
