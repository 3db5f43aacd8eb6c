// Every sheet of the application opened over the main window, as its presenter opens it: on a
// screen shorter than the tallest sheets (1024 × 600) and on one with room (1366 × 768 beside it).
#include "ui_world.h"

#include "support/event_waits.h"
#include "support/qt_printers.h"
#include "ui/account/app_picker_dialog.h"
#include "ui/account/forgot_password_view.h"
#include "ui/account/login_view.h"
#include "ui/commerce/commerce_services.h"
#include "ui/commerce/config_preview_view.h"
#include "ui/commerce/converter_view.h"
#include "ui/commerce/payment_sheet.h"
#include "ui/commerce/purchase_view.h"
#include "ui/commerce/subscription_view.h"
#include "ui/common/window_placement.h"
#include "ui/community/announcements_view.h"
#include "ui/community/invite_view.h"
#include "ui/community/support_view.h"
#include "ui/community/traffic_log_view.h"
#include "ui/community/withdraw_view.h"
#include "ui/shell/content_view.h"
#include "ui/shell/main_window.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>

#include <functional>

namespace {

struct SheetCase {
    const char* name;
    std::function<QDialog*(UiWorld& world, QWidget* window)> make;
    // The size the sheet asks for; none where its content sizes it.
    QSize asked;
};

CommerceServices commerceServices(UiWorld& world)
{
    return {.api = *world.api,
            .theme = world.look.theme(),
            .notifier = world.hub,
            .serviceAddress = world.service.baseUrl(world.port)};
}

const SheetCase everySheet[] = {
    {"流量明细", [](UiWorld& w, QWidget* p) { return new TrafficLogView({.api = *w.api}, p); }, {500, 600}},
    {"购买套餐", [](UiWorld& w, QWidget* p) { return new PurchaseView(commerceServices(w), p); }, {520, 600}},
    {"邀请返利", [](UiWorld& w, QWidget* p) { return new InviteView({.api = *w.api}, p); }, {500, 560}},
    {"在线客服", [](UiWorld& w, QWidget* p) { return new SupportView({.api = *w.api}, p); }, {460, 540}},
    {"提现", [](UiWorld& w, QWidget* p) { return new WithdrawView({.api = *w.api}, p); }, {500, 520}},
    {"转换器", [](UiWorld& w, QWidget* p) { return new ConverterView(commerceServices(w), p); }, {520, 520}},
    {"支付订单", [](UiWorld& w, QWidget* p) { return new PaymentSheet(w.look.theme(), p); }, {460, 520}},
    {"配置预览",
     [](UiWorld&, QWidget* p) {
         return new ConfigPreviewView(QStringLiteral("port: 7890\nproxies:\n  - name: Tokyo\n"),
                                      QStringLiteral("clash"), p);
     },
     {620, 520}},
    {"订阅链接", [](UiWorld& w, QWidget* p) { return new SubscriptionView(commerceServices(w), p); }, {540, 480}},
    {"登录", [](UiWorld& w, QWidget* p) { return new LoginView(w.loginServices(), p); }, {340, 390}},
    {"忘记密码", [](UiWorld& w, QWidget* p) { return new ForgotPasswordView(w.resetServices(), p); }, {360, 360}},
    {"公告", [](UiWorld& w, QWidget* p) { return new AnnouncementsView(w.appState->announcements(), p); }, {}},
    {"选择应用",
     [](UiWorld&, QWidget* p) {
         return new AppPickerDialog(
             {DesktopApp{.name = QStringLiteral("Editor"), .executable = QStringLiteral("/usr/bin/editor")}}, p);
     },
     {}},
};

// `window` with the desktop's frame around it.
QRect frameOf(const QWidget& window) { return window.geometry().marginsAdded(WindowPlacement::decoration(window)); }

class SheetPlacementTest : public ::testing::Test {
protected:
    SheetPlacementTest()
    {
        window.setContent(new ContentView(world.contentServices()));
        window.show();
        world.signIn();
        UiWorld::waitUntil([this] { return window.content()->face() == ContentView::Face::full; });
        settle();
    }

