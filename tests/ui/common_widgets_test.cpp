/*
 * Tests the shared widget kit against a live QApplication: theme name lookups and switching,
 * tinted icons, buttons and the spinner, the two scroll columns, and galleries saved as
 * screenshots. Each test builds its widgets on the stack or under a parent and shows them where
 * window state matters. It then lets the event loop run through deliverPostedEvents,
 * waitPastTimers or QTest::qWaitFor before it checks geometry, focus or activity. Tests that
 * change the appearance do it inside a ScopedTheme held for the test's scope. Screenshot tests
 * check only that saveScreenshot returned a non-empty result.
 */
#include "support/event_waits.h"
#include "support/scoped_theme.h"
#include "support/screenshot.h"
#include "ui/common/button.h"
#include "ui/common/card_frame.h"
#include "ui/common/check_box.h"
#include "ui/common/icon_button.h"
#include "ui/common/icons.h"
#include "ui/common/linear_progress.h"
#include "ui/common/scroll_column.h"
#include "ui/common/spinner.h"
#include "ui/common/status_dot.h"
#include "ui/common/text_field.h"
#include "ui/common/text_label.h"
#include "ui/common/theme.h"
#include "ui/common/yielding_scroll_column.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// darkFor accepts only the exact lower-case names: "light" gives false and "dark" gives true,
// while "system", a capitalised "Dark" and an empty string all give nullopt, meaning no fixed
// choice.
TEST(Theme, AppearanceAndAccentNames)
{
    struct Case {
        QString appearance;
        std::optional<bool> dark;
    };
    for (const auto& c : {Case{QStringLiteral("light"), false}, Case{QStringLiteral("dark"), true},
                          Case{QStringLiteral("system"), std::nullopt}, Case{QStringLiteral("Dark"), std::nullopt},
                          Case{QString(), std::nullopt}})
        EXPECT_EQ(Theme::darkFor(c.appearance), c.dark) << c.appearance.toStdString();

    // An unknown name ("pink") or a wrongly capitalised one ("Green") gives the same colour as
    // "blue". Each of the four other names must give a colour that differs from it.
    const auto blue = Theme::accentFor(QStringLiteral("blue"), false);
    EXPECT_EQ(Theme::accentFor(QStringLiteral("pink"), false), blue);
    EXPECT_EQ(Theme::accentFor(QStringLiteral("Green"), false), blue);
    for (const auto* name : {"green", "purple", "orange", "red"})
        EXPECT_NE(Theme::accentFor(QLatin1String(name), false), blue) << name;
}

// Checks that setAppearance and setAccent reach QApplication's palette, not just the Theme's own
// palette.
TEST(Theme, SwitchingAppearanceRepaintsThePalette)
{
    ScopedTheme look;
    auto& theme = look.theme();
    theme.setAppearance(QStringLiteral("dark"));
    EXPECT_TRUE(theme.isDark());
    // A lightness below 100 (of 255) marks a dark window background; the later check above 200
    // marks a light one.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 100);
    theme.setAccent(QStringLiteral("orange"));
    // In dark mode the accent must be the dark variant, accentFor(name, true), and the
    // application's Highlight role must carry that same colour.
    EXPECT_EQ(theme.palette().accent, Theme::accentFor(QStringLiteral("orange"), true));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), theme.palette().accent);
    theme.setAppearance(QStringLiteral("light"));
    theme.setAccent(QStringLiteral("blue"));
    EXPECT_FALSE(theme.isDark());
    EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 200);
}

