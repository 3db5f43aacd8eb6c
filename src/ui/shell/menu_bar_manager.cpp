#include "menu_bar_manager.h"

#include "connection/vpn_connection.h"
#include "platform/settings_keys.h"
#include "platform/settings_store.h"
#include "platform/text_format.h"
#include "ui/common/application_modal.h"
#include "ui/common/bring_to_front.h"
#include "ui/common/icons.h"
#include "ui/common/window_placement.h"
#include "ui/dashboard/block_notice.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// A frameless window that closes when the user clicks elsewhere, holding the quick controls. A
// change in what its content asks for (a section shown or hidden, longer texts, other nodes)
// reaches it as a layout request, once its layout has taken it in.
class PopoverWindow : public QWidget {
public:
    explicit PopoverWindow(std::function<void()> fit)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
        , m_fit(std::move(fit))
    {
    }

protected:
    bool event(QEvent* event) override
    {
        const bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest)
            m_fit();
        return handled;
    }

private:
    std::function<void()> m_fit;
};

// The height the content asks for at the popover's width, and the least it can do with.
int wantedHeight(const QWidget& popover)
{
    const auto* layout = popover.layout();
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(MenuBarManager::popoverSize.width())
                                       : layout->totalSizeHint().height();
}

int leastHeight(const QWidget& popover)
{
    const auto* layout = popover.layout();
    return layout->hasHeightForWidth() ? layout->totalMinimumHeightForWidth(MenuBarManager::popoverSize.width())
                                       : layout->totalMinimumSize().height();
}

} // namespace

QRect MenuBarManager::popoverGeometry(const QRect& item, int wantedHeight, int leastHeight, const QRect& area)
{
    constexpr int gap = 4;
    const int width = popoverSize.width();
    const int left = item.x() + item.width() / 2 - width / 2;
    if (!area.isValid())
        return {left, item.bottom() + 1 + gap, width, wantedHeight};
    // The room on each side of the item, up to the screen's far edge; an item beside the screen's
    // room (a panel at its side) leaves the whole height.
    const bool beside = item.left() > area.right() || item.right() < area.left();
    const int belowTop = std::max(area.top(), item.bottom() + 1 + gap);
    const int aboveBottom = std::min(area.bottom() + 1, item.top() - gap);
    const int roomBelow = beside ? area.height() : std::max(0, area.bottom() + 1 - belowTop);
    const int roomAbove = beside ? area.height() : std::max(0, aboveBottom - area.top());
    const bool below = roomBelow >= roomAbove;
    // Where even the least the content can do with does not fit, it goes over the item rather than
    // lose its controls.
    const int height
        = std::min(std::max(std::min(wantedHeight, below ? roomBelow : roomAbove), leastHeight), area.height());
    QPoint origin(left, below ? belowTop : aboveBottom - height);
    origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() + 1 - width)));
    origin.setY(std::clamp(origin.y(), area.top(), std::max(area.top(), area.bottom() + 1 - height)));
    return {origin, QSize(width, height)};
}

