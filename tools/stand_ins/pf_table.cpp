#include "pf_table.h"

#include "pf_failure.h"
#include "pf_rules.h"

#include "platform/linux/block_marker.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace Pf {

namespace {

const QString kTable = QStringLiteral("inet velmorand");

// The anchor of the kill switch's rules, as the application names it.
const QString kKillSwitchAnchor = QStringLiteral("com.velmorand");

// The anchors a reference of the main ruleset stands for.
QStringList anchorsOf(const QString& reference, const State& state)
{
    if (!reference.endsWith(QLatin1String("/*")))
        return {reference};
    QStringList anchors;
    const auto parent = reference.chopped(1);
    for (const auto& name : state.rulesets.keys())
        if (name.startsWith(parent) && !name.mid(parent.size()).contains(QLatin1Char('/')))
            anchors.append(name);
    return anchors;
}

// The filter rules the main ruleset evaluates, in order, its anchors' rules in their place.
QList<Rule> evaluatedRules(const State& state)
{
    QList<Rule> rules;
    for (const auto& line : state.rulesets.value(QString())) {
        const auto rule = ruleOf(line);
        if (!rule)
            continue;
        if (!rule->anchor) {
            rules.append(*rule);
            continue;
        }
        const auto anchors = anchorsOf(*rule->anchor, state);
        for (const auto& anchor : anchors)
            for (const auto& anchorLine : state.rulesets.value(anchor))
                if (const auto anchorRule = ruleOf(anchorLine))
                    rules.append(*anchorRule);
    }
    return rules;
}

QList<QHostAddress> addressesOf(const QString& address)
{
    if (address == QLatin1String("any"))
        return {QHostAddress()};
    if (address.contains(QLatin1Char('/'))) {
        const auto subnet = QHostAddress::parseSubnet(address);
        if (subnet.first.isNull())
            throw Failure{QStringLiteral("invalid network ") + address};
        return {subnet.first};
    }
    // A name was turned into its addresses when its rules were loaded, so the state holds one
    // only when something else wrote it: it stands for nothing. Looked up here, it would make
    // every change of the state wait on the resolver, the release included.
    const QHostAddress literal(address);
    if (literal.isNull())
        return {};
    return {literal};
}

QString addressMatch(const char* field, const QString& written, const QHostAddress& address)
{
    if (address.isNull())
        return {};
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    QString value = address.toString();
    if (written.contains(QLatin1Char('/')))
        value += QLatin1Char('/') + QString::number(QHostAddress::parseSubnet(written).second);
    return (v6 ? QStringLiteral("ip6 ") : QStringLiteral("ip ")) + QLatin1String(field) + QLatin1Char(' ') + value;
}

// The table's statements for one rule: one per pair of source and destination addresses of the
// same family. A program's rule matches the sockets of its own sub-group, where its processes are
// kept: a socket made in another program's, or in one since removed, matches no rule of it.
QStringList statementsOf(const Rule& rule, const std::optional<ProgramExemption::Group>& group)
{
    QStringList statements;
    const auto verdict = rule.pass ? QStringLiteral("accept") : QStringLiteral("drop");
    for (const auto& from : addressesOf(rule.from.address)) {
        for (const auto& to : addressesOf(rule.to.address)) {
            if (!from.isNull() && !to.isNull() && from.protocol() != to.protocol())
                continue;
            QStringList parts;
            if (!rule.interface.isEmpty())
                parts.append(QStringLiteral("oifname \"")
                             + (rule.interface == QLatin1String("lo0") ? QStringLiteral("lo") : rule.interface)
                             + QLatin1Char('"'));
            if (rule.protocols.size() == 1)
                parts.append(QStringLiteral("meta l4proto ") + rule.protocols.first());
            else if (!rule.protocols.isEmpty())
                parts.append(QStringLiteral("meta l4proto { ") + rule.protocols.join(QStringLiteral(", "))
                             + QStringLiteral(" }"));
            parts.append(addressMatch("saddr", rule.from.address, from));
            if (rule.from.port)
                parts.append(QStringLiteral("th sport ") + QString::number(*rule.from.port));
            parts.append(addressMatch("daddr", rule.to.address, to));
            if (rule.to.port)
                parts.append(QStringLiteral("th dport ") + QString::number(*rule.to.port));
            if (rule.user)
                parts.append(QStringLiteral("meta skuid ") + QString::number(*rule.user));
            if (rule.program) {
                const auto socketGroup = ProgramExemption::socketGroupOf(*group, {*rule.program, *rule.user});
                parts.append(
                    QStringLiteral("socket cgroupv2 level %1 \"%2\"").arg(socketGroup.level).arg(socketGroup.nftPath));
            }
            parts.removeAll(QString());
            parts.append(verdict);
            statements.append(parts.join(QLatin1Char(' ')));
        }
    }
    return statements;
}

// The neighbour and router discovery of the host's own links over IPv6: a neighbour accepts it
// only with a hop limit of 255, so it never leaves the link, and it carries no one's data.
// Without it the link's neighbours are lost within seconds, and a node let out over IPv6 with
// them.
const QString kOwnLinkDiscovery = QStringLiteral(
    "icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } ip6 hoplimit 255 accept");

// Whether the kill switch's block is loaded: the main ruleset refers to the kill switch's anchor,
// and the anchor holds a rule that blocks what leaves. It counts while the filter is on.
bool killSwitchBlockLoaded(const State& state)
{
    const auto blocksWhatLeaves = [](const QString& line) {
        const auto rule = ruleOf(line);
        return rule && !rule->anchor && !rule->pass && rule->out != false;
    };
    const auto anchorRules = state.rulesets.value(kKillSwitchAnchor);
    if (std::none_of(anchorRules.cbegin(), anchorRules.cend(), blocksWhatLeaves))
        return false;
    for (const auto& line : state.rulesets.value(QString())) {
        const auto rule = ruleOf(line);
        if (rule && rule->anchor && anchorsOf(*rule->anchor, state).contains(kKillSwitchAnchor))
            return true;
    }
    return false;
}

// The block's own answer to its probe (platform/linux/block_marker.h), evaluated before anything
// else the table lets out, loopback included: a UDP datagram to the marker's address that starts
// with its word (past the UDP header's eight bytes), whatever its ports. Its codes say whether the
// block counts or is loaded with the filter off.
QStringList blockMarker(bool counts)
{
    const QByteArray word(BlockMarker::word.data(), qsizetype(BlockMarker::word.size()));
    const auto startsWithWord
        = QStringLiteral("meta l4proto udp @th,64,%1 0x%2").arg(word.size() * 8).arg(QString::fromLatin1(word.toHex()));
    return {QStringLiteral("ip daddr %1 %2 reject with icmp %3")
                .arg(QLatin1String(BlockMarker::ipv4Address), startsWithWord)
                .arg(counts ? BlockMarker::icmpCode : BlockMarker::offIcmpCode),
            QStringLiteral("ip6 daddr %1 %2 reject with icmpv6 %3")
                .arg(QLatin1String(BlockMarker::ipv6Address), startsWithWord)
                .arg(counts ? BlockMarker::icmpv6Code : BlockMarker::offIcmpv6Code)};
}

// The table's output chain with these statements, letting everything else out.
QString tableWith(const QStringList& statements)
{
    QString table = QStringLiteral("table ") + kTable + QStringLiteral(" {\n  chain output {\n")
        + QStringLiteral("    type filter hook output priority filter; policy accept;\n");
    for (const auto& statement : statements)
        table += QStringLiteral("    ") + statement + QLatin1Char('\n');
    return table + QStringLiteral("  }\n}\n");
}

QString nftProgram()
{
    auto program = QStandardPaths::findExecutable(QStringLiteral("nft"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("nft"),
                                                 {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return program;
}

} // namespace

QList<ProgramExemption::Program> programsInEffect(const State& state)
{
    QList<ProgramExemption::Program> programs;
    if (!state.enabled)
        return programs;
    for (const auto& rule : evaluatedRules(state))
        if (rule.program && rule.out != false)
            programs.append({*rule.program, *rule.user});
    return programs;
}

QString tableScript(const State& state, const std::optional<ProgramExemption::Group>& group)
{
    // Created if missing, then deleted: either way no table is left to replace.
    QString script = QStringLiteral("table ") + kTable + QStringLiteral("\ndelete table ") + kTable + QLatin1Char('\n');
    const bool blockLoaded = killSwitchBlockLoaded(state);
    // Switched off, the filter blocks nothing, and the kernel keeps the block as pf keeps its rules:
    // the table holds only the block's answer that it is loaded and off.
    if (!state.enabled)
        return blockLoaded ? script + tableWith(blockMarker(false)) : script;
    QStringList quick;
    QStringList others;
    for (const auto& rule : evaluatedRules(state)) {
        if (rule.out == false)
            continue; // the table filters what leaves the host
        const auto statements = statementsOf(rule, group);
        if (rule.quick)
            quick += statements;
        else
            others = statements + others;
    }
    const auto all = quick + others;
    if (all.isEmpty())
        return script;
    const auto marker = blockLoaded ? blockMarker(true) : QStringList();
    return script
        + tableWith(marker + QStringList{QStringLiteral("ct state established,related accept"), kOwnLinkDiscovery}
                    + all);
}

bool tableExpected(const State& state) { return hasRulesInEffect(state) || killSwitchBlockLoaded(state); }

bool hasRulesInEffect(const State& state)
{
    if (!state.enabled)
        return false;
    const auto rules = evaluatedRules(state);
    return std::any_of(rules.cbegin(), rules.cend(), [](const Rule& rule) { return rule.out != false; });
}

bool kernelHoldsTable()
{
    QProcess nft;
    nft.setStandardOutputFile(QProcess::nullDevice());
    nft.setStandardErrorFile(QProcess::nullDevice());
    nft.start(nftProgram(),
              QStringList{QStringLiteral("list"), QStringLiteral("table")} + kTable.split(QLatin1Char(' ')));
    return nft.waitForFinished(-1) && nft.exitStatus() == QProcess::NormalExit && nft.exitCode() == 0;
}

void applyTable(const State& state, const std::optional<ProgramExemption::Group>& group)
{
    const auto script = tableScript(state, group);
    QProcess nft;
    nft.start(nftProgram(), {QStringLiteral("-f"), QStringLiteral("-")});
    if (!nft.waitForStarted())
        throw Failure{QStringLiteral("pfctl: nft: ") + nft.errorString()};
    nft.write(script.toUtf8());
    nft.closeWriteChannel();
    nft.waitForFinished(-1);
    if (nft.exitStatus() != QProcess::NormalExit || nft.exitCode() != 0)
        throw Failure{QStringLiteral("pfctl: nft: ") + QString::fromLocal8Bit(nft.readAllStandardError()).trimmed()};
}

} // namespace Pf
