// tovrin: what the user runs. It starts the window program at once, unless
// the program starts in the background or already runs, and hands over to
// the tray program. Both then load side by side: the window does not wait
// for the tray program's libraries and start-up before its own begin. It
// links no Qt, so that it is running within a few milliseconds.
#include "WindowStart.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// A program of Tovrin's: beside this one in a build, or where it is installed.
std::string companion(const std::string &folder, std::string_view name, std::string_view installed)
{
    std::string beside = folder + '/' + std::string(name);
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    return folder + '/' + std::string(installed);
}

// Whether a copy of Tovrin may run already: then this launch only asks it
// to show its window, and a window started here would be thrown away.
// Outside a desktop session (no session runtime folder) this cannot be told
// reliably, and a window would warn about the missing folder even when it
// is thrown away: there the tray program starts the window itself, once it
// knows it is the one copy.
bool copyMayRun()
{
    const char *session = std::getenv("XDG_RUNTIME_DIR");
    if (!session || session[0] != '/')
        return true;
    const std::string socketPath = WindowStart::runtimeFolder() + '/' + WindowStart::instanceSocketName;
    sockaddr_un address{};
    if (socketPath.size() >= sizeof(address.sun_path))
        return true;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return true;
    const bool answered = ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(probe);
    return answered;
}

bool startsInBackground(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--background")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Ignored by whatever started this launch, SIGCHLD would stay ignored
    // through the exec, and the kernel would reap the window and every gh
    // run before the tray program could learn how they ended.
    std::signal(SIGCHLD, SIG_DFL);
    ::unsetenv(WindowStart::startedWindowVariable);
    const std::string folder = WindowStart::ownFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "Tovrin cannot find where it is installed.\n");
        return 1;
    }
    const std::string tray = companion(folder, "tovrin-tray", TOVRIN_TRAY_FROM_LAUNCHER);

    if (!startsInBackground(argc, argv) && !copyMayRun()) {
        const std::string window = companion(folder, "tovrin-window", TOVRIN_WINDOW_FROM_LAUNCHER);
        const auto started = WindowStart::start(
            window, WindowStart::environment(WindowStart::currentEnvironment(), WindowStart::activationToken()));
        // Without it the tray program starts a window itself, and says why
        // if it cannot either.
        if (started) {
            ::fcntl(started->link, F_SETFD, 0);
            ::setenv(WindowStart::startedWindowVariable, WindowStart::format(*started).c_str(), 1);
        }
    }

    ::execv(tray.c_str(), argv);
    std::fprintf(stderr, "Tovrin cannot start %s: %s.\n", tray.c_str(), std::strerror(errno));
    return 1;
}
