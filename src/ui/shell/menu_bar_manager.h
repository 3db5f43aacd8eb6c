#pragma once

#include "api/records/connection_state.h"
#include "ui/common/theme.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;
class SettingsStore;
class VpnConnection;

// How often the status item refreshes its speed, and how often a desktop without a status area
// is asked again whether it has one; tests shorten them.
struct MenuBarManagerTimings {
    std::chrono::milliseconds trafficInterval{2000};
    std::chrono::milliseconds statusAreaCheckInterval{2000};
};

// The program's item in the desktop's status area (the system tray): a shield whose shape and
// colour show the connection state, the live speed while connected (as its tooltip: trays show
// no text beside an icon), whether the kill switch blocks non-VPN traffic (in the tooltip too),
// and the popover with the quick controls, opened by either mouse button. Asked for while the
// desktop has no status area (its panel not started yet), the item is made as soon as one
// appears; once made it stays, also through a restart of the panel, which the toolkit follows.
//
// The popover is 340 wide and 520 high, and higher where its content asks for more (its node
// picker keeps the room of four nodes, below a status, a notice and recent nodes that take more in
// some states and languages). It opens next to the item, inside the available room of the screen
// it opens on: below an item at the top, above one at the bottom, and no higher than the room
// between the item and the screen's far edge; where that room is short, the sections above the
// picker scroll. Where that room is short even of the least its content can do with (below about
// 450 px: the quick-connect button, four nodes and the switches), it takes that least and covers
// the item. While open it keeps its edge by the item and never shrinks, and its content keeps the
// place of what the user points at, so that it grows only where the picker asks for more room; it
// fits anew at each opening.
class MenuBarManager : public QObject {
    Q_OBJECT
public:
    struct Services {
        SettingsStore& settings;
        VpnConnection& connection;
        // Whether the desktop has a status area to show the item in.
        std::function<bool()> statusAreaAvailable;
        // The popover's content, made anew each time the item is shown.
        std::function<QWidget*()> makePopoverContent;
        // Colours the item's symbol.
        const Theme& theme;
        // The room of the screen showing a point, where the popover must fit: by default the
        // available geometry of the screen there (else of the primary screen).
        std::function<QRect(QPoint)> screenArea = {};
    };
    using Timings = MenuBarManagerTimings;

    // Shows the item at once unless "showMenuBar" holds false.
    explicit MenuBarManager(Services services, Timings timings = {}, QObject* parent = nullptr);
    ~MenuBarManager() override;

    void setupMenuBar();
    void removeMenuBar();
    void togglePopover();
    // Also while hidden the state is kept: an item made later shows it at once.
    void updateMenuIcon(ConnectionState state);

    // "512B" up to 1023 (negative reads 0), then whole kibibytes "2K" below 1024K, then "1.5M".
    static QString speedCompact(qint64 bytesPerSecond);
    // "▼ <down> ▲ <up>".
    static QString trafficTitle(qint64 down, qint64 up);

    // The popover's usual size, which it keeps where the screen has the room unless its content
    // asks for more height.
    static constexpr QSize popoverSize{340, 520};
    // Where the popover opens for an item at `item` on a screen whose available room is `area`
    // (none: no screen), asking for `wantedHeight` and able to do with `leastHeight`: centred on the
    // item, on its side with the more room (below when alike, or when the item stands beside the
    // room), as high as asked up to that room, and inside `area`. Only where the room is short of
    // `leastHeight` does it go over the item.
    static QRect popoverGeometry(const QRect& item, int wantedHeight, int leastHeight, const QRect& area);

    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QWidget* popover() const { return m_popover; }
    QString symbol() const { return m_symbol; }
    // The tint of the symbol; none for the plain symbol shown right after setup.
    std::optional<TextColor> tint() const { return m_tint; }
    QString accessibilityText() const { return m_accessibilityText; }
    QString title() const { return m_title; }
    bool isTrafficDisplayRunning() const { return m_trafficTimer != nullptr; }

private:
    // The item in the status area, showing the last state given, or the plain symbol before any.
    void makeStatusItem();
    void makeStatusItemIfTheStatusAreaAppeared();
    void applyIcon();
    void showToolTip();
    void startTrafficDisplay();
    void stopTrafficDisplay();
    void showTrafficTitle();
    // The item's place on the screen, or the pointer's when the tray does not tell.
    QRect itemGeometry() const;
    QRect screenArea(QPoint point) const;
    // Sizes and places the popover by its item, for its content, within the screen.
    void fitPopover();
    static void log(const QString& line);

    Services m_services;
    Timings m_timings;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    QPointer<QWidget> m_popover;
    // The item the open popover hangs from.
    QRect m_popoverItem;
    std::unique_ptr<QTimer> m_trafficTimer;
    // Runs while the item is to be shown and the desktop has no status area for it.
    QTimer m_statusAreaCheck;
    std::optional<ConnectionState> m_state;
    QString m_symbol;
    std::optional<TextColor> m_tint;
    QString m_accessibilityText;
    QString m_title;
};
