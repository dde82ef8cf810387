/*
 * Starts a virtual X server as a child process, reads back the display number it picks, and
 * exports DISPLAY so X clients later started by the test process reach it. The destructor stops
 * and reaps that child. available() depends only on whether a number was read, so a failed pipe, a
 * failed spawn or a silent server leaves the tests skipping.
 */
#include "tests/platform/desktop/VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

VirtualDisplay::VirtualDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The server writes the display number it chose to the descriptor it is given.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes descriptor 3 in the child, which matches the "-displayfd 3" argument;
    // the copy made by dup2 is not close-on-exec, unlike the original pair.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> arguments{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1200x24",
                                       "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    // The parent closes its own write end after spawning, so if the server exits without writing,
    // read returns 0 and the loop ends instead of waiting out the poll.
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(fds[0]);
        return;
    }
    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // The server answers within a second or two; it writes "N\n".
    while (::poll(&ready, 1, 10000) > 0) {
        char buffer[16];
        const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count <= 0) break;
        number.append(buffer, std::size_t(count));
        // The loop stops at the first newline; for example "99\n" read in one chunk ends here, and
        // the trim below leaves "99", which gives ":99".
        if (number.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    // A timeout, end of file or poll error leaves name_ empty, so available() is false; pid_ still
    // holds the child, so the destructor still stops it.
    if (number.empty()) return;
    name_ = ":" + number;
    // This overwrites any inherited DISPLAY, and WAYLAND_DISPLAY is cleared so clients in the test
    // are left only the X display.
    setenv("DISPLAY", name_.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

VirtualDisplay::~VirtualDisplay() {
    // pid_ is -1 when pipe or spawn failed; otherwise SIGTERM is followed by waitpid, so no child
    // is left unreaped.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}
