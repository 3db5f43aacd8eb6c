// The "pfctl" stand-in: the macOS packet filter carried out by one nftables table of our own,
// "inet velmorand" (pf_table.h). Like pf it keeps the main ruleset, the rulesets of named anchors
// and whether the filter is enabled (pf_state.h); an anchor's rules count only while the main
// ruleset refers to it ("anchor "NAME"", or "anchor "NAME/*"" for the anchors below NAME), and only
// while the filter is enabled. It understands the rule forms the application writes (pf_rules.h);
// anything else is a syntax error and changes nothing, as with pfctl.
//   pfctl [-a ANCHOR] -f FILE|-     replace a ruleset
//   pfctl [-a ANCHOR] -F all|rules  empty a ruleset
//   pfctl [-a ANCHOR] -s rules      show a ruleset ("anchor "NAME" all" for references)
//   pfctl -s info                   "Status: Enabled" or "Status: Disabled", as the kernel holds it
//   pfctl -e | -d                   enable (fails when enabled) | disable (fails when disabled)
//   pfctl --watch-programs          the program watcher, which pfctl starts (pf_program_group.h)
// The kernel holds the table while rules count, and while the kill switch's block is loaded with
// the filter off ("-d" keeps the rules, as pf does). A table another program removed (a firewall
// service that flushes every ruleset when it starts) took its rules with it: the stand-in starts
// again from nothing, the filter off, and "-e" brings none of them back.
#include "pf_failure.h"
#include "pf_program_group.h"
#include "pf_rules.h"
#include "pf_state.h"
#include "pf_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <sys/stat.h>

#include <optional>

namespace {

using namespace Pf;

struct Command {
    QString anchor;
    std::optional<QString> load;
    std::optional<QString> flush;
    std::optional<QString> show;
    bool enable = false;
    bool disable = false;
};

Command parseCommand(const QStringList& arguments)
{
    Command command;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (argument.size() < 2 || !argument.startsWith(QLatin1Char('-')))
            throw Failure{QStringLiteral("pfctl: unexpected argument ") + argument};
        const auto option = argument[1];
        const auto value = [&]() -> QString {
            if (argument.size() > 2)
                return argument.mid(2);
            if (i + 1 >= arguments.size())
                throw Failure{QStringLiteral("pfctl: option ") + argument + QStringLiteral(" needs a value")};
            return arguments[++i];
        };
        if (option == QLatin1Char('a'))
            command.anchor = value();
        else if (option == QLatin1Char('f'))
            command.load = value();
        else if (option == QLatin1Char('F'))
            command.flush = value();
        else if (option == QLatin1Char('s'))
            command.show = value();
        else if (option == QLatin1Char('e') && argument.size() == 2)
            command.enable = true;
        else if (option == QLatin1Char('d') && argument.size() == 2)
            command.disable = true;
        else
            throw Failure{QStringLiteral("pfctl: unsupported option ") + argument};
    }
    return command;
}

QString readRules(const QString& source)
{
    QFile file(source);
    const bool opened
        = source == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened)
        throw Failure{QStringLiteral("pfctl: ") + source + QStringLiteral(": ") + file.errorString()};
    return QString::fromUtf8(file.readAll());
}

// Makes the change take effect, then keeps it. Rules for programs need the sub-groups their
// processes are kept in, and someone to move them there; without such rules no trace of the
// group stays, even where the watcher was killed.
void commit(const State& state)
{
    const auto programs = programsInEffect(state);
    std::optional<ProgramExemption::Group> group;
    if (!programs.isEmpty())
        group = groupReadyFor(programs);
    applyTable(state, group);
    saveState(state);
    if (programs.isEmpty())
        releaseGroup();
    else
        startWatcher();
}

// ---- The commands, in the order one command line carries them out -----------------------------

void flush(State& state, const QString& anchor, const QString& modifier)
{
    if (modifier != QLatin1String("all") && modifier != QLatin1String("rules"))
        throw Failure{QStringLiteral("pfctl: unknown flush modifier ") + modifier};
    state.rulesets.remove(anchor);
    commit(state);
    printError(QStringLiteral("rules cleared"));
}

void load(State& state, const QString& anchor, const QStringList& lines)
{
    state.rulesets.insert(anchor, lines);
    commit(state);
}

void enable(State& state)
{
    if (state.enabled)
        throw Failure{QStringLiteral("pfctl: pf already enabled")};
    state.enabled = true;
    commit(state);
    printError(QStringLiteral("pf enabled"));
}

void disable(State& state)
{
    if (!state.enabled)
        throw Failure{QStringLiteral("pfctl: pf not enabled")};
    state.enabled = false;
    commit(state);
    printError(QStringLiteral("pf disabled"));
}

void show(const State& state, const QString& anchor, const QString& modifier)
{
    QTextStream out(stdout);
    if (modifier == QLatin1String("info")) {
        out << (state.enabled ? "Status: Enabled" : "Status: Disabled") << '\n';
    } else if (modifier == QLatin1String("rules") || modifier == QLatin1String("r")) {
        for (const auto& line : state.rulesets.value(anchor)) {
            const auto rule = ruleOf(line);
            if (!rule)
                continue;
            out << (rule->anchor ? QStringLiteral("anchor \"") + *rule->anchor + QStringLiteral("\" all") : line)
                << '\n';
        }
    } else {
        throw Failure{QStringLiteral("pfctl: unknown show modifier ") + modifier};
    }
}

int run(const QStringList& arguments)
{
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--watch-programs"))
        return watchPrograms();
    const auto command = parseCommand(arguments);
    // Read, and its names looked up, before the lock: the program watcher needs it meanwhile.
    std::optional<QStringList> loading;
    if (command.load) {
        const auto source = *command.load == QLatin1String("-") ? QStringLiteral("stdin") : *command.load;
        loading = withAddresses(parseRuleset(readRules(*command.load), source, command.anchor.isEmpty()));
    }
    const StateLock locked(kStateLock, StateLock::Wait::yes);
    auto state = loadState();
    // What the kernel holds decides, not what was last asked for: rules whose table is gone are gone
    // (kept as written until a change is kept: a table loaded again from a saved ruleset brings
    // them back).
    if (tableExpected(state) && !kernelHoldsTable())
        state = State{};
    if (command.flush)
        flush(state, command.anchor, *command.flush);
    if (loading)
        load(state, command.anchor, *loading);
    if (command.enable)
        enable(state);
    if (command.disable)
        disable(state);
    if (command.show)
        show(state, command.anchor, *command.show);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Root's files get root's modes, not those of whoever started us; the watcher inherits it.
    ::umask(022);
    QCoreApplication application(argc, argv);
    try {
        return run(application.arguments());
    } catch (const Pf::Failure& failure) {
        Pf::printError(failure.message);
        return 1;
    }
}
