#pragma once

#include <QMessageBox>

#include <memory>

class QAbstractNativeEventFilter;
class QWidget;

// The window on screen that must be answered before anything else of the application takes input
// (an application-modal alert), or none; where two stand, the one shown last, which alone takes
// input. The toolkit holds the other windows' input back, but not what reaches the application
// past them: the status item's clicks where the desktop's status area reports them over D-Bus, and
// a key filter on the whole application, which sees the keys typed at the alert itself. Those ask
// here.
QWidget* applicationModalWindow();

// An alert that must be answered before anything else of the application takes input (the update
// alert, the confirmation to quit). It is modal to the whole application from the start: until it
// is answered no other window of ours takes input, and the window manager keeps it in front of
// them, also when the user clicks or activates one of them. Shown with `showModal()`, never with
// open(), which would make it modal to its parent window alone: without one, to nothing, so that a
// click on the main window raises that over the alert. A window manager that keeps the minimize
// button on it lets the user minimize it: it comes straight back, since nothing else of ours would
// take input then (nor the status item, where the desktop embeds it as a window of ours), and the
// application would look frozen. A status item whose clicks reach the application while it stands
// brings it to the front (`MenuBarManager`); so does a click on any other window of ours, read from
// the X window system before the toolkit drops it: one on a status item that the desktop embeds as
// a window of ours (an XEmbed tray), say, while the alert is hidden behind another program's window.
class ApplicationModalAlert : public QMessageBox {
public:
    ApplicationModalAlert();
    ApplicationModalAlert(Icon icon, const QString& title, const QString& text);
    ~ApplicationModalAlert() override;

    // In front of every window of the application, with the keyboard.
    void showModal();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Watches the window system's clicks while the alert is shown.
    std::unique_ptr<QAbstractNativeEventFilter> m_heldBackClicks;
};
