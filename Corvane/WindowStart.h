#pragma once

// Starting the window program, by the launcher before anything of the tray
// program has loaded, and by the tray program whenever the window is opened
// later. The window's link to the store is its end of a socket pair made for
// it alone: no other process can reach the store through it. Plain C++ and
// POSIX, for the launcher links no Qt.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WindowStart {

// The descriptor at which the window finds its end of the link.
inline constexpr int linkDescriptor = 3;
// Through this variable the launcher tells the tray program of the window
// it started, as "<pid>:<descriptor>"; the tray program takes it out of its
// environment first thing.
inline constexpr const char *startedWindowVariable = "TOVRIN_STARTED_WINDOW";

struct Started {
    pid_t pid = -1;
    // The starter's end of the window's link.
    int link = -1;

    bool operator==(const Started &) const = default;
};

// The folder of the program's sockets, private to the user: in the session's
// runtime folder, or else in the temporary folder under the user's id.
[[nodiscard]] std::string runtimeFolder();
// The socket in that folder on which the running copy takes requests to
// show its window.
inline constexpr const char *instanceSocketName = "tovrin.socket";

// The token the desktop gave this launch to raise a window, by either of
// the names it may use; empty when it gave none.
[[nodiscard]] std::string activationToken();

// Whether this process ignores `signalNumber`. SIGHUP and SIGINT that the
// program was started ignoring (nohup, a shell's background job) stay
// ignored, in the tray program and in its windows alike: the user asked for
// it to outlive the terminal.
[[nodiscard]] bool ignores(int signalNumber);

// The environment the window starts in: `inherited` (NAME=value entries)
// with the launch's `activationToken` under both names a desktop may read it
// by, or under neither when there is none, and glibc's allocator set up for
// the window's start-up ahead of the user's own settings. Without the X11
// session manager's address: a session restored at login would start the
// window alone, which cannot run so.
[[nodiscard]] std::vector<std::string> environment(std::vector<std::string> inherited,
                                                   std::string_view activationToken);
// This process's environment, as NAME=value entries.
[[nodiscard]] std::vector<std::string> currentEnvironment();

// The window's program as it was when this one started, held open: every
// window started from it runs that same file, even once an upgrade has put
// a newer one in its place, which may not speak this program's link.
class HeldProgram
{
public:
    // Holds the file at `path` if there is one; if not, starting it later
    // runs whatever the path names then, or says that nothing does.
    explicit HeldProgram(std::string path);
    HeldProgram(HeldProgram &&other) noexcept;
    ~HeldProgram();
    HeldProgram(const HeldProgram &) = delete;
    HeldProgram &operator=(const HeldProgram &) = delete;
    HeldProgram &operator=(HeldProgram &&) = delete;

    [[nodiscard]] const std::string &path() const { return m_path; }
    // What to run: the held file through this process's entry in /proc
    // (a window starting has closed its copy of the descriptor by then), or
    // the path when nothing is held or /proc does not reach it.
    [[nodiscard]] std::string file() const;

private:
    std::string m_path;
    int m_descriptor = -1;
};

// Starts `program` with `environment`, linked to this process: the window's
// end at linkDescriptor, this side's end (close-on-exec) returned. Nothing,
// with errno set, when the program cannot be started.
[[nodiscard]] std::optional<Started> start(const std::string &program, const std::vector<std::string> &environment);
// The same for a held program, under its path as its argument zero (a
// script's interpreter is handed the held file's name instead).
[[nodiscard]] std::optional<Started> start(const HeldProgram &program, const std::vector<std::string> &environment);

// The folder this program's file lies in; empty when it cannot be told.
[[nodiscard]] std::string ownFolder();

// Whether `started` is a child of this process with a socket for its link,
// as a window the launcher started is.
[[nodiscard]] bool isOwnChild(const Started &started);

// "<pid>:<descriptor>", as the launcher hands it on.
[[nodiscard]] std::string format(const Started &started);
// Reads what format() wrote; nothing for anything else.
[[nodiscard]] std::optional<Started> parse(std::string_view text);

} // namespace WindowStart
