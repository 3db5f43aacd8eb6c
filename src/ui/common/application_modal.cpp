#include "application_modal.h"

#include "bring_to_front.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

// The window a button press of the X window system happened in, read as the X protocol lays its
// events out: a press of the core protocol, or of the input extension (a generic event, as the
// toolkit asks for the pointer's), names it in the same place. Anything else: none.
std::optional<WId> pressedWindow(const QByteArray& eventType, const void* message)
{
    if (eventType != "xcb_generic_event_t")
        return std::nullopt;
    constexpr std::uint8_t corePress = 4;
    constexpr std::uint8_t generic = 35;
    constexpr std::uint16_t inputPress = 4;
    constexpr std::size_t coreWindowAt = 12;
    constexpr std::size_t genericTypeAt = 8;
    constexpr std::size_t genericWindowAt = 24;
    const auto* bytes = static_cast<const unsigned char*>(message);
    std::size_t windowAt = 0;
    if (const auto type = bytes[0] & 0x7f; type == corePress) {
        windowAt = coreWindowAt;
    } else if (type == generic) {
        std::uint16_t eventTypeField = 0;
        std::memcpy(&eventTypeField, bytes + genericTypeAt, sizeof eventTypeField);
        if (eventTypeField != inputPress)
            return std::nullopt;
        windowAt = genericWindowAt;
    } else {
        return std::nullopt;
    }
    std::uint32_t window = 0;
    std::memcpy(&window, bytes + windowAt, sizeof window);
    return WId(window);
}

// Clicks on the windows of ours that an application-modal alert holds back: the toolkit drops
// them before any widget sees them. Each brings the alert that takes the input to the front.
class HeldBackClicks final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto pressed = pressedWindow(eventType, message);
        auto* alert = pressed ? applicationModalWindow() : nullptr;
        if (!alert || !isOtherWindowOfOurs(*pressed, *alert))
            return false;
        QMetaObject::invokeMethod(
            alert,
            [alert = QPointer<QWidget>(alert)] {
                if (alert)
                    bringToFront(alert);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    static bool isOtherWindowOfOurs(WId id, const QWidget& alert)
    {
        for (auto* window : QGuiApplication::allWindows()) {
            // Only windows the window system already has: asking another for its id would make one.
            if (window->handle() && window->winId() == id)
                return window != alert.windowHandle();
        }
        return false;
    }
};

} // namespace

QWidget* applicationModalWindow()
{
    // The toolkit stacks its modal windows; the top one takes input while those below it wait.
    const auto* top = QGuiApplication::modalWindow();
    QWidget* anyShown = nullptr;
    for (auto* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowModality() != Qt::ApplicationModal)
            continue;
        if (window->windowHandle() == top)
            return window;
        anyShown = window;
    }
    return anyShown;
}

ApplicationModalAlert::ApplicationModalAlert()
    : m_heldBackClicks(std::make_unique<HeldBackClicks>())
{
    setWindowModality(Qt::ApplicationModal);
}

ApplicationModalAlert::ApplicationModalAlert(Icon icon, const QString& title, const QString& text)
    : QMessageBox(icon, title, text)
    , m_heldBackClicks(std::make_unique<HeldBackClicks>())
{
    setWindowModality(Qt::ApplicationModal);
}

ApplicationModalAlert::~ApplicationModalAlert() = default;

void ApplicationModalAlert::showModal() { bringToFront(this); }

void ApplicationModalAlert::changeEvent(QEvent* event)
{
    QMessageBox::changeEvent(event);
    // Brought back once the window manager has done with minimizing it.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        QMetaObject::invokeMethod(
            this, [this] { bringToFront(this); }, Qt::QueuedConnection);
}

void ApplicationModalAlert::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);
    QCoreApplication::instance()->installNativeEventFilter(m_heldBackClicks.get());
}

void ApplicationModalAlert::hideEvent(QHideEvent* event)
{
    QCoreApplication::instance()->removeNativeEventFilter(m_heldBackClicks.get());
    QMessageBox::hideEvent(event);
}
