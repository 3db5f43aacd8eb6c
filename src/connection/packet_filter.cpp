#include "packet_filter.h"

#include "command_queue.h"
#include "last_line.h"

#include <QRegularExpression>

#include <utility>

namespace {

// A name a resolver may be asked about: labels of letters, digits, hyphens and underscores,
// perhaps a single one, perhaps with a final dot. Nothing else is looked up.
bool looksLikeHostName(const QString& text)
{
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral(R"((?=.{1,254}\z)[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)"
                       R"((?:\.[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?)*\.?)")));
    return name.match(text).hasMatch();
}

bool isAddressLiteral(const QString& host)
{
    return PacketFilterScripts::isSafeHost(host) && !QHostAddress(host).isNull();
}

// The addresses a rule can hold, each once. Checked again: never a scoped address.
QStringList ruleAddresses(const QList<QHostAddress>& resolved)
{
    QStringList addresses;
    for (const auto& address : resolved) {
        const auto text = address.toString();
        if (PacketFilterScripts::isSafeHost(text) && !addresses.contains(text))
            addresses.append(text);
    }
    return addresses;
}

// The servers whose names the rules cannot hold (a valid name may still be one they refuse: an
// underscore, a final dot, a single label): these are looked up here. Hostile text never is.
QStringList namesTheRulesRefuse(const QStringList& servers)
{
    QStringList names;
    for (const auto& server : servers)
        if (!PacketFilterScripts::isSafeHost(server) && looksLikeHostName(server) && !names.contains(server))
            names.append(server);
    return names;
}

// What the rules hold for each server: the server itself where a rule can hold it, else the
// addresses its name resolves to; none when a server has none, or none in time. The names are
// looked up side by side, so that a release queued behind on the command queue waits at most
// one limit. Blocks: run on the command queue.
std::optional<QStringList> ruleHostsFor(const QStringList& servers, const HostLookups& lookups)
{
    const auto names = namesTheRulesRefuse(servers);
    const auto found = names.isEmpty() ? QHash<QString, QList<QHostAddress>>() : lookups.lookUp(names, {});
    QStringList hosts;
    for (const auto& server : servers) {
        const auto held
            = PacketFilterScripts::isSafeHost(server) ? QStringList{server} : ruleAddresses(found.value(server));
        if (held.isEmpty())
            return std::nullopt;
        hosts += held;
    }
    hosts.removeDuplicates();
    return hosts;
}

// The names among the hosts that are to be looked up: neither an address nor hostile text.
QStringList namesAmong(const QStringList& hosts)
{
    QStringList names;
    for (const auto& host : hosts)
        if (!isAddressLiteral(host) && looksLikeHostName(host) && !names.contains(host))
            names.append(host);
    return names;
}

// The addresses the rules let out for the host: the host itself when it is an address, else what
// its name was found to resolve to.
QStringList addressesOf(const QString& host, const QHash<QString, QList<QHostAddress>>& found)
{
    return isAddressLiteral(host) ? QStringList{host} : ruleAddresses(found.value(host));
}

PacketFilter::Load loadOutcome(const AdminScriptResult& result)
{
    if (result.succeeded)
        return PacketFilter::Load::loaded;
    switch (result.refusal) {
    case AdminScriptResult::Refusal::notAuthorized:
        return PacketFilter::Load::notAuthorized;
    case AdminScriptResult::Refusal::untrustedInstall:
        return PacketFilter::Load::untrustedInstall;
    case AdminScriptResult::Refusal::none:
        break;
    }
    return PacketFilter::Load::failed;
}

// The programs whose rules the root side left out of a split load, by what it said: a line
// "stdin:N: program left out…" for the rule on the N-th line, one program's rule a line, in order.
QStringList programsLeftOutBy(const QString& output, const QStringList& programs)
{
    static const QRegularExpression leftOutLine(QStringLiteral(R"(^stdin:(\d{1,9}): program left out)"),
                                                QRegularExpression::MultilineOption);
    QStringList leftOut;
    for (auto it = leftOutLine.globalMatch(output); it.hasNext();) {
        const auto rule = it.next().captured(1).toLongLong() - 1;
        if (rule >= 0 && rule < programs.size() && !leftOut.contains(programs[rule]))
            leftOut.append(programs[rule]);
    }
    return leftOut;
}

} // namespace

PacketFilter::PacketFilter(std::function<AdminScriptRunner&()> scripts, CommandQueue& commands, Resolver resolve,
                           std::chrono::milliseconds lookupLimit, Probe probe)
    : m_scripts(std::move(scripts))
    , m_commands(commands)
    , m_lookups(std::move(resolve), lookupLimit)
    , m_probe(std::move(probe))
{
}

QCoro::Task<AdminScriptResult> PacketFilter::runScript(QString script)
{
    auto* scripts = &m_scripts();
    return m_commands.run([scripts, script] { return scripts->run(script); });
}

QCoro::Task<bool> PacketFilter::run(QString script)
{
    auto running = runScript(std::move(script));
    co_return (co_await std::move(running)).succeeded;
}

QCoro::Task<PacketFilter::Load> PacketFilter::loadKillSwitch(QStringList servers)
{
    const auto passed = m_passedServers;
    auto* scripts = &m_scripts();
    // Names are resolved right before the load, on the queue: as near as can be to the core's own
    // look-up, so that the address it dials is among those let out.
    auto loading = m_commands.run([scripts, servers, lookups = m_lookups] {
        // The server texts come from the service and the script runs as root.
        const auto hosts = ruleHostsFor(servers, lookups);
        if (!hosts)
            return Load::unsafeServer;
        return loadOutcome(scripts->run(PacketFilterScripts::killSwitchStart(*hosts)));
    });
    const auto blockWithoutTunnel = m_blockWithoutTunnel;
    const auto load = co_await std::move(loading);
    if (load == Load::loaded) {
        *passed = servers;
        blockWithoutTunnel->reset();
    }
    co_return load;
}

