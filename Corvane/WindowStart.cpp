#include "WindowStart.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace WindowStart {

namespace {

// Much of the window's start-up is spent touching fresh memory for the first
// time. glibc's allocator, left to itself, grows the heap in small steps,
// gives the thread that loads the views an arena of its own, and faults the
// heap in 4 KiB at a time: for the window it keeps one heap, grows it in
// 16 MiB steps and asks for huge pages where the system hands them out on
// request. That opens the window some 25 ms sooner for about 1.5 MB more
// memory. Settings the user gave come after these, so theirs win.
constexpr std::string_view allocatorTunables =
    "glibc.malloc.arena_max=1:glibc.malloc.top_pad=16777216:glibc.malloc.hugetlb=1";

bool named(const std::string &entry, std::string_view name)
{
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
}

std::string valueOf(const std::vector<std::string> &entries, std::string_view name)
{
    for (const std::string &entry : entries) {
        if (named(entry, name))
            return entry.substr(name.size() + 1);
    }
    return {};
}

// A descriptor of its own above the standard three and the window's link
// number, so that handing it to the window always renumbers it (and so
// clears its close-on-exec).
int aboveLink(int descriptor)
{
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, linkDescriptor + 1);
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return moved;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

    SpawnSetup() noexcept
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;
};

} // namespace

std::string runtimeFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (runtime && runtime[0] == '/' && ::stat(runtime, &status) == 0 && S_ISDIR(status.st_mode))
        return std::string(runtime) + "/tovrin";
    const char *temporary = std::getenv("TMPDIR");
    std::string base = temporary && temporary[0] == '/' ? temporary : "/tmp";
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/tovrin-" + std::to_string(::getuid());
}

std::string activationToken()
{
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const char *token = std::getenv(name); token && *token)
            return token;
    }
    return {};
}

bool ignores(int signalNumber)
{
    struct sigaction current {};
    return ::sigaction(signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

std::vector<std::string> environment(std::vector<std::string> inherited, std::string_view activationToken)
{
    const std::string userTunables = valueOf(inherited, "GLIBC_TUNABLES");
    std::erase_if(inherited, [](const std::string &entry) {
        return named(entry, "XDG_ACTIVATION_TOKEN") || named(entry, "DESKTOP_STARTUP_ID")
               || named(entry, "GLIBC_TUNABLES") || named(entry, startedWindowVariable)
               || named(entry, "SESSION_MANAGER");
    });
    // As a launcher hands its token to the program it starts, under both
    // names: Qt reads the Wayland one when the window asks to be raised,
    // and the X11 one to end the launch's feedback once the window shows.
    if (!activationToken.empty()) {
        for (std::string_view name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
            inherited.push_back(std::string(name) + '=' + std::string(activationToken));
    }
    std::string tunables = "GLIBC_TUNABLES=" + std::string(allocatorTunables);
    if (!userTunables.empty())
        tunables += ':' + userTunables;
    inherited.push_back(std::move(tunables));
    return inherited;
}

std::vector<std::string> currentEnvironment()
{
    std::vector<std::string> entries;
    for (char **entry = environ; entry && *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

namespace {

// Runs `file`, named `program` to itself and to whoever lists processes.
std::optional<Started> spawn(const std::string &file, const std::string &program,
                             const std::vector<std::string> &environment)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return std::nullopt;
    const int ours = aboveLink(ends[0]);
    const int theirs = ours < 0 ? -1 : aboveLink(ends[1]);
    if (theirs < 0) {
        const int error = errno;
        if (ours >= 0)
            ::close(ours);
        else
            ::close(ends[1]);
        errno = error;
        return std::nullopt;
    }

    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions, theirs, linkDescriptor);
    // The window holds its link and the standard three, nothing this process
    // may hold open without close-on-exec.
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, linkDescriptor + 1);
    // A fresh program's signals: none blocked, the usual ones at their
    // defaults whatever this process does with them, but for SIGHUP and
    // SIGINT left ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGPIPE, SIGTERM, SIGCHLD})
        sigaddset(&defaults, signalNumber);
    for (const int signalNumber : {SIGINT, SIGHUP}) {
        if (!ignores(signalNumber))
            sigaddset(&defaults, signalNumber);
    }
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string link = std::to_string(linkDescriptor);
    std::vector<char *> arguments{const_cast<char *>(program.c_str()), const_cast<char *>("--link-fd"),
                                  const_cast<char *>(link.c_str()), nullptr};
    std::vector<char *> entries;
    entries.reserve(environment.size() + 1);
    for (const std::string &entry : environment)
        entries.push_back(const_cast<char *>(entry.c_str()));
    entries.push_back(nullptr);

    pid_t pid = -1;
    const int error =
        ::posix_spawn(&pid, file.c_str(), &setup.actions, &setup.attributes, arguments.data(), entries.data());
    ::close(theirs);
    if (error != 0) {
        ::close(ours);
        errno = error;
        return std::nullopt;
    }
    return Started{.pid = pid, .link = ours};
}

} // namespace

std::optional<Started> start(const std::string &program, const std::vector<std::string> &environment)
{
    return spawn(program, program, environment);
}

HeldProgram::HeldProgram(std::string path)
    : m_path(std::move(path))
    , m_descriptor(::open(m_path.c_str(), O_PATH | O_CLOEXEC))
{
}

HeldProgram::HeldProgram(HeldProgram &&other) noexcept
    : m_path(std::move(other.m_path))
    , m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

HeldProgram::~HeldProgram()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::string HeldProgram::file() const
{
    if (m_descriptor < 0)
        return m_path;
    // This process's number as /proc knows it, which in a namespace of
    // processes may not be what getpid() says.
    char self[32];
    const ssize_t length = ::readlink("/proc/self", self, sizeof self);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof self)
        return m_path;
    const std::string file =
        "/proc/" + std::string(self, static_cast<size_t>(length)) + "/fd/" + std::to_string(m_descriptor);
    // Reachable unless /proc keeps this process's descriptors from it
    // (a program that may not be inspected, a sandbox): the program at the
    // path is the next best.
    return ::access(file.c_str(), F_OK) == 0 ? file : m_path;
}

std::optional<Started> start(const HeldProgram &program, const std::vector<std::string> &environment)
{
    return spawn(program.file(), program.path(), environment);
}

std::string ownFolder()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return {};
    path.resize(static_cast<size_t>(length));
    return path.substr(0, path.rfind('/'));
}

bool isOwnChild(const Started &started)
{
    struct stat status {};
    if (::fstat(started.link, &status) != 0 || !S_ISSOCK(status.st_mode))
        return false;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

std::string format(const Started &started)
{
    return std::to_string(started.pid) + ':' + std::to_string(started.link);
}

std::optional<Started> parse(std::string_view text)
{
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    Started started;
    const auto number = [](std::string_view digits, auto &value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
    };
    if (!number(text.substr(0, colon), started.pid) || !number(text.substr(colon + 1), started.link))
        return std::nullopt;
    if (started.pid <= 0 || started.link < 0)
        return std::nullopt;
    return started;
}

} // namespace WindowStart