TEST(Icons, BundledSymbolsAreTintedInTheirColour)
{
    // An unknown symbol gives a null pixmap rather than a placeholder, so callers can test isNull.
    ASSERT_TRUE(Icons::exists(QStringLiteral("shield.fill")));
    EXPECT_FALSE(Icons::exists(QStringLiteral("no.such.symbol")));
    EXPECT_TRUE(Icons::pixmap(QStringLiteral("no.such.symbol"), Qt::red, 16).isNull());

    // With the last argument at 1.0 the image must come out at exactly 32 by 32 pixels, as the
    // next assertion requires.
    const auto image = Icons::pixmap(QStringLiteral("shield.fill"), QColor(0, 200, 0), 32, 1.0).toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    // The middle of the filled shield is fully covered, in the tint.
    const QColor centre = image.pixelColor(16, 14);
    // Full alpha together with the exact rgb means the tint replaces the symbol's colour rather
    // than blending with it.
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_EQ(centre.rgb(), QColor(0, 200, 0).rgb());
    // A corner outside the shield stays clear.
    EXPECT_EQ(image.pixelColor(0, 31).alpha(), 0);
    EXPECT_FALSE(Icons::appIcon(64).isNull());
}

TEST(Icons, WindowIconOffersEverySizeDrawnWhenAsked)
{
    const auto icon = Icons::appWindowIcon();
    const auto sizes = icon.availableSizes();
    ASSERT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}, {256, 256}}));
    for (const auto& size : sizes) {
        const auto image = icon.pixmap(size, 1.0).toImage();
        ASSERT_EQ(image.size(), size);
        // The drawing fills the middle; the same size asked for twice is the same picture.
        EXPECT_EQ(image.pixelColor(size.width() / 2, size.height() / 2).alpha(), 255) << size.width();
        EXPECT_EQ(image, icon.pixmap(size, 1.0).toImage());
    }
}

// Turning a button busy widens its size hint to fit the spinner but leaves the button enabled;
// disabling it is the caller's job. autoDefault stays off, and setLabelWidth(200) makes the hint
// at least 200 wide.
TEST(Button, BusyButtonWidensForItsSpinnerAndDisablesNothingByItself)
{
    Button button(QStringLiteral("登录"), Button::Style::Prominent);
    const int idle = button.sizeHint().width();
    button.setBusy(true);
    EXPECT_GT(button.sizeHint().width(), idle);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(button.autoDefault());
    button.setLabelWidth(200);
    EXPECT_GE(button.sizeHint().width(), 200);
}

// A running spinner advances only while its host is on screen. It must stay at step 0 before the
// window is shown, advance once shown, and freeze both when hidden and when setRunning(false) is
// called with the window visible.
TEST(Spinner, TurnsOnlyWhileWantedAndOnScreen)
{
    // Frames come every 80 ms.
    constexpr auto frameInterval = std::chrono::milliseconds(80);
    QWidget window;
    auto* button = new Button(QStringLiteral("登录"), Button::Style::Prominent, &window);
    SpinnerAnimation animation(button);
    animation.setRunning(true);
    // Waiting past one frame interval gives a frame timer the chance to fire, so an unchanged step
    // afterwards means no frame advanced.
    waitPastTimers(frameInterval);
    EXPECT_EQ(animation.step(), 0) << "turned before it was on screen";

    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return animation.step() != 0; }, 2000));

    // Hiding the window hides the host with it.
    window.hide();
    // The step is recorded after hiding; if it is still equal after another frame interval, hiding
    // the parent window stopped the animation.
    int still = animation.step();
    waitPastTimers(frameInterval);
    EXPECT_EQ(animation.step(), still) << "turned while hidden";

    animation.setRunning(false);
    window.show();
    still = animation.step();
    waitPastTimers(frameInterval);
    EXPECT_EQ(animation.step(), still) << "turned while not wanted";
}

namespace {
// Builds one page that samples each widget state for the screenshots. It holds titles, a card with
// a status dot, traffic text and a progress bar, and text fields with a placeholder, focused and
// disabled. It also holds a check box, a short scrolling column, each button style plus busy,
// tinted and disabled buttons, and two rows of icon buttons. The page has no parent, so the caller
// owns and deletes it.
QWidget* gallery()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(Spacing::xl, Spacing::xl, Spacing::xl, Spacing::xl);
    column->setSpacing(Spacing::l);
    column->addWidget(makeLabel(QStringLiteral("Velmorand 仪表盘 ダッシュボード"), TextStyle::LargeTitle, QFont::Bold));
    column->addWidget(
        makeLabel(QStringLiteral("次要文字 Secondary 二次テキスト"), TextStyle::Body, TextColor::Secondary));

