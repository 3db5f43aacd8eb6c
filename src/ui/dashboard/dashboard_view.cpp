/*
 * Builds the dashboard as one scrolling column of cards and keeps each card in step with the
 * connection manager and the application state. Connection signals refresh only the cards that
 * show the changed value. Application-state announcements are gathered into one queued refresh of
 * the account and node cards. Public-address lookups are guarded by a fetching flag and a queued
 * flag, so one lookup runs at a time and requests made during it lead to exactly one more. A
 * connect with no nodes shows an alert, tracked by a guarded pointer, instead of connecting.
 */
#include "dashboard_view.h"

#include "app/app_state.h"
#include "app/connection_actions.h"
#include "app/ip_info_service.h"
#include "app/startup_rules.h"
#include "connection/vpn_connection.h"
#include "connection_card.h"
#include "connection_log_card.h"
#include "node_cards.h"
#include "platform/text_table.h"
#include "platform/while_alive.h"
#include "public_ip_card.h"
#include "subscription_card.h"
#include "traffic_cards.h"
#include "ui/common/plain_alert.h"
#include "ui/common/scroll_column.h"

#include <QMessageBox>
#include <QShowEvent>
#include <QVBoxLayout>

// m_lastState starts at the current state, so an early stateChanged that carries no real change
// does not start a lookup.
DashboardView::DashboardView(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_lastState(m_services.connection.state())
{
    setObjectName(QStringLiteral("dashboardView"));
    setWindowTitle(i18n::tr(QStringLiteral("仪表盘")));
    auto& vpn = m_services.connection;
    auto& appState = m_services.appState;

    // Cards are 20 px apart inside 16 px margins. A scroll bar that is always on keeps the column
    // width fixed when the content grows past the viewport.
    auto* scroll = new ScrollColumn(20, QMargins(16, 16, 16, 16), this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Cards above come, go and change size while a switch runs and as the screen refreshes: the
    // card the user points at stays put, so a second click reaches what the first one did.
    scroll->keepPlaceWhileRowsChange();
    // The scroll column fills the view edge to edge; its own margins give the cards their inset.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* content = scroll->content();
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto* column = scroll->column();

    // Every card is a child of the scroll content, so Qt deletes it with the view; the member
    // pointers own nothing.
    m_connectionCard = new ConnectionCard(vpn, appState, content);
    m_detailsCard = new ConnectionDetailsCard(vpn, content);
    m_trafficCard = new TrafficCard(vpn, content);
    m_publicIPCard = new PublicIPCard(content);
    m_subscriptionCard = new SubscriptionCard(appState, content);
    m_favoritesCard = new FavoritesCard(appState, content);
    m_recentCard = makeRecentNodesCard(appState, content);
    m_inviteCard = new InviteCard(appState, content);
    m_nodeCard = makeNodeListCard(appState, content);
    m_logCard = new ConnectionLogCard(vpn, content);
    // The order of this list is the order of the cards from top to bottom.
    for (QWidget* card : std::initializer_list<QWidget*>{m_connectionCard, m_detailsCard, m_trafficCard, m_publicIPCard,
                                                         m_subscriptionCard, m_favoritesCard, m_recentCard,
                                                         m_inviteCard, m_nodeCard, m_logCard})
        column->addWidget(card);
    // The trailing stretch keeps the cards packed at the top when they are shorter than the
    // viewport.
    column->addStretch();

    // qOverload picks the overload that chooses a node itself; the node cards below use the
    // overload that takes a Node.
    connect(m_connectionCard, &ConnectionCard::toggleRequested, this, qOverload<>(&DashboardView::toggleConnection));
    connect(m_publicIPCard, &PublicIPCard::refreshRequested, this, &DashboardView::refreshPublicIP);
    for (NodeRowsCard* card : std::initializer_list<NodeRowsCard*>{m_favoritesCard, m_recentCard, m_nodeCard})
        connect(card, &NodeRowsCard::nodeChosen, this, qOverload<const Node&>(&DashboardView::toggleConnection));

    // Each signal reaches only the cards that show its value, so a per-second duration or traffic
    // tick does not redraw the whole column.
    connect(&vpn, &VpnConnection::stateChanged, this, &DashboardView::onStateChanged);
    connect(&vpn, &VpnConnection::connectedNodeChanged, this, [this] {
        m_connectionCard->refresh();
        m_detailsCard->refresh();
    });
    connect(&vpn, &VpnConnection::isProxyRunningChanged, m_connectionCard, &ConnectionCard::refresh);
    connect(&vpn, &VpnConnection::connectionDurationChanged, m_detailsCard, &ConnectionDetailsCard::refreshDuration);
    // Both directions of the totals drive the same two slots; the histories below drive only the
    // graph.
    for (auto changed : {&VpnConnection::trafficDownChanged, &VpnConnection::trafficUpChanged}) {
        connect(&vpn, changed, m_detailsCard, &ConnectionDetailsCard::refreshTotals);
        connect(&vpn, changed, m_trafficCard, &TrafficCard::refreshTotals);
    }
    for (auto changed : {&VpnConnection::trafficHistoryDownChanged, &VpnConnection::trafficHistoryUpChanged})
        connect(&vpn, changed, m_trafficCard, &TrafficCard::refreshGraph);

    // The application state announces a change before it makes it: read it once it is made.
    connect(&appState, &AppState::objectWillChange, this, &DashboardView::scheduleAppStateRefresh);
    // Only while this screen lives: a new node list may bring the automatic choice.
    connect(&appState, &AppState::nodesChanged, this, [this] { m_services.startup.autoConnectFastestIfIdle(); });

    // The signals report only later changes, so every card is filled once here. The public-address
    // card starts with no result and no lookup running.
    refreshConnectionState();
    refreshAppStateCards();
    refreshPublicIPCard();
}

QMessageBox* DashboardView::connectAlert() const { return m_connectAlert; }

void DashboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from the dock or the tray is no new appearance of the screen.
    if (event->spontaneous())
        return;
    // Each show that the application makes, rather than the window system, runs the automatic
    // connect and a fresh address lookup.
    m_services.startup.autoConnectFastestIfIdle();
    refreshPublicIP();
}

void DashboardView::toggleConnection()
{
    auto& vpn = m_services.connection;
    // Only the connected state disconnects; any other state goes on to connect.
    if (vpn.state() == ConnectionState::connected) {
        m_services.connection.disconnect();
        return;
    }
    const auto& nodes = m_services.appState.nodes();
    // With no nodes, the error is stored and shown instead of connecting.
    if (nodes.isEmpty()) {
        m_connectError = i18n::tr(QStringLiteral("没有可用节点"));
        m_showConnectError = true;
        presentConnectError();
        return;
    }
    // Prefers the first node that reports itself online, else the first node. For example, [A
    // offline, B online, C online] connects to B, and [A offline, B offline] connects to A.
    const auto online = std::find_if(nodes.cbegin(), nodes.cend(), [](const Node& node) { return node.isOnline(); });
    connectAndForget(m_services.connection, online != nodes.cend() ? *online : nodes.first());
}

// Unlike the button, this never disconnects: choosing a node always connects to it.
void DashboardView::toggleConnection(const Node& node) { connectAndForget(m_services.connection, node); }

void DashboardView::presentConnectError()
{
    // One alert at a time: a previous one still open is closed before the new one replaces it. The
    // QPointer is null if that alert was already destroyed.
    if (m_connectAlert)
        m_connectAlert->close();
    // With no stored message, the alert falls back to a generic unknown-error text.
    auto* alert = makePlainAlert(QMessageBox::NoIcon, i18n::tr(QStringLiteral("连接失败")),
                                 m_connectError.value_or(i18n::tr(QStringLiteral("未知错误"))), this);
    alert->setObjectName(QStringLiteral("connectAlert"));
    alert->addButton(i18n::tr(QStringLiteral("确定")), QMessageBox::RejectRole);
    // Dismissing the alert clears m_showConnectError.
    connect(alert, &QDialog::finished, this, [this] { m_showConnectError = false; });
    m_connectAlert = alert;
    // open() shows the box window-modal and returns at once, so the caller is not blocked.
    alert->open();
}

void DashboardView::refreshPublicIP()
{
    // A request made during a lookup is remembered, not run. Several such requests collapse into a
    // single follow-up.
    if (m_isFetchingIP) {
        m_publicIPRefreshQueued = true;
        return;
    }
    // The flag is set before the card refreshes, so the card shows the fetching state before the
    // request leaves.
    m_isFetchingIP = true;
    refreshPublicIPCard();
    whileAlive(this, m_services.ipService.fetchPublicIP(),
               [this](const std::optional<PublicIPInfo>& info) { finishPublicIPLookup(info); });
}

void DashboardView::finishPublicIPLookup(const std::optional<PublicIPInfo>& info)
{
    // An empty result replaces any earlier address, so a failed lookup leaves the card on its
    // unknown page.
    m_publicIP = info;
    m_isFetchingIP = false;
    // Trace: lookup A runs, a request arrives and is queued, then A answers. The flag clears and
    // the follow-up sets fetching again. If A found an address, the card keeps showing it with
    // refresh disabled until the follow-up answers.
    if (m_publicIPRefreshQueued) {
        m_publicIPRefreshQueued = false;
        refreshPublicIP();
    }
    refreshPublicIPCard();
}

void DashboardView::onStateChanged()
{
    refreshConnectionState();
    const auto state = m_services.connection.state();
    // The cards refresh on every signal. Only a state different from the last one seen starts a
    // lookup, since the route, and with it the public address, may have changed.
    if (state == m_lastState)
        return;
    m_lastState = state;
    refreshPublicIP();
}

void DashboardView::refreshConnectionState()
{
    const bool connected = m_services.connection.state() == ConnectionState::connected;
    m_connectionCard->refresh();
    // The details card is shown only while connected, but it is refreshed either way.
    m_detailsCard->setVisible(connected);
    m_detailsCard->refresh();
    m_trafficCard->refreshTotals();
    m_trafficCard->refreshGraph();
    refreshPublicIPCard();
}

void DashboardView::refreshPublicIPCard()
{
    // The connected flag decides whether the card marks the address as the proxy's exit.
    m_publicIPCard->display(m_publicIP, m_isFetchingIP, m_services.connection.state() == ConnectionState::connected);
}

void DashboardView::scheduleAppStateRefresh()
{
    // Many announcements before the event loop turns cause one refresh, which runs after the
    // changes are stored.
    if (m_appStateRefreshPending)
        return;
    m_appStateRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the refresh, so a change announced during it schedules
            // another.
            m_appStateRefreshPending = false;
            refreshAppStateCards();
        },
        Qt::QueuedConnection);
}

void DashboardView::refreshAppStateCards()
{
    m_connectionCard->refresh();
    // The subscription card is shown only while signed in.
    m_subscriptionCard->setVisible(m_services.appState.isLoggedIn());
    m_subscriptionCard->refresh();
    m_favoritesCard->refresh();
    m_recentCard->refresh();
    m_inviteCard->refresh();
    m_nodeCard->refresh();
}
