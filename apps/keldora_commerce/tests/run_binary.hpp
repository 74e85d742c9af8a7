/*
 * Runs a program in a forked child and returns its standard output, its standard error and how it
 * ended. The child reads standard input from /dev/null or from a pipe that is held open and never
 * written, and writes its output and errors into two pipes. The parent polls both pipes together
 * until each reaches end of file, then reaps the child. The status is the exit code, or 128 plus
 * the signal number when a signal killed the child. A 20-second wait with no activity kills the
 * child and throws.
 */
#pragma once

// Runs a program with arguments and collects what it writes and how it ends.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace keldora::testing {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;
};

// OpenSilentPipe gives the child a standard input that stays open but never delivers data, so a
// read of it waits instead of seeing end of input.
enum class Stdin { Null, OpenSilentPipe };

inline RunResult run_binary(const std::string& path, const std::vector<std::string>& args,
                            Stdin in = Stdin::Null) {
    int out_pipe[2];
    int err_pipe[2];
    int in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0 || pipe(in_pipe) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        if (in == Stdin::Null) {
            const int null_fd = open("/dev/null", O_RDONLY);
            dup2(null_fd, 0);
        } else {
            dup2(in_pipe[0], 0);
        }
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        // The parent sees end of file on a pipe only after every write end of that pipe is closed;
        // the child keeps just its descriptors 0, 1 and 2.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], in_pipe[0], in_pipe[1]}) close(fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv fails; _exit leaves the forked copy without running the parent's
        // cleanup, and 127 becomes the reported status.
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    close(in_pipe[0]);  // the write end stays open and silent until the child has ended

    RunResult result;
    std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open_count = 2;
    while (open_count > 0) {
        // The 20000 ms limit applies to each wait, not to the whole run; a return of 0 (time-out)
        // or a negative value (error) ends the run.
        if (poll(fds.data(), fds.size(), 20000) <= 0) {
            kill(pid, SIGKILL);
            throw std::runtime_error("child did not finish within 20 s");
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A hang-up sets revents too; the read then returns 0 and the pipe is closed, and a
            // failed read counts as closed as well.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    close(in_pipe[1]);
    // For example, a child killed by SIGKILL (9) reports 137.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

}  // namespace keldora::testing