    // Opens each sheet over the window as its presenter does, lets it load, and checks it with
    // `expect` before it closes.
    void openEach(const std::function<void(const SheetCase&, QDialog&)>& expect)
    {
        for (const auto& c : everySheet) {
            SCOPED_TRACE(c.name);
            QPointer<QDialog> sheet = c.make(world, &window);
            sheet->open();
            world.waitUntilAnswersHandled();
            settle();
            expect(c, *sheet);
            sheet->close();
            UiWorld::waitUntil([&sheet] { return sheet.isNull(); });
        }
    }

    UiWorld world;
    MainWindow window;
};

// Whether `sheet` stands centred over `window`, as far as the screen's room lets it.
void expectCentredOver(const QWidget& sheet, const QWidget& window)
{
    EXPECT_LE(std::abs(frameOf(sheet).center().x() - frameOf(window).center().x()), 1)
        << frameOf(sheet).center().x() << " over " << frameOf(window).center().x();
}

// Nothing of the sheet's content is squeezed below the least size it is laid out in: what does
// not fit scrolls.
void expectContentLaidOutWhole(const QDialog& sheet)
{
    EXPECT_LE(sheet.layout()->totalMinimumSize().height(), sheet.height());
    EXPECT_LE(sheet.layout()->totalMinimumSize().width(), sheet.width());
}

} // namespace

// On a screen of 600 px, every sheet opens inside the screen's available room with its whole
// frame: one taller than the room is as tall as the room, its content laid out whole and scrolling;
// one that fits keeps the size it asks for and stands centred over the window. So also over a window
// without a frame (full screen, or maximized where the window manager takes the borders away).
TEST_F(SheetPlacementTest, EverySheetOpensInsideAShortScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(available.height(), 600);
    for (const bool framed : {true, false}) {
        SCOPED_TRACE(framed ? "over a framed window" : "over a window without a frame");
        if (!framed) {
            window.showFullScreen();
            UiWorld::waitUntil([this] { return window.isFullScreen(); });
            settle();
            ASSERT_TRUE(WindowPlacement::decoration(window).isNull());
        }
        openEach([&](const SheetCase& c, QDialog& sheet) {
            EXPECT_TRUE(available.contains(frameOf(sheet))) << frameOf(sheet).top() << ".." << frameOf(sheet).bottom();
            const int room = available.height() - WindowPlacement::decoration(sheet).top()
                - WindowPlacement::decoration(sheet).bottom();
            if (c.asked.isValid()) {
                EXPECT_EQ(sheet.width(), c.asked.width());
                EXPECT_EQ(sheet.height(), std::min(c.asked.height(), room));
            }
            expectCentredOver(sheet, window);
            expectContentLaidOutWhole(sheet);
        });
    }
}

// On a screen with room, over a window on it, every sheet opens at the size it asks for, centred
// over the window and on that screen.
TEST_F(SheetPlacementTest, OnAScreenWithRoomEverySheetKeepsItsSize)
{
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    const QRect roomy = screens.at(1)->availableGeometry();
    ASSERT_GE(roomy.height(), 768);
    window.setGeometry(QRect(roomy.topLeft() + QPoint(150, 40), QSize(980, 680)));
    settle();
    ASSERT_TRUE(roomy.contains(frameOf(window)));
    openEach([&](const SheetCase& c, QDialog& sheet) {
        EXPECT_TRUE(roomy.contains(frameOf(sheet)));
        if (c.asked.isValid()) {
            EXPECT_EQ(sheet.width(), c.asked.width());
            EXPECT_EQ(sheet.height(), c.asked.height());
        }
        expectCentredOver(sheet, window);
        expectContentLaidOutWhole(sheet);
    });
}