    auto* card = new CardFrame;
    auto* inCard = new QVBoxLayout(card);
    auto* status = new QHBoxLayout;
    auto* dot = new StatusDot(10);
    dot->setColor(TextColor::Green);
    status->addWidget(dot);
    status->addWidget(makeLabel(QStringLiteral("已连接"), TextStyle::Headline));
    status->addStretch();
    inCard->addLayout(status);
    inCard->addWidget(makeLabel(QStringLiteral("↓ 12.5 MB  ↑ 1.2 MB"), TextStyle::Body));
    auto* progress = new LinearProgress;
    progress->setValue(0.35);
    inCard->addWidget(progress);
    column->addWidget(card);

    auto* field = makeTextField();
    field->setPlaceholderText(QStringLiteral("name@example.com"));
    column->addWidget(field);
    auto* focused = makeTextField();
    focused->setText(QStringLiteral("已聚焦 focused"));
    // The object name lets GalleryScreenshots find this field after showing the page and give it
    // focus, so the focused look appears in the picture.
    focused->setObjectName(QStringLiteral("focusedField"));
    column->addWidget(focused);
    auto* disabledField = makeTextField();
    disabledField->setText(QStringLiteral("不可用 disabled"));
    disabledField->setEnabled(false);
    column->addWidget(disabledField);
    column->addWidget(makeCheckBox(QStringLiteral("记住账号")));
    // A column taller than its area, so that the scroll indicator shows.
    auto* scrolled = new ScrollColumn(Spacing::xs, QMargins());
    for (int row = 1; row <= 8; ++row)
        scrolled->column()->addWidget(
            makeLabel(QStringLiteral("第 %1 行 row").arg(row), TextStyle::Body, TextColor::Secondary));
    scrolled->setFixedHeight(70);
    column->addWidget(scrolled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new Button(QStringLiteral("取消"), Button::Style::Plain));
    buttons->addWidget(new Button(QStringLiteral("设置"), Button::Style::Bordered));
    auto* busy = new Button(QStringLiteral("登录"), Button::Style::Prominent);
    busy->setBusy(true);
    buttons->addWidget(busy);
    auto* red = new Button(QStringLiteral("断开"), Button::Style::Prominent);
    red->setSymbol(QStringLiteral("power"));
    red->setTint(TextColor::Red);
    buttons->addWidget(red);
    auto* disabled = new Button(QStringLiteral("连接"), Button::Style::Prominent);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addWidget(new Button(QStringLiteral("忘记密码?"), Button::Style::Link));
    column->addLayout(buttons);

    auto* icons = new QHBoxLayout;
    for (const auto* name : {"shield", "shield.lefthalf.fill", "shield.fill", "bolt.shield.fill", "gauge.medium",
                             "list.bullet", "gearshape", "server.rack", "person.crop.circle", "chevron.right",
                             "macwindow.on.rectangle", "sun.max.fill", "moon.fill", "circle.lefthalf.filled"}) {
        auto* b = new IconButton(QLatin1String(name), 18);
        icons->addWidget(b);
    }
    icons->addStretch();
    column->addLayout(icons);
    auto* icons2 = new QHBoxLayout;
    for (const auto* name : {"megaphone", "eye", "eye.slash", "touchid", "key.horizontal.fill", "checkmark.circle.fill",
                             "exclamationmark.triangle.fill", "power", "arrow.down", "arrow.up",
                             "arrow.up.left.and.arrow.down.right", "xmark"}) {
        auto* b = new IconButton(QLatin1String(name), 18);
        // Only the "megaphone" button shows its badge, so each screenshot has exactly one badge to
        // inspect.
        b->setBadgeVisible(QLatin1String(name) == QLatin1String("megaphone"));
        icons2->addWidget(b);
    }
    icons2->addWidget(new Spinner(20));
    icons2->addStretch();
    column->addLayout(icons2);
    page->resize(720, 640);
    return page;
}
} // namespace

