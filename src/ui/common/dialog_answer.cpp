#include "dialog_answer.h"

#include <QCoreApplication>
#include <QMetaObject>

struct DialogAnswer::End::State {
    std::function<void(int)> take;
    bool ended = false;
    std::coroutine_handle<> waiter;
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;

    // Once: lets go of the dialog and wakes the waiter through the event loop, so that it goes on
    // after the dialog's own handling of the click (its close, its deletion posted) has ended.
    void end()
    {
        if (ended)
            return;
        ended = true;
        QObject::disconnect(finished);
        QObject::disconnect(destroyed);
        if (!waiter)
            return;
        const auto resume = std::exchange(waiter, {});
        if (auto* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [resume] { resume.resume(); }, Qt::QueuedConnection);
        else
            resume.resume();
    }
};

DialogAnswer::End::End(QDialog* dialog, std::function<void(int result)> take)
    : m_state(std::make_shared<State>())
{
    m_state->take = std::move(take);
    if (!dialog) {
        m_state->ended = true;
        return;
    }
    // Direct connections: the answer is read while the dialog emits, before it can be deleted.
    m_state->finished = QObject::connect(dialog, &QDialog::finished, [state = m_state](int result) {
        if (state->ended)
            return;
        state->take(result);
        state->end();
    });
    m_state->destroyed = QObject::connect(dialog, &QObject::destroyed, [state = m_state] { state->end(); });
}

bool DialogAnswer::End::await_ready() const noexcept { return m_state->ended; }

void DialogAnswer::End::await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
