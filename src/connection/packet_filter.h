#pragma once

#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "block_probe.h"
#include "host_lookups.h"
#include "packet_filter_scripts.h"
#include "platform/admin_script_runner.h"

class CommandQueue;

// The packet filter and the other root steps, each one administrator script (see
// PacketFilterScripts): the kill switch with the servers its rules let out, the per-application
// rules and the clean-up's steps. Threading: every script is queued on the connection's command
// queue and awaited, so that the window's thread goes on while a script (or the administrator
// prompt) runs, and scripts take effect in the order they were asked for.
class PacketFilter {
public:
    // unsafeServer: a server the rules cannot hold, neither as written nor by its addresses.
    // notAuthorized, untrustedInstall: the script never ran as root (see AdminScriptResult).
    enum class Load { loaded, unsafeServer, failed, notAuthorized, untrustedInstall };

    // The addresses a host name resolves to; called on the command queue's thread.
    using Resolver = std::function<QList<QHostAddress>(const QString& name)>;
    // Whether the kernel holds the kill switch's block, switched on (BlockProbe::send); called on
    // the command queue's thread. Empty: never asked.
    using Probe = std::function<BlockProbe::Verdict()>;

    // The runner is asked for on the caller's thread, at the first script. Every name is waited
    // for at most lookupLimit.
    PacketFilter(std::function<AdminScriptRunner&()> scripts, CommandQueue& commands, Resolver resolve,
                 std::chrono::milliseconds lookupLimit, Probe probe = {});

    // Replaces the kill-switch rules with ones that let these servers out, in one step. A server
    // that is no plain host name or address reaches the script as the addresses its name
    // resolves to (the core dials one of them); one that resolves to none fails the load, and
    // nothing else reaches a script (nor does one not resolved in time). Such names are looked up
    // side by side: a load waits at most one look-up limit. No servers: only loopback, DNS and the
    // local network pass.
    QCoro::Task<Load> loadKillSwitch(QStringList servers);
    struct BlockLoad {
        Load load = Load::failed;
        // The names left out: they resolved to no address the rules can hold, or not in time.
        QStringList unresolved;
    };
    // Replaces the kill-switch rules with the block that holds while no tunnel is up: the service
    // hosts let out like servers, the nodes for TCP to their port only. Every name is looked up
    // here, each on its own and for at most the look-up limit (the service hosts at once, the
    // nodes a few at a time: HostLookups), and reaches the script as the addresses
    // it resolves to: a name that resolves to none is left out, never failing the load (the
    // packet filter would fail the whole load for one name it cannot resolve). Texts that are no
    // host name, and nodes without a valid port, are left out unasked. Fails only when the
    // script does.
    QCoro::Task<BlockLoad> loadBlockWithoutTunnel(QStringList serviceHosts,
                                                  QList<PacketFilterScripts::TcpDestination> nodes);
    // The nodes as given to the loaded block without a tunnel; nothing while the loaded rules, if
    // any, are of another kind.
    std::optional<QList<PacketFilterScripts::TcpDestination>> nodesOfBlockWithoutTunnel() const
    {
        return *m_blockWithoutTunnel;
    }
    // Whether the rules can let the server out (resolving its name when they cannot hold it).
    QCoro::Task<bool> canLetOut(QString server);
    // The servers the loaded kill-switch rules let out, as the caller named them (a block without
    // a tunnel: the service hosts' addresses); empty once they are released.
    QStringList passedServers() const { return *m_passedServers; }
    // What a release emptied: the kill-switch anchor (the block), and the split anchor.
    struct Release {
        bool block = false;
        // Whatever became of the block: once the split anchor is empty nothing is let out past
        // it. Unknown (the script never ran) counts as not emptied.
        bool exemption = false;
    };
    // Empties the kill-switch anchor, and the split anchor first: the programs let out past the
    // block go with it. The block goes whatever became of the split anchor.
    QCoro::Task<Release> releaseKillSwitch();
    enum class BlockCheck { holds, switchedOff, gone, unknown };
    // What the kernel holds of the block, once the scripts asked for before have run, from the
    // first look: holds (its own answer: in force), switchedOff (loaded, the filter switched off by
    // another program: nothing blocked, but the rules are there to come back), gone (the probe's
    // datagram came through: nothing of ours loaded), or unknown when the probe learnt nothing
    // (another firewall refused or dropped it, or there is no probe), which counts as no finding.
    // Asks for no right.
    QCoro::Task<BlockCheck> checkBlock();
    struct SplitLoad {
        // The programs whose rules the root side left out, or nothing when the script failed and
        // the rules of before hold.
        std::optional<QStringList> leftOut;
        // Why it failed, as the packet filter said it (its last line); empty where it said nothing
        // (the prompt dismissed).
        QString refusal;
    };
    // Replaces the split rules with ones that let these programs of the user out past the block.
    // The root side may leave out a program's rule it refuses, and says so by the rule's line.
    QCoro::Task<SplitLoad> loadSplitRules(QStringList programs, quint32 userId);
    // Empties the split rules; false when the script failed and the rules of before hold.
    QCoro::Task<bool> releaseSplitRules();
    // The programs the loaded split rules were asked to let out; empty once they are released.
    QStringList exemptedPrograms() const { return *m_exemptedPrograms; }
    // Of those, the ones the root side kept: what the rules in force let out.
    QStringList programsLetOut() const;
    // The clean-up's root fallback for the SOCKS proxy, and the removal of the sudo entry.
    QCoro::Task<bool> switchSocksProxyOff(QString service);
    QCoro::Task<bool> removeSudoers();

private:
    // The script on the command queue; run() tells whether it succeeded.
    QCoro::Task<AdminScriptResult> runScript(QString script);
    QCoro::Task<bool> run(QString script);

    std::function<AdminScriptRunner&()> m_scripts;
    CommandQueue& m_commands;
    HostLookups m_lookups;
    Probe m_probe;
    // Shared with the operations under way, which write it once their script has ended.
    std::shared_ptr<QStringList> m_passedServers = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> m_exemptedPrograms = std::make_shared<QStringList>();
    // The programs among them whose rules the root side left out; read only beside them.
    std::shared_ptr<QStringList> m_programsLeftOut = std::make_shared<QStringList>();
    std::shared_ptr<std::optional<QList<PacketFilterScripts::TcpDestination>>> m_blockWithoutTunnel
        = std::make_shared<std::optional<QList<PacketFilterScripts::TcpDestination>>>();
};
