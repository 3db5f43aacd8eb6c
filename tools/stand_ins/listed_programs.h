#pragma once

// Which listed program a process runs, told by the file it runs: the kernel's name of that file
// (its links resolved) must be the file or folder the listed path leads to, or lie below that
// folder, a whole name at a time ("…/tool2" is not below "…/tool"), and that name, as this process
// sees it, must lead to the very file the process runs. Another file shown under the listed name
// (a bind mount in a mount namespace of its own) is not the listed program. Where a listed path
// leads is looked at when the programs are given, and judged then: one that leads to no file, or
// to one that may not be listed (a link moved to a shell), matches nothing.
#include "program_exemption.h"

#include <QByteArray>
#include <QList>

namespace ProgramExemption {

class ListedPrograms {
public:
    explicit ListedPrograms(const QList<Program>& programs = {});

    // The program the process runs, or nullptr. Most processes cost one look at the name of
    // what they run.
    const Program* programOf(qint64 pid) const;

private:
    QList<Program> m_programs;
    // Where the programs' paths lead, as the kernel spells it; empty for one that matches nothing.
    QList<QByteArray> m_paths;
};

} // namespace ProgramExemption