// For each appearance the page is shown as the active window with one field focused, then saved.
// The unique_ptr is declared after the ScopedTheme, so the page is deleted before that iteration's
// theme is undone.
TEST(Theme, GalleryScreenshots)
{
    for (const auto* appearance : {"light", "dark"}) {
        ScopedTheme look{QLatin1String(appearance)};
        std::unique_ptr<QWidget> page(gallery());
        page->show();
        // Making the page active directly means the setFocus on the next line gives the field real
        // focus without waiting for the window manager.
        QApplication::setActiveWindow(page.get());
        page->findChild<QLineEdit*>(QStringLiteral("focusedField"))->setFocus();
        EXPECT_FALSE(saveScreenshot(*page, QStringLiteral("common-gallery-") + QLatin1String(appearance)).isEmpty());
    }
}

namespace {
// The tooltip window on screen, if one is shown.
QWidget* shownToolTip()
{
    // Scans the top-level widgets for the object name Qt gives its tooltip label. A hidden one can
    // still be around, so only a visible one counts.
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            return widget;
    }
    return nullptr;
}
} // namespace

TEST(Theme, ToolTipScreenshots)
{
    for (const auto* appearance : {"light", "dark"}) {
        ScopedTheme look{QLatin1String(appearance)};
        QWidget anchor;
        anchor.resize(200, 100);
        anchor.show();
        // A window turning active hides the tooltip: the anchor's activation is over first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&anchor));
        QToolTip::showText(anchor.mapToGlobal(QPoint(20, 20)), QStringLiteral("连接时会自动测速并选择最快的节点"),
                           &anchor);
        // The tooltip may appear only after events are processed, so the test waits for it instead
        // of checking at once.
        ASSERT_TRUE(QTest::qWaitFor([] { return shownToolTip() != nullptr; }));
        EXPECT_FALSE(
            saveScreenshot(*shownToolTip(), QStringLiteral("common-tooltip-") + QLatin1String(appearance)).isEmpty());
        // Hiding the tooltip before the next appearance ensures that the next pass waits for, and
        // captures, a tooltip drawn in that theme.
        QToolTip::hideText();
    }
}

// A button that turns busy (disabled) right after its click must not hand the focus on: in a
// scrolling screen that would scroll the next focusable control into view, away from the button.
TEST(Button, AClickLeavesTheFocusWhereItWasSoDisablingItScrollsNothing)
{
    // Connect sits at the top, and a second button sits 1200 px below it. If the click had moved
    // focus onto Connect, disabling it would push focus on to that far button, and the scroll area
    // would scroll to it.
    QScrollArea area;
    area.resize(300, 200);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    auto* connectButton = new Button(QStringLiteral("Connect"), Button::Style::Prominent);
    layout->addWidget(connectButton);
    layout->addSpacing(1200);
    layout->addWidget(new Button(QStringLiteral("Further down"), Button::Style::Bordered));
    area.setWidget(column);
    area.setWidgetResizable(true);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // Focus starts on the area itself, so any later focus move can only come from the click.
    area.setFocus();

    QTest::mouseClick(connectButton, Qt::LeftButton);
    connectButton->setEnabled(false);
    // Processing events lets any focus change and the scrolling it would cause happen before the
    // scroll position is read.
    QApplication::processEvents();
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);
}