MenuBarManager::MenuBarManager(Services services, Timings timings, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_timings(timings)
{
    m_statusAreaCheck.setInterval(m_timings.statusAreaCheckInterval);
    connect(&m_statusAreaCheck, &QTimer::timeout, this, &MenuBarManager::makeStatusItemIfTheStatusAreaAppeared);
    connect(&m_services.connection, &VpnConnection::killSwitchEnabledChanged, this, &MenuBarManager::showToolTip);
    connect(&m_services.connection, &VpnConnection::killSwitchWantedChanged, this, &MenuBarManager::showToolTip);
    connect(&m_services.connection, &VpnConnection::killSwitchNotInForceChanged, this, &MenuBarManager::showToolTip);
    // A new interface language reaches the theme too: the notice is said in it at once, also while
    // no speed refreshes the tooltip.
    connect(&m_services.theme, &Theme::changed, this, &MenuBarManager::showToolTip);
    // Only a stored false hides the item; absent or anything else shows it.
    if (m_services.settings.boolValue(SettingsKeys::showMenuBar) == std::optional(false))
        return;
    setupMenuBar();
}

MenuBarManager::~MenuBarManager() { delete m_popover; }

void MenuBarManager::log(const QString& line) { qInfo().noquote() << line; }

void MenuBarManager::setupMenuBar()
{
    if (m_statusItem)
        return;
    const bool available = m_services.statusAreaAvailable();
    log(QStringLiteral("[MenuBar] setupMenuBar: statusItem=")
        + (available ? QStringLiteral("created") : QStringLiteral("FAILED")));
    if (available)
        makeStatusItem();
    else
        m_statusAreaCheck.start();
    delete m_popover;
    auto* popover = new PopoverWindow([this] { fitPopover(); });
    popover->setObjectName(QStringLiteral("menuBarPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* content = m_services.makePopoverContent();
    content->setParent(popover);
    layout->addWidget(content);
    m_popover = popover;
    fitPopover();
    log(QStringLiteral("[MenuBar] setupMenuBar: popover ready, controller=(%1.0, %2.0)")
            .arg(m_popover->width())
            .arg(m_popover->height()));
}

void MenuBarManager::makeStatusItem()
{
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context)
            return;
        // While an alert must be answered first, the item brings it back to the front (also when
        // it was minimized: nothing else would) and opens nothing.
        if (auto* alert = applicationModalWindow()) {
            bringToFront(alert);
            return;
        }
        // Both buttons open the popover.
        togglePopover();
    });
    m_title.clear();
    if (m_state) {
        updateMenuIcon(*m_state);
    } else {
        m_symbol = QStringLiteral("shield.fill");
        m_tint.reset();
        m_accessibilityText = QStringLiteral("Velmorand");
        applyIcon();
    }
    m_statusItem->show();
}

void MenuBarManager::makeStatusItemIfTheStatusAreaAppeared()
{
    if (!m_services.statusAreaAvailable())
        return;
    m_statusAreaCheck.stop();
    log(QStringLiteral("[MenuBar] status area appeared: statusItem=created"));
    makeStatusItem();
}

void MenuBarManager::removeMenuBar()
{
    log(QStringLiteral("[MenuBar] removeMenuBar called"));
    m_statusAreaCheck.stop();
    m_trafficTimer.reset();
    m_statusItem.reset();
    delete m_popover;
}

