#pragma once

#include <stdexcept>

// The operating system refused something we need (a scratch folder, a file,
// starting a process). What exactly is of no use to the user, so the text is
// the platform's generic one.
class PlatformError : public std::runtime_error
{
public:
    PlatformError()
        : std::runtime_error("The operation couldn’t be completed.")
    {
    }
};