// Above a part of a fixed height, the column takes the height of all its rows where the window has
// it, and no more; in a shorter window it gives up room and scrolls; wrapped text asks for the height
// it takes at the column's width; a row that changes or goes reaches the window's layout.
TEST(YieldingScrollColumn, TakesItsWholeColumnWhereThereIsRoomAndScrollsWhereNot)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // With zero margins and spacing, the column's height is exactly the sum of its rows, and the
    // window's height splits only between the column and the 100 px part below.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* column = new YieldingScrollColumn;
    const auto fixedRow = [](int height) {
        auto* row = new QWidget;
        row->setFixedHeight(height);
        return row;
    };
    auto* first = fixedRow(40);
    column->column()->addWidget(first);
    auto* wrapped
        = new QLabel(QStringLiteral("一段会折行的说明文字 a note that wraps onto more lines where it is narrow "
                                    "and onto fewer where it is wide, as a notice does"));
    wrapped->setWordWrap(true);
    column->column()->addWidget(wrapped);
    auto* last = fixedRow(60);
    column->column()->addWidget(last);
    layout->addWidget(column);
    auto* below = fixedRow(100);
    layout->addWidget(below);
    layout->addStretch();
    window.resize(300, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The full height is 40 + the wrapped label's height at the column's current width + 60; if
    // the label needs 34 px at that width, that is 134.
    const auto wholeColumn = [&] { return 40 + wrapped->heightForWidth(column->width()) + 60; };
    EXPECT_EQ(column->height(), wholeColumn());
    // The column can shrink down to 40, the first row's height, and with room to spare it has
    // nothing to scroll.
    EXPECT_EQ(column->minimumSizeHint().height(), 40);
    EXPECT_EQ(column->verticalScrollBar()->maximum(), 0);

    // A narrower window makes the label wrap onto more lines, so the column must grow to the new
    // full height; the next check confirms the label is taller at 200 than at 300.
    window.resize(200, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return column->height() == wholeColumn(); }));
    EXPECT_GT(wrapped->heightForWidth(200), wrapped->heightForWidth(300));

    // A window 200 high, less the fixed 100 below, leaves 100 for the column, which is less than
    // its full height, so it scrolls.
    window.resize(300, 200);
    EXPECT_TRUE(QTest::qWaitFor([&] { return column->height() == 100; }));
    EXPECT_GT(column->verticalScrollBar()->maximum(), 0);

    window.resize(300, 600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return column->height() == wholeColumn(); }));
    const int before = column->height();
    // Shorter text needs less height, and the column must shrink to the new total rather than keep
    // its old height.
    wrapped->setText(QStringLiteral("短 short"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return column->height() == wholeColumn(); })) << column->height();
    EXPECT_LT(column->height(), before);
    // A hidden row leaves the layout, so its 60 drops out of the total the column asks for.
    last->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return column->height() == 40 + wrapped->heightForWidth(column->width()); }))
        << column->height();
}

// Held, the column keeps the height it has while its rows grow, come, shrink or go: what stands
// below it stays where it is, and rows taller than that room scroll. Released, it takes its whole
// column again.
TEST(YieldingScrollColumn, HeldItKeepsItsHeightWhateverItsRowsAsk)
{
    // Unheld, the column first takes its full 40 + 60 = 100. The part below has stretch 1 and a
    // minimum of 100, so it takes the rest of the 600.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* column = new YieldingScrollColumn;
    auto* first = new QWidget;
    first->setFixedHeight(40);
    column->column()->addWidget(first);
    auto* growing = new QWidget;
    growing->setFixedHeight(60);
    column->column()->addWidget(growing);
    layout->addWidget(column);
    auto* below = new QWidget;
    below->setMinimumHeight(100);
    layout->addWidget(below, 1);
    window.resize(300, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(column->height(), 100);

    // While held, the column stays at 100 in every case. A row of 200 gives 240, which scrolls; a
    // row of 20 gives 60, which does not. A row of 0 is hidden, leaving 40, which does not scroll.
    column->holdHeight(true);
    const int belowTop = below->y();
    for (const int height : {200, 20, 0}) {
        SCOPED_TRACE(height);
        growing->setFixedHeight(height);
        // A height of 0 also hides the row, so it leaves the layout instead of counting as an
        // empty row.
        growing->setVisible(height > 0);
        // Posted layout requests run before the checks, so a column that resized itself would show
        // up here.
        deliverPostedEvents();
        EXPECT_EQ(column->height(), 100);
        EXPECT_EQ(below->y(), belowTop);
        EXPECT_EQ(column->verticalScrollBar()->maximum() > 0, 40 + height > 100);
    }
    growing->setFixedHeight(200);
    growing->show();
    // Released with the row at 200, the column needs 40 + 200 = 240. That fits in the 500 left
    // above the part below, so it takes all of it and nothing scrolls.
    column->holdHeight(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return column->height() == 240; })) << column->height();
    EXPECT_EQ(column->verticalScrollBar()->maximum(), 0);
}