QCoro::Task<PacketFilter::BlockLoad>
PacketFilter::loadBlockWithoutTunnel(QStringList serviceHosts, QList<PacketFilterScripts::TcpDestination> nodes)
{
    const auto passed = m_passedServers;
    const auto blockWithoutTunnel = m_blockWithoutTunnel;
    auto* scripts = &m_scripts();
    struct Outcome {
        BlockLoad block;
        QStringList serviceAddresses;
    };
    // On the queue, right before the load, like the names of loadKillSwitch.
    auto loading = m_commands.run([scripts, serviceHosts, nodes, lookups = m_lookups] {
        QStringList nodeHosts;
        for (const auto& node : nodes)
            nodeHosts.append(node.host);
        const auto names = namesAmong(serviceHosts + nodeHosts);
        // The service first: the user must be able to sign in whatever a long list of nodes does.
        const auto found = lookups.lookUp(namesAmong(serviceHosts), names);
        Outcome outcome;
        for (const auto& name : names)
            if (ruleAddresses(found.value(name)).isEmpty())
                outcome.block.unresolved.append(name);
        for (const auto& host : serviceHosts)
            outcome.serviceAddresses += addressesOf(host, found);
        outcome.serviceAddresses.removeDuplicates();
        QList<PacketFilterScripts::TcpDestination> destinations;
        for (const auto& node : nodes) {
            for (const auto& address : addressesOf(node.host, found)) {
                const PacketFilterScripts::TcpDestination destination{address, node.port};
                if (node.port != 0 && !destinations.contains(destination))
                    destinations.append(destination);
            }
        }
        const auto script = PacketFilterScripts::killSwitchStart(outcome.serviceAddresses, destinations);
        outcome.block.load = loadOutcome(scripts->run(script));
        return outcome;
    });
    const auto outcome = co_await std::move(loading);
    if (outcome.block.load == Load::loaded) {
        *passed = outcome.serviceAddresses;
        *blockWithoutTunnel = nodes;
    }
    co_return outcome.block;
}

QCoro::Task<bool> PacketFilter::canLetOut(QString server)
{
    return m_commands.run([server, lookups = m_lookups] { return ruleHostsFor({server}, lookups).has_value(); });
}

QCoro::Task<PacketFilter::Release> PacketFilter::releaseKillSwitch()
{
    const auto passed = m_passedServers;
    const auto exempted = m_exemptedPrograms;
    const auto leftOut = m_programsLeftOut;
    const auto blockWithoutTunnel = m_blockWithoutTunnel;
    auto releasing = runScript(PacketFilterScripts::splitAndKillSwitchStop());
    const auto result = co_await std::move(releasing);
    // The script's status is the block's flush; the split anchor's has a line of its own either
    // way. A script that failed emptied the split anchor only where it says so: one that never ran
    // (a dismissed prompt) leaves the exemption counted as it was.
    const auto lines = result.output.split(QLatin1Char('\n'));
    const bool exemptionReleased = result.succeeded ? !lines.contains(PacketFilterScripts::exemptionNotReleasedLine)
                                                    : lines.contains(PacketFilterScripts::exemptionReleasedLine);
    const Release release{result.succeeded, exemptionReleased};
    if (release.block) {
        passed->clear();
        blockWithoutTunnel->reset();
    }
    if (release.exemption) {
        exempted->clear();
        leftOut->clear();
    }
    co_return release;
}

QCoro::Task<PacketFilter::BlockCheck> PacketFilter::checkBlock()
{
    return m_commands.run([probe = m_probe] {
        switch (probe ? probe() : BlockProbe::Verdict::unknown) {
        case BlockProbe::Verdict::ours:
            return BlockCheck::holds;
        case BlockProbe::Verdict::oursSwitchedOff:
            return BlockCheck::switchedOff;
        case BlockProbe::Verdict::none:
            return BlockCheck::gone;
        case BlockProbe::Verdict::unknown:
            break;
        }
        return BlockCheck::unknown;
    });
}

QCoro::Task<PacketFilter::SplitLoad> PacketFilter::loadSplitRules(QStringList programs, quint32 userId)
{
    const auto exempted = m_exemptedPrograms;
    const auto leftOut = m_programsLeftOut;
    auto loading = runScript(PacketFilterScripts::splitRules(programs, userId));
    const auto result = co_await std::move(loading);
    if (!result.succeeded)
        co_return SplitLoad{std::nullopt, lastLineSaid(result.output)};
    *exempted = programs;
    // Returned as a value of its own: GCC moves out of what co_return names, "*leftOut" included.
    const auto leftOutNow = programsLeftOutBy(result.output, programs);
    *leftOut = leftOutNow;
    co_return SplitLoad{leftOutNow, {}};
}

QStringList PacketFilter::programsLetOut() const
{
    QStringList letOut;
    for (const auto& program : *m_exemptedPrograms)
        if (!m_programsLeftOut->contains(program))
            letOut.append(program);
    return letOut;
}

QCoro::Task<bool> PacketFilter::releaseSplitRules()
{
    const auto exempted = m_exemptedPrograms;
    const auto leftOut = m_programsLeftOut;
    auto releasing = run(PacketFilterScripts::splitStop());
    if (!co_await std::move(releasing))
        co_return false;
    exempted->clear();
    leftOut->clear();
    co_return true;
}

QCoro::Task<bool> PacketFilter::switchSocksProxyOff(QString service)
{
    return run(PacketFilterScripts::proxyFallback(service));
}

QCoro::Task<bool> PacketFilter::removeSudoers() { return run(PacketFilterScripts::sudoersRemoval()); }
