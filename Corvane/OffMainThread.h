#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

namespace OffMainThreadDetail {

// Qt's futures carry only their own exception type across threads, so any
// exception travels as a value and is thrown again on the caller's thread.
template<typename Result>
using Outcome = std::variant<std::exception_ptr, Result>;

template<typename Result>
QCoro::Task<Result> awaitOutcome(QFuture<Outcome<Result>> future)
{
    Outcome<Result> outcome = co_await future;
    if (outcome.index() == 0)
        std::rethrow_exception(std::get<0>(outcome));
    co_return std::get<1>(std::move(outcome));
}

} // namespace OffMainThreadDetail

// Runs `work` on a pool thread and resumes the caller on its own thread
// with the result, or with the exception `work` threw. Decoding and
// resolving a reply of many megabytes happens here, so the window and the
// session bus never wait for it.
//
// Not itself a coroutine: g++ 12 mishandles a closure passed by value into
// a coroutine frame, so the closure goes straight to the pool instead.
template<typename Work>
QCoro::Task<std::invoke_result_t<Work>> offMainThread(Work work)
{
    using Result = std::invoke_result_t<Work>;
    using Outcome = OffMainThreadDetail::Outcome<Result>;
    return OffMainThreadDetail::awaitOutcome<Result>(QtConcurrent::run([work = std::move(work)]() -> Outcome {
        try {
            return Outcome(std::in_place_index<1>, work());
        } catch (...) {
            return Outcome(std::in_place_index<0>, std::current_exception());
        }
    }));
}
