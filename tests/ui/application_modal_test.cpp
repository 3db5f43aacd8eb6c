#include "support/event_waits.h"
#include "ui/common/application_modal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

// Where two alerts stand (an update alert that came while the confirmation to quit was open), the
// one shown last takes the input: it is the one that what reaches the application past the toolkit
// (a status item's click) brings to the front, whichever of the two it is; once it is answered, the
// one under it.
TEST(ApplicationModalAlert, TheOneShownLastIsTheOneToAnswerFirst)
{
    ApplicationModalAlert quitting(QMessageBox::Warning, QStringLiteral("确认退出"), QString());
    ApplicationModalAlert update(QMessageBox::NoIcon, QStringLiteral("Velmorand"), QString());
    EXPECT_EQ(quitting.windowModality(), Qt::ApplicationModal);
    for (const auto& [first, last] : {std::pair{&quitting, &update}, std::pair{&update, &quitting}}) {
        SCOPED_TRACE(last->windowTitle().toStdString() + " shown last");
        EXPECT_EQ(applicationModalWindow(), nullptr);
        first->showModal();
        deliverPostedEvents();
        EXPECT_EQ(applicationModalWindow(), first);
        last->showModal();
        deliverPostedEvents();
        EXPECT_EQ(applicationModalWindow(), last);
        EXPECT_EQ(QApplication::activeWindow(), last);
        last->hide();
        deliverPostedEvents();
        EXPECT_EQ(applicationModalWindow(), first);
        first->hide();
        deliverPostedEvents();
    }
    EXPECT_EQ(applicationModalWindow(), nullptr);
}

// A button press as the X window system reports it, in the window with id `window`: of the core
// protocol, or of the input extension as a generic event, the way the toolkit asks for the
// pointer's; or a key press, which is no click.
enum class XEvent { corePress, inputPress, keyPress };

std::array<unsigned char, 64> xEvent(XEvent kind, WId window)
{
    std::array<unsigned char, 64> bytes{};
    const auto id = std::uint32_t(window);
    switch (kind) {
    case XEvent::corePress:
        bytes[0] = 4;
        std::memcpy(bytes.data() + 12, &id, sizeof id);
        break;
    case XEvent::inputPress: {
        bytes[0] = 35;
        const std::uint16_t inputButtonPress = 4;
        std::memcpy(bytes.data() + 8, &inputButtonPress, sizeof inputButtonPress);
        std::memcpy(bytes.data() + 24, &id, sizeof id);
        break;
    }
    case XEvent::keyPress:
        bytes[0] = 2;
        std::memcpy(bytes.data() + 12, &id, sizeof id);
        break;
    }
    return bytes;
}

// What the window system reports reaches the native event filters as it does on X11.
void reportFromTheWindowSystem(XEvent kind, WId window)
{
    auto bytes = xEvent(kind, window);
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("xcb_generic_event_t"), bytes.data(),
                                                            &result);
    deliverPostedEvents();
}

// The toolkit drops the clicks on a window that an alert holds back before any widget sees them,
// the status item's too where the desktop's status area embeds it as a window of ours (an XEmbed
// tray): read from the window system, such a click brings the alert to the front, so that one
// hidden behind another program's window is found again. A click elsewhere, or a key, does not;
// nor does anything once the alert is answered.
TEST(ApplicationModalAlert, AClickOnAWindowItHoldsBackBringsItToTheFront)
{
    QWidget statusItem;
    statusItem.show();
    // Another program's window: no id the window system gave a window of ours.
    const WId notOurs = 0x3fffffff;
    ApplicationModalAlert alert(QMessageBox::Warning, QStringLiteral("确认退出"), QString());
    // A window the alert does not hold back, to take the keyboard from it.
    QWidget child(&alert, Qt::Window);
    alert.showModal();
    child.show();
    struct Case {
        const char* name;
        XEvent kind;
        WId window;
        bool bringsIt;
    };
    const Case cases[] = {
        {"a press of the core protocol", XEvent::corePress, statusItem.winId(), true},
        {"a press of the input extension", XEvent::inputPress, statusItem.winId(), true},
        {"a press on a window not ours", XEvent::inputPress, notOurs, false},
        {"a key", XEvent::keyPress, statusItem.winId(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        child.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&child] { return QApplication::activeWindow() == &child; }, 5000));
        reportFromTheWindowSystem(c.kind, c.window);
        EXPECT_EQ(QApplication::activeWindow() == &alert, c.bringsIt);
    }

    alert.hide();
    child.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&child] { return QApplication::activeWindow() == &child; }, 5000));
    reportFromTheWindowSystem(XEvent::corePress, statusItem.winId());
    EXPECT_FALSE(alert.isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &child);
}
