/*
 * Starts a program with its standard output on a pipe, collects that output and measures the run
 * from outside. runProcess does the work: it drains the pipe, waits for the exit without reaping,
 * stops the memory watcher and then reaps the child for its status and processor time. runChecked
 * and runWithOwnPeak go through it and turn a failed run into an exception.
 */
#include "bench/support/ProcessRun.h"

#include "bench/support/ProcessMemory.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace stashwick::bench {

namespace {

double seconds(const timeval &time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string> &argv)
{
    ProcessResult result;
    int pipe[2];
    // An empty command returns the default result, whose exit code of -1 reads like a program that
    // did not start.
    if (argv.empty() || ::pipe2(pipe, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate on standard output does not inherit close-on-exec, so it survives into the
    // program while both original pipe ends close there.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    std::vector<char *> arguments;
    // The pointers borrow the strings in `argv`, which must stay unchanged until the spawn
    // returns.
    for (const std::string &argument : argv)
        arguments.push_back(const_cast<char *>(argument.c_str()));
    arguments.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, arguments[0], &actions, nullptr, arguments.data(), environ);
    // Our writing end has to be closed next: while it is open, the read loop below would never see
    // the end of the output.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (failed) {
        ::close(pipe[0]);
        return result;
    }
    PeakMemoryWatcher memory(pid);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(pipe[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, std::size_t(got));
    ::close(pipe[0]);
    // The tree is sampled until the program has ended, but before it is reaped: a zombie
    // holds no memory, and its pid cannot be reused while it waits for us.
    siginfo_t info{};
    waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.peakBytes = memory.stop();
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this child, whereas getrusage for children would add up the
    // earlier runs too.
    wait4(pid, &status, 0, &usage);
    result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ProcessResult runChecked(const std::vector<std::string> &argv)
{
    ProcessResult result = runProcess(argv);
    if (result.exitCode != 0) {
        std::string command;
        for (const std::string &argument : argv)
            command += (command.empty() ? "" : " ") + argument;
        throw std::runtime_error("failed (exit code " + std::to_string(result.exitCode) + "): " + command);
    }
    return result;
}

ProcessResult runWithOwnPeak(const std::vector<std::string> &argv)
{
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make a pipe");
    // The launcher alone inherits the writing end; it closes it before it starts the program.
    ::fcntl(report[1], F_SETFD, 0);
    // The launcher gets the descriptor's number, then the command: with descriptor 5, `ls -l`
    // becomes the launcher followed by 5, ls and -l.
    std::vector<std::string> launched{STASHWICK_BENCH_OWN_PEAK, std::to_string(report[1])};
    launched.insert(launched.end(), argv.begin(), argv.end());
    // The launcher has ended when this returns, so its report already waits in the pipe. Closing
    // our writing end before the read lets a missing report show as end of file instead of
    // blocking.
    ProcessResult result = runProcess(launched);
    ::close(report[1]);
    char text[32] = {};
    const ssize_t got = ::read(report[0], text, sizeof text - 1);
    ::close(report[0]);
    // The report is a decimal count of KiB: 2048 becomes 2097152 bytes.
    if (got > 0)
        result.maxResidentBytes = std::atoll(text) * 1024;
    // An exit code of 0 without a usable report is a failure as well, so no caller gets a peak of
    // 0.
    if (result.exitCode != 0 || result.maxResidentBytes <= 0)
        throw std::runtime_error("failed (exit code " + std::to_string(result.exitCode) + "): " + argv.front());
    return result;
}

double mebibytes(std::int64_t bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

std::string thisProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string describeFolder(const std::string &path)
{
    struct statfs system {};
    if (::statfs(path.c_str(), &system) != 0)
        return "a folder that cannot be examined";
    if (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC)
        return "memory (tmpfs): not what a user's disk would show";
    return "disk";
}

bool programExists(const std::string &name)
{
    const char *path = std::getenv("PATH");
    // An unset PATH is treated as empty, and then no program is found.
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

} // namespace stashwick::bench