void MenuBarManager::togglePopover()
{
    if (!m_popover || !m_statusItem) {
        log(QStringLiteral("[MenuBar] togglePopover FAILED: popover=")
            + (m_popover ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(", button=")
            + (m_statusItem ? QStringLiteral("true") : QStringLiteral("false")));
        return;
    }
    const bool shown = m_popover->isVisible();
    log(QStringLiteral("[MenuBar] togglePopover: shown=") + (shown ? QStringLiteral("true") : QStringLiteral("false")));
    if (shown) {
        m_popover->close();
        return;
    }
    // Fitted anew: an open popover only grows, so that what the user points at stays put.
    m_popoverItem = itemGeometry();
    // A widget that has never been shown does not tell the layout around it when its size
    // changes (its style's polish among them): measured afresh, the popover opens at the size it
    // keeps once shown.
    m_popover->ensurePolished();
    for (auto* widget : m_popover->findChildren<QWidget*>())
        widget->updateGeometry();
    for (auto* layout : m_popover->findChildren<QLayout*>())
        layout->invalidate();
    fitPopover();
    m_popover->show();
    m_popover->activateWindow();
}

QRect MenuBarManager::itemGeometry() const
{
    const QRect item = m_statusItem ? m_statusItem->geometry() : QRect();
    return item.isValid() ? item : QRect(QCursor::pos(), QSize(1, 1));
}

QRect MenuBarManager::screenArea(QPoint point) const
{
    if (m_services.screenArea)
        return m_services.screenArea(point);
    return WindowPlacement::availableRoomAt(point);
}

void MenuBarManager::fitPopover()
{
    if (!m_popover || !m_popover->layout())
        return;
    const bool open = m_popover->isVisible();
    const QRect item = open ? m_popoverItem : itemGeometry();
    int height = std::max(popoverSize.height(), wantedHeight(*m_popover));
    if (open)
        height = std::max(height, m_popover->height());
    const QRect geometry = popoverGeometry(item, height, leastHeight(*m_popover), screenArea(item.center()));
    if (m_popover->size() != geometry.size())
        m_popover->setFixedSize(geometry.size());
    m_popover->move(geometry.topLeft());
}

void MenuBarManager::updateMenuIcon(ConnectionState state)
{
    m_state = state;
    if (!m_statusItem)
        return;
    switch (state) {
    case ConnectionState::disconnected:
        m_symbol = QStringLiteral("shield");
        m_accessibilityText = QStringLiteral("Disconnected");
        m_tint = TextColor::Gray;
        break;
    case ConnectionState::connecting:
    case ConnectionState::disconnecting:
        m_symbol = QStringLiteral("shield.lefthalf.fill");
        m_accessibilityText = QStringLiteral("Connecting");
        m_tint = TextColor::Yellow;
        break;
    case ConnectionState::connected:
        m_symbol = QStringLiteral("shield.fill");
        m_accessibilityText = QStringLiteral("Connected");
        m_tint = TextColor::Green;
        break;
    }
    applyIcon();
    if (state == ConnectionState::connected)
        startTrafficDisplay();
    else
        stopTrafficDisplay();
}

void MenuBarManager::applyIcon()
{
    const auto& palette = m_services.theme.palette();
    // The plain symbol takes the text colour, as a template image takes the bar's.
    const QColor color = m_tint ? palette.color(*m_tint) : palette.text;
    QIcon icon;
    for (int size : {16, 22, 32, 48})
        icon.addPixmap(Icons::pixmap(m_symbol, color, size, 1.0));
    m_statusItem->setIcon(icon);
    showToolTip();
}

void MenuBarManager::showToolTip()
{
    if (!m_statusItem)
        return;
    auto tip = m_title.isEmpty() ? m_accessibilityText : m_title;
    // The rules outlive a lost connection, and a chosen kill switch may not be in force: the item
    // says so in every state.
    const auto notice = BlockNotice::line(m_services.connection);
    if (!notice.isEmpty())
        tip += QLatin1Char('\n') + notice;
    m_statusItem->setToolTip(tip);
}

void MenuBarManager::startTrafficDisplay()
{
    m_trafficTimer = std::make_unique<QTimer>();
    m_trafficTimer->setInterval(m_timings.trafficInterval);
    connect(m_trafficTimer.get(), &QTimer::timeout, this, &MenuBarManager::showTrafficTitle);
    m_trafficTimer->start();
    // Shown at once, without waiting for the first tick.
    QMetaObject::invokeMethod(this, &MenuBarManager::showTrafficTitle, Qt::QueuedConnection);
}

void MenuBarManager::stopTrafficDisplay()
{
    m_trafficTimer.reset();
    m_title.clear();
    showToolTip();
}

void MenuBarManager::showTrafficTitle()
{
    if (!m_statusItem || !m_trafficTimer)
        return;
    const auto& vpn = m_services.connection;
    m_title = trafficTitle(vpn.trafficSpeedDown(), vpn.trafficSpeedUp());
    showToolTip();
}

QString MenuBarManager::speedCompact(qint64 n)
{
    if (n <= 1023)
        return QString::number(std::max<qint64>(n, 0)) + QLatin1Char('B');
    const double k = double(n) / 1024.0;
    if (k < 1024)
        return i18n::format(QStringLiteral("%.0fK"), k);
    return i18n::format(QStringLiteral("%.1fM"), k / 1024.0);
}

QString MenuBarManager::trafficTitle(qint64 down, qint64 up)
{
    return QStringLiteral("▼ ") + speedCompact(down) + QStringLiteral(" ▲ ") + speedCompact(up);
}
