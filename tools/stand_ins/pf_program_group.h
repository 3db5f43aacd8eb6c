#pragma once

// The control group where the pfctl stand-in keeps the processes of programs that rules let out
// (see program_exemption.h), over the life of those rules. Where this machine cannot tell programs
// apart, such a rule fails to load and nothing changes. While such rules count, a watcher started
// by pfctl (pfctl --watch-programs) moves the programs' processes where the table finds them; it
// ends once they no longer count. Whichever change ends them also sends every process back and
// removes the group, whether the watcher still runs or not.
#include "program_exemption.h"

#include <QList>

namespace Pf {

// The group of this state with the sub-groups of `programs` made, for their rules to name; throws
// where this machine cannot carry such rules out.
ProgramExemption::Group groupReadyFor(const QList<ProgramExemption::Program>& programs);

// The program watcher, unless one runs for this state already.
void startWatcher();

// Sends every process kept in this state's group back and removes the group, if one is left.
void releaseGroup();

// The watcher's life: holds its own lock while it watches, so that pfctl starts no second one, and
// looks at the state under the state's lock. Returns the exit code.
int watchPrograms();

} // namespace Pf
