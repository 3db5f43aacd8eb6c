#include "pfctl_entry.h"

#include "pf_failure.h"
#include "pf_rules.h"
#include "pf_state.h"
#include "pf_table.h"

namespace PfctlEntry {

std::optional<QStringList> parseRuleset(const QString& text, bool isMain)
{
    try {
        return Pf::parseRuleset(text, QStringLiteral("stdin"), isMain);
    } catch (const Pf::Failure&) {
        return std::nullopt;
    }
}

std::optional<QString> tableOfState(const QByteArray& kept)
{
    try {
        const auto state = Pf::stateOf(kept);
        // A group of the form this machine would give, so that program rules reach the table too.
        const ProgramExemption::Group group{QStringLiteral("/sys/fs/cgroup/velmorand-pf"),
                                            QStringLiteral("velmorand-pf"), 1};
        return Pf::tableScript(state, group);
    } catch (const Pf::Failure&) {
        return std::nullopt;
    }
}

} // namespace PfctlEntry
