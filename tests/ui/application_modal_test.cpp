#include "support/event_waits.h"
#include "ui/common/application_modal.h"

#include <QApplication>

#include <gtest/gtest.h>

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
