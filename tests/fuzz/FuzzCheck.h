#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Each harness defines this one entry point. Under the fuzz preset libFuzzer
// calls it; in the ordinary build ReplayMain.cpp feeds it the seed corpus.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace Fuzz {

// Says which property broke, and on which seed when replaying, then aborts:
// libFuzzer keeps the input of any abort, and the replay fails its test.
[[noreturn]] void fail(const char *property, const char *file, int line);

// The seed being replayed, named in a failure's message; unset under libFuzzer,
// which names its own.
void setCurrentInput(const QString &name);

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// Any sequence of UTF-16 code units, lone surrogates included: what a JSON
// string escape ("\ud800") can put into a QString.
inline QString utf16(const std::uint8_t *data, std::size_t size)
{
    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8));
    return text;
}

} // namespace Fuzz

#define FUZZ_CHECK(property) ((property) ? void() : Fuzz::fail(#property, __FILE__, __LINE__))
