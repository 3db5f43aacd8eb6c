/*
 * Checks that the node card row a user clicks stays fixed in the window, under the pointer, while
 * the connection switches to that node and the screen refreshes. The fixture signs in with three
 * nodes and makes the first one recent. switchAndRefreshes lists, as named Steps, what the engine
 * and app state do after such a click, in the order the screen sees it. The test runs the steps
 * one at a time, delivering posted events after each. After every step it compares the row's
 * place, found through rowInWindow, with the place measured before the click.
 */
#include "dashboard_fixture.h"

#include "support/event_waits.h"
#include "ui/common/row_button.h"
#include "ui/dashboard/node_cards.h"

#include <QCursor>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>

class DashboardPlace : public DashboardFixture {
protected:
    void SetUp() override
    {
        signIn(nodes);
        appState.setProfile(sampleProfile());
        appState.addRecent(nodes[0].id);
    }

    // Where the node card's row `index` stands in the window.
    QRect rowInWindow(int index) const
    {
        // QList::value gives a null pointer for an index out of range. In that case an empty QRect
        // comes back, which contains no point and fails the checks.
        auto* row = view->nodeCard()->rows().value(index);
        return row ? QRect(row->mapTo(view->window(), QPoint(0, 0)), row->size()) : QRect();
    }

    // The engine's switch to `target` as the screen sees it, and the refreshes after it.
    QList<Step> switchAndRefreshes(const Node& target)
    {
        // Each step changes one thing the dashboard watches, so a jump in the row's position is
        // pinned to the step that caused it.
        return {
            {"disconnecting", [this] { vpn.setState(ConnectionState::disconnecting); }},
            {"proxy stopped", [this] { vpn.setProxyRunning(false); }},
            {"disconnected",
             [this] {
                 vpn.setState(ConnectionState::disconnected);
                 vpn.setConnectedNode(std::nullopt);
                 vpn.setConnectionDuration(0);
             }},
            {"connecting",
             [this, target] {
                 vpn.setState(ConnectionState::connecting);
                 vpn.setConnectedNode(target);
             }},
            {"proxy started", [this] { vpn.setProxyRunning(true); }},
            {"connected", [this] { vpn.setState(ConnectionState::connected); }},
            {"recent nodes", [this, target] { appState.addRecent(target.id); }},
            {"log grows",
             [this, target] {
                 vpn.addLog(ConnectionLogEntry::LogType::connected, QStringLiteral("已连接到 ") + target.name,
                            target.name);
             }},
            {"address found",
             [this] {
                 // This releases the lookup held by the test and waits for it to finish, so the
                 // public address card changes within this step.
                 ipEndpoint.release();
                 waitUntil([this] { return !view->isFetchingIP(); });
             }},
            {"node list reloaded",
             [this] {
                 // Every delay is raised by 7 ms (35 becomes 42), so the reloaded list differs
                 // from the one shown and the card must refresh its rows. This assumes every node
                 // has a delay, which all three here do.
                 auto measured = nodes;
                 for (auto& each : measured)
                     each.delay = *each.delay + 7;
                 appState.setNodes(measured);
             }},
            {"profile reloaded", [this] { appState.setProfile(sampleProfile()); }},
        };
    }

    // The delays of 35, 60 and 90 ms give the rows latency text.
    const QList<Node> nodes{node(1, QStringLiteral("香港 01"), QStringLiteral("online"), 35),
                            node(2, QStringLiteral("东京 02"), QStringLiteral("online"), 60),
                            node(3, QStringLiteral("新加坡 03"), QStringLiteral("online"), 90)};
};

// Scrolled to the bottom, the user clicks a node in the node card. While the switch runs and the
// screen refreshes, the cards above shrink to their disconnected faces and grow again, and the
// recent card gains the node; the row stays under the pointer, so a second click reaches the same
// node.
TEST_F(DashboardPlace, TheClickedNodeRowStaysUnderThePointerThroughASwitchAndTheRefreshesAfterIt)
{
    struct Case {
        int height;
        int clicked;
    };
    // In the 520 px window row 1 is clicked, and in the 760 px window row 2. Each row must be on
    // screen after scrolling to the bottom.
    for (const auto& [height, clicked] : {Case{520, 1}, Case{760, 2}}) {
        SCOPED_TRACE(height);
        connectTo(nodes[0]);
        // The duration is not zero, so the "disconnected" step, which resets it to 0, is a real
        // change.
        vpn.setConnectionDuration(42);
        auto& dashboard = showView();
        dashboard.resize(460, height);
        waitUntil([&] { return !dashboard.isFetchingIP(); });
        auto* scrollBar = dashboard.findChild<QScrollArea*>()->verticalScrollBar();
        // At the bottom of the scroll range, the cards above shrinking and growing would move the
        // row unless the view keeps it in place.
        scrollBar->setValue(scrollBar->maximum());
        deliverPostedEvents();

        const QRect before = rowInWindow(clicked);
        ASSERT_TRUE(dashboard.rect().contains(before)) << "the row shows on the screen";
        const QPoint pointer = before.center();
        QCursor::setPos(dashboard.mapToGlobal(pointer));
        // The address lookup is held, so it ends only at the "address found" step and not during
        // an earlier one.
        ipEndpoint.holding = true;
        dashboard.nodeCard()->rows()[clicked]->click();
        ASSERT_FALSE(vpn.connects.isEmpty());
        // The click only asks the engine to connect. The node asked for must be the clicked row's
        // node.
        const Node target = vpn.connects.last();
        ASSERT_EQ(target.id, nodes[clicked].id);

        for (const auto& step : switchAndRefreshes(target)) {
            SCOPED_TRACE(step.name);
            step.run();
            deliverPostedEvents();
            // Both the top edge and the pointer are checked after every step, so a shift of even
            // one pixel is caught.
            EXPECT_EQ(rowInWindow(clicked).top(), before.top());
            EXPECT_TRUE(rowInWindow(clicked).contains(pointer));
        }
        EXPECT_EQ(dashboard.nodeCard()->shownNodes().value(clicked).id, target.id);
        EXPECT_EQ(appState.recentNodes().first().id, target.id);
        // The view is destroyed, so the next height starts from a new dashboard.
        view.reset();
    }
}
