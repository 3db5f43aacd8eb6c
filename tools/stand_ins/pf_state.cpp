#include "pf_state.h"

#include "pf_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace Pf {

namespace {

// The state is root's alone, whatever umask the caller left: its folder only root enters, its
// files only root reads; the folders made above it may only be passed through. Those an earlier
// run left looser are mended.
constexpr mode_t kPassThroughFolderMode = 0755;
constexpr mode_t kStateFolderMode = 0700;
constexpr mode_t kStateFileMode = 0600;
const QString kDefaultStateParent = QStringLiteral("/run/velmorand");

// An existing entry (EEXIST) counts as made, whatever it is; holdFolder, always called next,
// checks that it is a folder and sets the mode that umask may have narrowed.
void makeFolder(const QString& path, mode_t mode)
{
    const auto name = QFile::encodeName(path);
    if (::mkdir(name.constData(), mode) != 0 && errno != EEXIST)
        throw Failure{QStringLiteral("pfctl: cannot make ") + path};
}

// A folder of this user's own, no link, with exactly the mode.
void holdFolder(const QString& path, mode_t mode)
{
    const auto name = QFile::encodeName(path);
    struct stat status {};
    // lstat makes a link fail S_ISDIR; a folder owned by another user is refused rather than
    // changed.
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
        throw Failure{QStringLiteral("pfctl: ") + path + QStringLiteral(" is not a folder of its own")};
    // Only the permission bits are compared, so chmod runs only on a difference, for example a
    // state folder left at 0755 becoming 0700.
    if ((status.st_mode & 07777) != mode && ::chmod(name.constData(), mode) != 0)
        throw Failure{QStringLiteral("pfctl: cannot set the mode of ") + path};
}

QString preparedStateDirectory()
{
    auto directory = qEnvironmentVariable("VELMORAND_PF_STATE_DIR");
    const bool isDefault = directory.isEmpty();
    if (isDefault)
        directory = kDefaultStateParent + QStringLiteral("/pf");
    directory = QDir::cleanPath(QDir(directory).absolutePath());
    QStringList missingAbove;
    // Walks upward to the first existing ancestor: for /run/velmorand/pf with only /run present,
    // missingAbove ends as [/run/velmorand]; prepend keeps parents before children.
    for (auto at = QFileInfo(directory).path(); !QFileInfo::exists(at); at = QFileInfo(at).path())
        missingAbove.prepend(at);
    for (const auto& folder : std::as_const(missingAbove)) {
        makeFolder(folder, kPassThroughFolderMode);
        holdFolder(folder, kPassThroughFolderMode);
    }
    // The default parent may predate this run, so it is checked and mended even when nothing above
    // was made.
    if (isDefault)
        holdFolder(kDefaultStateParent, kPassThroughFolderMode);
    makeFolder(directory, kStateFolderMode);
    holdFolder(directory, kStateFolderMode);
    return directory;
}

} // namespace

QString stateDirectory()
{
    // Prepared once, on the first call; if preparation throws, the static stays uninitialised and
    // the next call tries again.
    static const QString directory = preparedStateDirectory();
    return directory;
}

QString stateFile() { return stateDirectory() + QStringLiteral("/state.json"); }

StateLock::StateLock(const char* name, Wait wait)
    : m_fd(::open(QFile::encodeName(stateDirectory() + QLatin1Char('/') + QLatin1String(name)).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kStateFileMode))
{
    // O_NOFOLLOW refuses a link at the lock's name, and fchmod mends a looser leftover mode. With
    // Wait::no, LOCK_NB fails at once while another holder has the lock, leaving held() false.
    m_held = m_fd >= 0 && ::fchmod(m_fd, kStateFileMode) == 0
        && ::flock(m_fd, LOCK_EX | (wait == Wait::no ? LOCK_NB : 0)) == 0;
}

StateLock::~StateLock()
{
    // open may have failed, leaving -1.
    if (m_fd >= 0)
        ::close(m_fd);
}

State stateOf(const QByteArray& kept)
{
    State state;
    // Bytes that are not a JSON object give an empty object, so "enabled" reads false and there
    // are no rulesets.
    const auto object = QJsonDocument::fromJson(kept).object();
    state.enabled = object.value(QStringLiteral("enabled")).toBool();
    const auto rulesets = object.value(QStringLiteral("rulesets")).toObject();
    for (auto it = rulesets.begin(); it != rulesets.end(); ++it) {
        QStringList lines;
        for (const auto& line : it.value().toArray())
            lines.append(line.toString());
        state.rulesets.insert(it.key(), lines);
    }
    return state;
}

State loadState()
{
    QFile file(stateFile());
    // A missing or unreadable file gives the empty State.
    return file.open(QIODevice::ReadOnly) ? stateOf(file.readAll()) : State{};
}

void saveState(const State& state)
{
    QJsonObject rulesets;
    for (auto it = state.rulesets.cbegin(); it != state.rulesets.cend(); ++it)
        rulesets.insert(it.key(), QJsonArray::fromStringList(it.value()));
    QSaveFile file(stateFile());
    const auto content
        = QJsonDocument(QJsonObject{{QStringLiteral("enabled"), state.enabled}, {QStringLiteral("rulesets"), rulesets}})
              .toJson();
    // QSaveFile replaces the file only on commit; any earlier failure, a short write included,
    // throws first and leaves the kept file as it was.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(content) != content.size() || !file.commit())
        throw Failure{QStringLiteral("pfctl: cannot keep the state in ") + file.fileName()};
}

} // namespace Pf
