/*
 * Shows desktop notices by starting notify-send once per notice, each process a child of
 * m_processes, and hears back through its finished or errorOccurred signal. Each start raises
 * m_underWay and each outcome lowers it in finished(), which logs only the first failure.
 */
#include "desktop_user_notifier.h"

#include "platform/line_breaks.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QProcess>
#include <QStandardPaths>

namespace {

// `text` for a body that is read as markup: the three characters that markup gives a meaning.
QString markupEscaped(QString text)
{
    // The ampersand goes first: if it were replaced later, the entities just written would become
    // "&amp;lt;". For example "a<b" becomes "a&lt;b".
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

// The first line of another program's error output, as plain text of bounded length.
QString firstLine(const QByteArray& output)
{
    constexpr qsizetype maxLength = 200;
    // At most 800 bytes are decoded: a UTF-8 character takes up to 4, so that is enough for 200
    // characters.
    const auto text = QString::fromUtf8(output.left(4 * maxLength));
    return LineBreaks::firstLine(text).trimmed().left(maxLength).toString();
}

} // namespace

DesktopUserNotifier::~DesktopUserNotifier()
{
    // One second for all of them together: if the first takes 700 ms, the rest share the remaining
    // 300.
    const QDeadlineTimer deadline(1000);
    for (auto* process : m_processes.findChildren<QProcess*>()) {
        // Disconnected first, so that a process ending now does not call finished() on a notifier
        // being destroyed.
        process->disconnect();
        process->waitForFinished(int(deadline.remainingTime()));
    }
}

void DesktopUserNotifier::post(const QString& title, const QString& body)
{
    const auto tool = QStandardPaths::findExecutable(QStringLiteral("notify-send"));
    if (tool.isEmpty())
        return;
    // Not detached: its error output comes here instead of the terminal.
    auto* process = new QProcess(&m_processes);
    QObject::connect(process, &QProcess::finished, process, [this, process](int exitCode, QProcess::ExitStatus status) {
        const bool failed = exitCode != 0 || status != QProcess::NormalExit;
        finished(failed, failed ? firstLine(process->readAllStandardError()) : QString());
        process->deleteLater();
    });
    // Only a failed start counts here: such a process never emits finished, so this is the one
    // place that lowers m_underWay for it.
    QObject::connect(process, &QProcess::errorOccurred, process, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        finished(true, process->errorString());
        process->deleteLater();
    });
    ++m_underWay;
    process->start(tool, {QStringLiteral("--app-name=Velmorand"), title, markupEscaped(body)});
}

void DesktopUserNotifier::finished(bool failed, const QString& reason)
{
    --m_underWay;
    if (!failed || m_failureLogged)
        return;
    m_failureLogged = true;
    qWarning().noquote() << QStringLiteral(
        "[Notices] A desktop notice could not be shown (later failures are not logged):")
                         << reason;
}

std::unique_ptr<UserNotifier> UserNotifier::makeNative() { return std::make_unique<DesktopUserNotifier>(); }
