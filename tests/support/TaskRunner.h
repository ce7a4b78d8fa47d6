#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace TestSupport {

namespace detail {

template<typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done, QEventLoop *loop)
{
    try {
        *result = co_await std::move(task);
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
    std::optional<T> result;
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
    return std::move(*result);
}

} // namespace TestSupport
