/*
 * Keeps the current seed's name in one function-local static, so that a failure can print it
 * before aborting.
 */
#include "FuzzCheck.h"

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

namespace {

QByteArray &currentInput()
{
    static QByteArray name;
    return name;
}

} // namespace

void fail(const char *property, const char *file, int line)
{
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    if (!currentInput().isEmpty())
        std::fprintf(stderr, "  on input %s\n", currentInput().constData());
    // abort() runs no exit handlers, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void setCurrentInput(const QString &name)
{
    currentInput() = name.toLocal8Bit();
}

} // namespace Fuzz
