#pragma once

#include <QDialog>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// The one way to await what the user answered in a dialog. The answer is read in the handler of
// the dialog's `finished` signal, while the dialog still stands: a dialog that deletes itself once
// closed (WA_DeleteOnClose, as every alert and sheet here does) is gone by the time any later step
// runs, so an await that resumes after the signal (qCoro on `finished` resumes through the event
// loop) and only then asks the dialog finds nothing, and the user's click is lost.
//
//     auto task = answerOf(box, [box, download](int) { return box->clickedButton() == download; });
//     const auto answer = co_await std::move(task);
//
// (The task is made apart from the await: GCC 12 destroys the temporaries of an await, such as a
// lambda passed by value, twice.)
//
// `read` gets the dialog's result code; it may ask the dialog anything, and returns a value that
// outlives the dialog (a QString, not a view of the dialog's text nor a QStringBuilder of it).
// The awaiting coroutine goes on through the event loop, once the dialog's own handling of the
// click has ended. It yields nothing when the dialog is destroyed without having finished (the
// application ending).
namespace DialogAnswer {

// Awaits the end of `dialog`, running `take` with its result code in the `finished` handler.
class End {
public:
    End(QDialog* dialog, std::function<void(int result)> take);

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace DialogAnswer

template <typename Read>
auto answerOf(QDialog* dialog, Read read) -> QCoro::Task<std::optional<std::invoke_result_t<Read&, int>>>
{
    using Answer = std::invoke_result_t<Read&, int>;
    auto answer = std::make_shared<std::optional<Answer>>();
    // Named, not a temporary of the await: GCC 12 destroys such temporaries' captures twice.
    DialogAnswer::End end(dialog,
                          [answer, read = std::move(read)](int result) mutable { answer->emplace(read(result)); });
    co_await end;
    std::optional<Answer> result = std::move(*answer);
    co_return result;
}
