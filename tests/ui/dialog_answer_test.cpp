#include "ui/common/dialog_answer.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Runs the application's own event loop until `done` holds (at most 5 s): what the user does
// arrives from there, and a closed dialog's deletion is delivered there before anything posted
// after it.
bool runEventLoopUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    turn.start(5);
    loop.exec();
    return done();
}

struct Outcome {
    bool ended = false;
    std::optional<QString> answer;
};

QCoro::Task<> awaitAnswer(QDialog* dialog, std::shared_ptr<Outcome> outcome)
{
    auto task
        = answerOf(dialog, [dialog](int result) -> QString { return dialog->objectName() + QString::number(result); });
    outcome->answer = co_await std::move(task);
    outcome->ended = true;
}

// A dialog that deletes itself once closed, closed from inside the running event loop as a
// user's click is: the answer is what the dialog held when it finished, though it is gone by the
// time the awaiting coroutine goes on.
TEST(DialogAnswer, IsReadWhileTheDialogStands)
{
    for (const int result : {int(QDialog::Accepted), int(QDialog::Rejected), 7}) {
        auto* dialog = new QDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setObjectName(QStringLiteral("sheet"));
        QPointer<QDialog> alive(dialog);
        dialog->open();
        auto outcome = std::make_shared<Outcome>();
        awaitAnswer(dialog, outcome);
        QTimer::singleShot(0, dialog, [dialog, result] { dialog->done(result); });
        ASSERT_TRUE(runEventLoopUntil([&] { return outcome->ended; }));
        EXPECT_TRUE(alive.isNull()) << "the dialog deleted itself before the coroutine went on";
        ASSERT_TRUE(outcome->answer);
        EXPECT_EQ(*outcome->answer, QStringLiteral("sheet") + QString::number(result));
    }
}

// Destroyed without having finished (the application ending): nothing.
TEST(DialogAnswer, ADialogDestroyedUnansweredYieldsNothing)
{
    auto* dialog = new QDialog;
    auto outcome = std::make_shared<Outcome>();
    awaitAnswer(dialog, outcome);
    QTimer::singleShot(0, [dialog] { delete dialog; });
    ASSERT_TRUE(runEventLoopUntil([&] { return outcome->ended; }));
    EXPECT_FALSE(outcome->answer);
}

} // namespace
