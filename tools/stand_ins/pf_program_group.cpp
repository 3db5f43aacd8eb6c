#include "pf_program_group.h"

#include "exemption_group.h"
#include "pf_failure.h"
#include "pf_state.h"
#include "pf_table.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <optional>

namespace Pf {

ProgramExemption::Group groupReadyFor(const QList<ProgramExemption::Program>& programs)
{
    QString why;
    const auto group = ProgramExemption::groupFor(stateDirectory(), &why);
    if (!group || !ProgramExemption::create(*group, programs, &why))
        throw Failure{QStringLiteral("pfctl: rules for single programs cannot be carried out here (") + why
                      + QStringLiteral("); split tunnelling is off")};
    return *group;
}

void startWatcher()
{
    if (!StateLock(kWatcherLock, StateLock::Wait::no).held())
        return;
    QProcess watcher;
    watcher.setProgram(QCoreApplication::applicationFilePath());
    watcher.setArguments({QStringLiteral("--watch-programs")});
    // Nothing of the caller's: whoever reads our output would otherwise wait for the watcher too.
    watcher.setStandardInputFile(QProcess::nullDevice());
    watcher.setStandardOutputFile(QProcess::nullDevice());
    watcher.setStandardErrorFile(QProcess::nullDevice());
    if (!watcher.startDetached())
        throw Failure{QStringLiteral("pfctl: cannot start the program watcher")};
}

void releaseGroup()
{
    QString ignored;
    if (const auto left = ProgramExemption::groupFor(stateDirectory(), &ignored))
        ProgramExemption::release(*left);
}

int watchPrograms()
{
    std::optional<StateLock> alone;
    alone.emplace(kWatcherLock, StateLock::Wait::yes);
    QString why;
    const auto group = ProgramExemption::groupFor(stateDirectory(), &why);
    if (!group) {
        printError(QStringLiteral("pfctl: ") + why);
        return 1;
    }
    ProgramExemption::watch(
        *group,
        [](const std::function<void()>& step) {
            const StateLock locked(kStateLock, StateLock::Wait::yes);
            step();
        },
        [] {
            // Once the state is gone (a test's throwaway directory), nothing counts any more.
            if (!QFile::exists(stateFile()))
                return QList<ProgramExemption::Program>();
            return programsInEffect(loadState());
        },
        stateFile(),
        // Ending, it makes way before the state's lock goes: a change that brings rules back
        // right after finds no watcher on its way out and starts a new one.
        [&alone] { alone.reset(); });
    return 0;
}

} // namespace Pf
