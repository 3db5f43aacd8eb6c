#pragma once

// The nftables table "inet velmorand" that carries out the pfctl stand-in's state.
// pf evaluates every rule and the last match decides, unless a "quick" rule ends it early. The
// table does the same: the quick rules in their order, then the others from last to first, each
// with its own verdict. Packets of connections already under way pass, as pf's states let them,
// and so does the host's own neighbour and router discovery over IPv6, which never leaves its link.
// A program's rule matches only what its own program's processes send, through sockets made while
// the rule counts; once it no longer does, they send nothing new past the block, whatever sockets
// they hold. While the kill switch's block is loaded, the table answers the block's probe first of
// all (platform/linux/block_marker.h), in force or, with the filter switched off, with the table
// holding that answer alone: the answer follows the block, whoever switches the filter off or on,
// and goes with the table when another program removes it.
#include "pf_state.h"
#include "program_exemption.h"

#include <QList>
#include <QString>

#include <optional>

namespace Pf {

// The programs whose rules count: the filter is on and the main ruleset refers to their anchor.
QList<ProgramExemption::Program> programsInEffect(const State& state);

// Whether the table has anything to hold: the filter is on and a rule for what leaves counts.
bool hasRulesInEffect(const State& state);

// Whether the kernel holds a table for the state: rules in effect, or the kill switch's block
// loaded with the filter off.
bool tableExpected(const State& state);

// The nft script that replaces the table with the state's; `group` is where the programs' processes
// are kept, needed once a program's rule counts.
QString tableScript(const State& state, const std::optional<ProgramExemption::Group>& group);

// Whether the kernel holds the table (nft only reads the kernel's answer: it waits on nothing).
bool kernelHoldsTable();

// Loads the state's table into the kernel; throws with nft's complaint where it refuses.
void applyTable(const State& state, const std::optional<ProgramExemption::Group>& group);

} // namespace Pf
