// The link search over text that other people wrote, built to hurt a
// backtracking matcher: every case should grow in a straight line with the
// text and stay well inside 50 ms at a megabyte.
#include "PreviewResolver.h"

#include <benchmark/benchmark.h>

#include <QString>
#include <QStringList>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype KiB = 1024;

// `unit` repeated to exactly `size` characters; all cases are ASCII, so
// characters and UTF-8 bytes agree.
QString repeated(QStringView unit, qsizetype size)
{
    QString text;
    text.reserve(size + unit.size());
    while (text.size() < size)
        text.append(unit);
    text.truncate(size);
    return text;
}

// Anchors that open, name a link and never close: each one invites the
// matcher to scan to the end of the text for a ">".
QString unclosedAnchors(qsizetype size)
{
    return repeated(u"<a href='https://x.example/p' ", size);
}

// Markdown links whose address never ends.
QString unclosedMarkdown(qsizetype size)
{
    return repeated(u"[Preview](https://x", size);
}

// Long runs of brackets, each a possible start of a link.
QString bracketRuns(qsizetype size)
{
    QString text;
    text.reserve(size + 8 * KiB);
    while (text.size() < size) {
        text.append(QString(4 * KiB, u'['));
        text.append(QString(4 * KiB, u'<'));
    }
    text.truncate(size);
    return text;
}

// An anchor with a link, then tags nested without end before any label.
QString nestedTags(qsizetype size)
{
    const QString opening = u"<a href=\"https://x.example/p\">"_s;
    return opening + repeated(u"<b> <i> ", size - opening.size());
}

// An ordinary, very long bot comment: a deployment table whose rows each
// link one preview, as an HTML anchor and as a Markdown link, with prose in
// between. Every link is distinct.
QString ordinaryComment(qsizetype size)
{
    QString text;
    text.reserve(size + 1024);
    text.append(u"### Preview deployments\n\nEvery push of this branch, newest last.\n\n"
                "| Push | Preview | Notes |\n| :--- | :------ | :---- |\n"_s);
    for (int row = 0; text.size() < size; ++row) {
        const QString commit =
            u"%1"_s.arg(quint64(0x9e3779b97f4a7c15ULL) * quint64(row + 1), 16, 16, QChar(u'0')).repeated(3).left(40);
        const QString link =
            u"https://preview.quenlar.example/set-test-manifest?testSha=%1&amp;env=staging"_s.arg(commit);
        text.append(
            u"| %1 | <a href=\"%2\" target=\"_blank\"><b>Open Preview</b></a> | built in 3m 12s, cache hit 92% |\n"_s
                .arg(row)
                .arg(link));
        if (row % 4 == 3)
            text.append(u"\nSee also [Preview Deployment](https://cdn.example.net/builds/%1/index.html) for the static "
                        "export of this push, and the branch preview at "
                        "https://preview.quenlar.example/set-test-manifest?testBranch=feature-%2 once it lands.\n\n"_s
                            .arg(commit)
                            .arg(row));
    }
    text.truncate(size);
    return text;
}

// The same comment shape, but every row names the same few previews: the
// search itself without the cost of many distinct results.
QString ordinaryCommentFewLinks(qsizetype size)
{
    QString text;
    text.reserve(size + 1024);
    for (int row = 0; text.size() < size; ++row) {
        text.append(u"| %1 | <a href=\"https://preview.quenlar.example/set-test-manifest?testSha="
                    "4f1c2e9a7b3d5f60718293a4b5c6d7e8f9012345\" target=\"_blank\"><b>Open Preview</b></a> | ok |\n"
                    "Reviewed against [Preview](https://preview.quenlar.example/set-test-manifest?testBranch=main) "
                    "and nothing else changed in this push.\n"_s.arg(row));
    }
    text.truncate(size);
    return text;
}

void run(benchmark::State &state, const std::function<QString(qsizetype)> &make)
{
    const qsizetype size = state.range(0) * KiB;
    const QString text = make(size);
    qsizetype found = 0;
    for (auto _ : state) {
        QStringList links = PreviewResolver::previewLinks(text);
        found = links.size();
        benchmark::DoNotOptimize(links);
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetComplexityN(size);
    state.counters["links"] = double(found);
}

// clang-format off
void BM_UnclosedAnchors(benchmark::State &state) { run(state, unclosedAnchors); }
void BM_UnclosedMarkdown(benchmark::State &state) { run(state, unclosedMarkdown); }
void BM_BracketRuns(benchmark::State &state) { run(state, bracketRuns); }
void BM_NestedTags(benchmark::State &state) { run(state, nestedTags); }
void BM_OrdinaryComment(benchmark::State &state) { run(state, ordinaryComment); }
void BM_OrdinaryCommentFewLinks(benchmark::State &state) { run(state, ordinaryCommentFewLinks); }
// clang-format on

// Sizes in KiB: 100 KB, 250 KB, 500 KB and 1 MB.
void sizes(benchmark::internal::Benchmark *b)
{
    for (const int kib : {100, 250, 500, 1024})
        b->Arg(kib);
    b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_UnclosedAnchors)->Apply(sizes);
BENCHMARK(BM_UnclosedMarkdown)->Apply(sizes);
BENCHMARK(BM_BracketRuns)->Apply(sizes);
BENCHMARK(BM_NestedTags)->Apply(sizes);
BENCHMARK(BM_OrdinaryComment)->Apply(sizes);
BENCHMARK(BM_OrdinaryCommentFewLinks)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
