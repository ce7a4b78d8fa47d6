// A refresh-shaped run: 25 inspections, three at a time, against a gh that
// answers at once. Shows what the client itself adds on top of gh: a client
// that polled its child every 100 ms could not go below 9 chunks × 2 runs ×
// 100 ms = 1.8 s.
#include "FixedValues.h"
#include "GitHubClient.h"
#include "support/GhReplies.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// At three at a time these make nine chunks: eight full ones and a last one holding a single
// inspection.
constexpr int pullRequests = 25;
constexpr int atOnce = 3;

// Returns true only when the whole content was accepted and, if permissions were asked for, they
// were set. Leaving them out keeps whatever the new file was given.
bool writeFile(const QString &path, const QByteArray &bytes, QFile::Permissions permissions = {})
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

// A shell script standing in for gh: `pr view` and `api` each print a
// prepared reply.
QString makeInstantGh(const QString &dir)
{
    // The view's head and the check run carry this same commit, so the successful check belongs to
    // the pull request's current head.
    const QString sha = u"3f1c2e4d5b6a7988a1b2c3d4e5f60718293a4b5c"_s;
    const QByteArray view =
        GhReplies::compact(GhReplies::prView({.title = u"T"_s,
                                              .url = u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/pull/7"_s,
                                              .number = 7,
                                              .headRefOid = sha,
                                              .createdAt = u"2024-05-01T12:00:00Z"_s,
                                              .updatedAt = u"2024-05-01T12:00:00Z"_s}));
    const QByteArray checks = GhReplies::compact(GhReplies::checkPage(
        {GhReplies::checkRun({.name = u"Mark Preview Deployments Success"_s,
                              .headSha = sha,
                              .conclusion = u"success"_s,
                              .output = GhReplies::Output{.text = u"[Preview](https://p.example/)"_s}})}));
    QString gh = dir + u"/gh"_s;
    // Only the first argument is looked at: "pr" gets the view, anything else the check page. With
    // exec, cat takes the shell's place, so each call costs one process rather than two.
    const QByteArray script = "#!/bin/sh\ncase \"$1\" in\n  pr) exec cat '" + dir.toUtf8()
                              + "/view.json' ;;\n  *) exec cat '" + dir.toUtf8() + "/checks.json' ;;\nesac\n";
    // The script needs the read bit as well as the execute bit, because sh opens it to read it. An
    // empty path tells the caller that something could not be written.
    if (!writeFile(dir + u"/view.json"_s, view) || !writeFile(dir + u"/checks.json"_s, checks)
        || !writeFile(gh, script, QFile::ReadOwner | QFile::ExeOwner))
        return {};
    return gh;
}

// Runs the chunks one after another and counts the ready results. A chunk ends with its slowest
// inspection, and the next starts only then. The client is held by reference, so it must outlive
// the task.
QCoro::Task<int> refreshPass(const GitHubClient &client)
{
    const QString url = u"https://"_s + FixedValues::gitHubWebHost + u"/octo/app/pull/7"_s;
    int ready = 0;
    for (int first = 0; first < pullRequests; first += atOnce) {
        std::vector<QCoro::Task<WatchedPR>> chunk;
        // QCoro tasks start when they are called, so the whole chunk is under way before the first
        // co_await below. In the last chunk first is 24, and min(27, 25) leaves one inspection.
        for (int i = first; i < std::min(first + atOnce, pullRequests); ++i)
            chunk.push_back(client.inspect(url, WatcherSettings()));
        for (auto &task : chunk)
            ready += (co_await task).state == PreviewState::ready ? 1 : 0;
    }
    co_return ready;
}

// Bridges the coroutine to a blocking caller. The result is written before the loop is told to
// quit, so it can be read as soon as exec() returns. A quit counts only while exec() is running,
// so the pass must still be waiting when this first returns.
QCoro::Task<> runPass(const GitHubClient &client, int *ready, QEventLoop *loop)
{
    *ready = co_await refreshPass(client);
    loop->quit();
}

void BM_RefreshPass(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString gh = makeInstantGh(dir.path());
    if (gh.isEmpty()) {
        state.SkipWithError("could not write the stand-in gh");
        return;
    }
    const GitHubClient client({gh});
    for (auto _ : state) {
        QEventLoop loop;
        // No count can be -1, so a pass that never stored its result cannot look like a finished
        // one.
        int ready = -1;
        auto pass = runPass(client, &ready, &loop);
        loop.exec();
        if (ready != pullRequests) {
            // A range-for over the state does not stop by itself after an error, hence the return.
            state.SkipWithError("an inspection did not come back ready");
            return;
        }
    }
    state.counters["inspections"] = pullRequests;
}
// Most of a pass is spent waiting for child processes, which this process's own CPU time would not
// show.
BENCHMARK(BM_RefreshPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // Written out instead of BENCHMARK_MAIN because the event loops need an application object for
    // as long as benchmarks run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
