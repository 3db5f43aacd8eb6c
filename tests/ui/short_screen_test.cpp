#include "ui_world.h"

#include "ui/shell/content_view.h"
#include "ui/shell/main_window.h"
#include "ui/shell/sidebar_view.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// Every part of `screen` the user reaches, whole inside the window and the window inside the
// screen's available room.
void expectInReach(const MainWindow& window, const QWidget& screen, const QStringList& parts)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().height();
    for (const auto& name : parts) {
        SCOPED_TRACE(name.toStdString());
        const auto* part = screen.findChild<QWidget*>(name);
        ASSERT_TRUE(part && part->isVisibleTo(&window));
        EXPECT_TRUE(window.rect().contains(QRect(part->mapTo(&window, QPoint(0, 0)), part->size())));
    }
}

} // namespace

// On a screen of 1024 × 600, shorter than the sign-in page's usual 600 and the menu bar, the window
// opens inside the screen in every face with everything in reach: the sign-in page makes do with
// the room there is, and the signed-in window reaches its account row.
TEST(ShortScreen, TheWindowFitsInsideTheScreenInEveryFace)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().height(), 600);
    UiWorld world;
    MainWindow window;
    window.setContent(new ContentView(world.contentServices()));
    window.show();
    // Nobody signed in: the sign-in page.
    world.appState->setIsLoading(false);
    UiWorld::waitUntil([&] { return window.content()->face() == ContentView::Face::signIn; });
    settle();
    expectInReach(window, *window.content(),
                  {QStringLiteral("emailField"), QStringLiteral("passwordField"), QStringLiteral("signInButton"),
                   QStringLiteral("registerLink"), QStringLiteral("forgotPasswordButton")});

    world.signIn();
    UiWorld::waitUntil([&] { return window.content()->face() == ContentView::Face::full; });
    settle();
    auto* sidebar = window.findChild<SidebarView*>();
    ASSERT_TRUE(sidebar);
    expectInReach(window, *sidebar, {QStringLiteral("accountRow")});
}
