#pragma once

// The rules of the pfctl stand-in as written and read back: the rule forms the application writes,
// anything else a syntax error.
// A host name in a rule is looked up when the rules are loaded, for at most a few seconds, and
// kept as the addresses it resolves to, one rule per address, as pf does; a name without an
// address fails that load. Nothing else looks a name up.
// Beyond pf, a rule with "user UID" may name a program, "program "PATH"" (the path
// percent-encoded): it then matches the processes of that user that run the file at the path or
// one below it, and every process those start, at any depth (see program_exemption.h). A path
// that leads through links is kept as written and stands for the file it leads to now: when a
// link on its way moves while the rule counts (an upgrade that puts a new version in a folder of
// its own and moves a "current" link to it), the watcher follows it, as it follows a file that is
// replaced. A path that leads to no file is kept too, and matches nothing until a file is there
// that may be listed.
#include <QString>
#include <QStringList>

#include <optional>

namespace Pf {

struct Endpoint {
    QString address = QStringLiteral("any");
    std::optional<quint16> port;
    // Where the address stands among the rule's words; none for "all".
    std::optional<qsizetype> word;
};

struct Rule {
    // A reference to an anchor (main ruleset only) instead of a filter rule.
    std::optional<QString> anchor;
    bool pass = true;
    bool quick = false;
    // Absent: both directions.
    std::optional<bool> out;
    QString interface;
    QStringList protocols;
    Endpoint from;
    Endpoint to;
    std::optional<quint32> user;
    // With a user only: the processes of that user that run this program.
    std::optional<QString> program;
};

// The ruleset's lines as kept: comments, blank lines and ignored statements dropped, white space
// made single. Throws on the first line that is not understood.
QStringList parseRuleset(const QString& text, const QString& source, bool isMain);

// A line of the kept state. Only lines that passed the parser are kept, but the file is outside
// this process: one that does not parse is refused, not trusted. A program's rule whose path is
// refused now (its file replaced since) counts for nothing: none, and the rest still holds.
std::optional<Rule> ruleOf(const QString& line);

// The kept lines of a ruleset with its host names in place of the addresses they resolve to, one
// rule per address as pf writes it; a rule that names a source keeps only the destinations of the
// source's family. The names are looked up here, once, side by side (a few at a time, see
// RuleAddresses::lookUp) and all within the look-up limit, before the state's lock is taken:
// nothing afterwards (a flush, another ruleset's load, the program watcher, the table) waits on a
// resolver. A name that resolves to no address, or not in time, fails the load.
QStringList withAddresses(const QStringList& lines);

} // namespace Pf
