// A stand-in window program for tst_windowstart: started as the window is
// ("--link-fd N"), it answers one command per line on its link.
//   echo TEXT  writes TEXT back
//   fds        writes the descriptors it holds open, space-separated
//   name       writes the name it was started under (its argument zero)
//   exit N     ends with status N
//   hang       waits until it is made to end
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void answer(int link, const std::string &text)
{
    const std::string line = text + '\n';
    (void)::write(link, line.data(), line.size());
}

std::string openDescriptors()
{
    std::string list;
    DIR *folder = ::opendir("/proc/self/fd");
    const int own = ::dirfd(folder);
    while (const dirent *entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || std::atoi(entry->d_name) == own)
            continue;
        list += (list.empty() ? "" : " ") + std::string(name);
    }
    ::closedir(folder);
    return list;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3 || std::string_view(argv[1]) != "--link-fd")
        return 2;
    const int link = std::atoi(argv[2]);
    std::string pending;
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(link, buffer, sizeof buffer);
        if (got <= 0)
            return 0; // the starter hung up
        pending.append(buffer, static_cast<size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (command.starts_with("echo "))
                answer(link, command.substr(5));
            else if (command == "fds")
                answer(link, openDescriptors());
            else if (command == "name")
                answer(link, argv[0]);
            else if (command.starts_with("exit "))
                return std::atoi(command.c_str() + 5);
            else if (command == "hang")
                for (;;)
                    ::pause();
        }
    }
}
