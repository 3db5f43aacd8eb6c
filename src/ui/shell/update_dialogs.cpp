#include "update_dialogs.h"

#include "ui/common/application_modal.h"
#include "ui/common/dialog_answer.h"
#include "ui/common/one_line_text.h"
#include "ui/common/plain_alert.h"
#include "ui/shell/download_progress_view.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace {

// An alert modal to the whole application whose Escape and close button either dismiss it without a
// button pressed (a plain one would press its reject-role button, which is the mandatory update's
// "退出"), or, where dismissal is refused, do nothing: the box stays until one of its buttons is
// pressed, and its title bar offers no close button. The application quitting closes it either way
// (unanswered).
class UpdateAlert : public ApplicationModalAlert {
public:
    explicit UpdateAlert(UpdatePrompts::Dismissal dismissal)
        : m_dismissible(dismissal == UpdatePrompts::Dismissal::allowed)
    {
        // After the modality, which resets the title bar's buttons.
        if (!m_dismissible)
            setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!event->matches(QKeySequence::Cancel))
            ApplicationModalAlert::keyPressEvent(event);
        else if (m_dismissible)
            reject();
        else
            event->accept();
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The box's own close once a button was pressed always goes through.
        if (clickedButton()) {
            event->accept();
            return;
        }
        // The user's close request (the window manager's close button, Alt+F4) comes spontaneous;
        // the application's own, when it quits (the tray's 退出, a termination signal), does not,
        // and is never refused: the alert would otherwise hold the whole application open.
        if (!m_dismissible && event->spontaneous()) {
            event->ignore();
            return;
        }
        event->accept();
        reject();
    }

private:
    bool m_dismissible;
};

} // namespace

QCoro::Task<int> UpdateDialogs::alert(QString message, QString informativeText, QStringList buttons,
                                      Dismissal dismissal)
{
    auto* box = new UpdateAlert(dismissal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Velmorand"));
    setPlainTexts(box, message, informativeText);
    QList<QAbstractButton*> order;
    for (const auto& title : buttons)
        order.append(box->addButton(title, order.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    // The first button answers Return, as in the desktop's own alerts.
    if (!order.isEmpty())
        box->setDefaultButton(qobject_cast<QPushButton*>(order.first()));
    box->showModal();
    // Read while the box still stands: it deletes itself once closed. Closed without a button: -1.
    // The task is made apart from the await: GCC 12 destroys an await's temporaries twice.
    auto answer = answerOf(box, [box, order](int) { return int(order.indexOf(box->clickedButton())); });
    const auto pressed = co_await std::move(answer);
    co_return pressed.value_or(-1);
}

std::function<void()> UpdateDialogs::openDownloadWindow(const QString& version, std::function<void()> onCancel,
                                                        std::function<void()> onInstall)
{
    auto* window = new DownloadProgressView(m_notifier, version, std::move(onCancel), std::move(onInstall));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("正在下载 v") + oneLine(version));
    window->resize(320, 250);
    // Centred on the screen, where the user looks for it, not wherever the window manager puts it.
    if (const auto* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->raise();
    window->activateWindow();
    return [guard = QPointer<QWidget>(window)] {
        if (guard)
            guard->close();
    };
}
