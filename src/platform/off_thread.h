#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

// Runs blocking work (a look-up that may wait on a directory service, a walk through folders) on
// the application's thread pool, so that the thread that awaits it, the window's included, goes
// on meanwhile; the awaiting coroutine resumes on its own thread with the work's result. The work
// owns what it uses: it runs to its end even when nobody awaits it any more. Whoever goes on after
// the await on behalf of an object that may be gone does so through whileAlive.
template <typename Work>
auto offThread(Work work) -> QCoro::Task<std::invoke_result_t<Work&>>
{
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    // The future in a variable of its own: GCC mishandles it as a temporary of the co_await.
    auto result = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    co_return co_await result;
}
