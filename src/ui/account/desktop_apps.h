#pragma once

#include "platform/exempted_program.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// An installed application as its desktop entry describes it.
struct DesktopApp {
    QString name;
    // A theme icon name or an absolute image path; may be empty.
    QString icon;
    // The program's absolute path as the entry names it, links kept: the name the user chose,
    // which stays when an upgrade moves the program to a folder of its new version (a "current"
    // link, the alternatives' links). The rules follow it to the file it leads to.
    QString executable;
    // The file it leads to now, which earlier versions listed in its place; empty where none.
    QString resolvedExecutable;
    // Why the program cannot bypass the tunnel on its own: an entry that runs through a shell,
    // an interpreter or a sandbox launcher would let out everything run that way, and a script
    // runs as its interpreter.
    ExemptedProgram::Refusal refusal = ExemptedProgram::Refusal::none;
};

// The applications the user can let bypass the tunnel, read from the XDG desktop entries.
namespace DesktopApps {

// Finds a program name on the search path; empty when not found.
using FindExecutable = std::function<QString(const QString& program)>;
// Why a program may not be listed (ExemptedProgram::refusalOf); it may block on a look-up of the
// users' homes, so it runs off the window's thread.
using RefusalCheck = std::function<ExemptedProgram::Refusal(const QString& path)>;

// The user's entries first (~/.local/share/applications), then the system's
// (/usr/share/applications): an entry of the user hides the system's entry of the same name.
QStringList standardDirectories();

// The application of one entry's text; none for an entry that is hidden, not shown in menus,
// not an application, or without a usable program.
std::optional<DesktopApp> parseEntry(const QString& text, const FindExecutable& findExecutable,
                                     const RefusalCheck& refusalOf = ExemptedProgram::refusalOf);

// The program of an "Exec" value: its first word (quotes honoured) after an "env" prefix with
// its options and variable assignments, looked up on the search path when it is not absolute,
// its links kept. For an entry that runs through a shell or an interpreter, that is the shell or
// interpreter.
QString executableOfExec(const QString& exec, const FindExecutable& findExecutable);

// Every application of the directories, sorted by name; entries of earlier directories win.
// Reads files and judges programs: off the window's thread.
QList<DesktopApp> scan(const QStringList& directories, const FindExecutable& findExecutable,
                       const RefusalCheck& refusalOf = ExemptedProgram::refusalOf);

// The entry's icon, or a neutral placeholder.
QIcon iconFor(const QString& icon, int size);

// The application whose program is `executable`, if listed: named so by its entry, or the file
// its entry leads to, as earlier versions listed it.
std::optional<DesktopApp> findByExecutable(const QList<DesktopApp>& apps, const QString& executable);

} // namespace DesktopApps
