#pragma once

// The state of the pfctl stand-in and where it is kept: $VELMORAND_PF_STATE_DIR (default
// /run/velmorand/pf). The kernel's table is the effect, the file the rules as written. One pfctl at
// a time changes it.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Pf {

struct State {
    bool enabled = false;
    // Ruleset name ("" for the main ruleset) to its lines.
    QMap<QString, QStringList> rulesets;
};

// The state's folder, made on first use: root's alone whatever the umask, mended where an earlier
// run left it looser.
QString stateDirectory();
// The file in it that holds the rules as written.
QString stateFile();

// Holds an exclusive lock on a file of the state directory while it lives. Not inherited by the
// programs started meanwhile.
class StateLock {
public:
    enum class Wait { yes, no };
    StateLock(const char* name, Wait wait);
    ~StateLock();
    StateLock(const StateLock&) = delete;
    StateLock& operator=(const StateLock&) = delete;
    bool held() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

inline constexpr char kStateLock[] = "lock";
inline constexpr char kWatcherLock[] = "watcher.lock";

// The state a file holds; one that holds no JSON object counts as none: disabled, no rules.
State stateOf(const QByteArray& kept);
// The state kept now, or none (disabled, no rules) where nothing is kept yet.
State loadState();
// Keeps the state, readable by root alone; throws where it cannot.
void saveState(const State& state);

} // namespace Pf
