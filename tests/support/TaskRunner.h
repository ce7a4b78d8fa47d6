#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <type_traits>

namespace TestSupport {

namespace detail {

// What a task hands back; a void task hands back nothing worth keeping.
template<typename T>
using Outcome = std::conditional_t<std::is_void_v<T>, bool, T>;

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<Outcome<T>> *result, std::exception_ptr *error, bool *done,
                      QEventLoop *loop)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            *result = true;
        } else {
            *result = co_await std::move(task);
        }
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
    loop->quit();
}

} // namespace detail

// Drives the event loop until the task ends and hands back its value or
// rethrows its exception. A task that outlives `limit` aborts the test run:
// its frame still points into this function, so there is no safe way back.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    QEventLoop loop;
    std::optional<detail::Outcome<T>> result;
    std::exception_ptr error;
    bool done = false;
    auto capturing = detail::capture(std::move(task), &result, &error, &done, &loop);
    if (!done) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [] { qFatal("a task did not finish within its time limit"); });
        watchdog.start(limit);
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace TestSupport
