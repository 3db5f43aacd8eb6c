/*
 * Finds the applications the desktop offers by reading the .desktop entries of a list of
 * directories, in order, keeping the "[Desktop Entry]" group's unlocalized keys. A visible
 * Application entry with a name and a program becomes a DesktopApp. Its program comes from Exec
 * after quotes are undone and an env prefix is skipped, and a bare name is looked up through the
 * caller's FindExecutable. findByExecutable maps a program path back to its entry.
 */
#include "desktop_apps.h"

#include "ui/common/icons.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPalette>

#include <algorithm>

namespace DesktopApps {

namespace {

// The words of an Exec value, with double quotes and their backslash escapes undone.
QStringList execWords(const QString& exec)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    // Example: "\"/opt/my app/run\" --x" gives "/opt/my app/run" and "--x". A backslash escapes
    // only inside quotes; outside it is kept as it stands, and an unclosed quote runs to the end.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            if (c == u'\\' && i + 1 < exec.size()) {
                word += exec.at(++i);
            } else if (c == u'"') {
                quoted = false;
            } else {
                word += c;
            }
        } else if (c == u'"') {
            quoted = true;
            // Set here so that an empty pair of quotes still yields an empty word.
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

bool isAssignment(const QString& word)
{
    const auto equals = word.indexOf(u'=');
    // FOO=1 counts; "=x" does not, nor "./a=b", whose equals sign follows a slash and so belongs
    // to a path.
    return equals > 0 && !word.left(equals).contains(u'/');
}

bool isEnv(const QString& word) { return QFileInfo(word).fileName() == QLatin1String("env"); }

// The words after an "env" prefix: its variable assignments and the options that only change the
// environment or the folder go. An option that changes how the rest is read ("-S") stops there,
// so that env itself is the program.
QStringList afterEnv(QStringList words)
{
    static const QStringList alone{
        QStringLiteral("-i"),     QStringLiteral("-"),      QStringLiteral("--ignore-environment"),
        QStringLiteral("-0"),     QStringLiteral("--null"), QStringLiteral("-v"),
        QStringLiteral("--debug")};
    static const QStringList withValue{QStringLiteral("-u"), QStringLiteral("--unset"), QStringLiteral("-C"),
                                       QStringLiteral("--chdir")};
    // Example: "env FOO=1 -u BAR app %U" skips FOO=1, then -u with BAR, stops at app and leaves
    // "app %U".
    qsizetype at = 1;
    while (at < words.size()) {
        const auto& word = words.at(at);
        if (word == QLatin1String("--")) {
            ++at;
            break;
        }
        // Its value may run past the end; mid() then gives an empty list and no program is found.
        if (withValue.contains(word))
            at += 2;
        else if (alone.contains(word) || isAssignment(word) || word.startsWith(QLatin1String("--unset="))
                 || word.startsWith(QLatin1String("--chdir=")))
            ++at;
        else if (word.startsWith(u'-'))
            return words;
        else
            break;
    }
    return words.mid(at);
}

// The "[Desktop Entry]" group's keys; localized keys ("Name[de]") are skipped.
QHash<QString, QString> mainGroup(const QString& text)
{
    QHash<QString, QString> values;
    bool inGroup = false;
    // Only line feeds split; trimming drops a carriage return before one.
    for (const auto& rawLine : text.split(u'\n')) {
        const auto line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const auto equals = line.indexOf(u'=');
        if (!inGroup || equals <= 0)
            continue;
        const auto key = line.left(equals).trimmed();
        // The first value of a key wins over a repeat.
        if (!key.contains(u'[') && !values.contains(key))
            values.insert(key, line.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

QStringList standardDirectories()
{
    // The user's folder comes first, so that its entries shadow system ones of the same id in
    // scan().
    return {QDir::homePath() + QStringLiteral("/.local/share/applications"), QStringLiteral("/usr/share/applications")};
}

QString executableOfExec(const QString& exec, const FindExecutable& findExecutable)
{
    auto words = execWords(exec);
    if (!words.isEmpty() && isEnv(words.first()))
        words = afterEnv(words);
    // A first word that is a field code such as %U names no program.
    if (words.isEmpty() || words.first().startsWith(u'%'))
        return {};
    const auto program = words.first();
    // An absolute path is taken as written, without checking that it exists.
    return QDir::isAbsolutePath(program) ? program : findExecutable(program);
}

std::optional<DesktopApp> parseEntry(const QString& text, const FindExecutable& findExecutable,
                                     const RefusalCheck& refusalOf)
{
    const auto values = mainGroup(text);
    const auto isTrue = [&](const char* key) { return values.value(QLatin1String(key)) == QLatin1String("true"); };
    // Hidden and NoDisplay hide the entry only when exactly "true".
    if (values.value(QStringLiteral("Type")) != QLatin1String("Application") || isTrue("Hidden") || isTrue("NoDisplay"))
        return std::nullopt;
    const auto name = values.value(QStringLiteral("Name"));
    const auto executable = executableOfExec(values.value(QStringLiteral("Exec")), findExecutable);
    if (name.isEmpty() || executable.isEmpty())
        return std::nullopt;
    // resolvedExecutable is empty when the program does not exist, since canonicalFilePath needs a
    // real file.
    return DesktopApp{name, values.value(QStringLiteral("Icon")), executable,
                      QFileInfo(executable).canonicalFilePath(), refusalOf(executable)};
}

QList<DesktopApp> scan(const QStringList& directories, const FindExecutable& findExecutable,
                       const RefusalCheck& refusalOf)
{
    QHash<QString, bool> seenIds;
    QList<DesktopApp> apps;
    for (const auto& directory : directories) {
        QDirIterator it(directory, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const auto path = it.next();
            // The entry's id is its path below the directory; the first directory to have it wins.
            const auto id = QDir(directory).relativeFilePath(path);
            if (seenIds.contains(id))
                continue;
            // The id is claimed before reading, so an entry that cannot be read or parsed still
            // shadows the same id in later directories.
            seenIds.insert(id, true);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (auto app = parseEntry(QString::fromUtf8(file.readAll()), findExecutable, refusalOf))
                apps.append(*app);
        }
    }
    // Case-insensitive by name; stable, so equal names keep their directory order.
    std::stable_sort(apps.begin(), apps.end(), [](const DesktopApp& a, const DesktopApp& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return apps;
}

QIcon iconFor(const QString& icon, int size)
{
    if (QDir::isAbsolutePath(icon) && QFileInfo::exists(icon))
        return QIcon(icon);
    if (!icon.isEmpty() && QIcon::hasThemeIcon(icon))
        return QIcon::fromTheme(icon);
    // Neither a file nor a theme icon: a placeholder drawn in the palette's placeholder color.
    return Icons::icon(QStringLiteral("app.dashed"), QApplication::palette().color(QPalette::PlaceholderText), size);
}

std::optional<DesktopApp> findByExecutable(const QList<DesktopApp>& apps, const QString& executable)
{
    // An entry that names the program wins over one that merely leads to it.
    auto found
        = std::find_if(apps.cbegin(), apps.cend(), [&](const DesktopApp& app) { return app.executable == executable; });
    // Example: an entry naming /usr/bin/tool, a link to /opt/tool/tool, is found for
    // /opt/tool/tool only in this second pass.
    if (found == apps.cend())
        found = std::find_if(apps.cbegin(), apps.cend(), [&](const DesktopApp& app) {
            return !app.resolvedExecutable.isEmpty() && app.resolvedExecutable == executable;
        });
    if (found == apps.cend())
        return std::nullopt;
    return *found;
}

} // namespace DesktopApps
