// Runs a program as the child of this small process and writes, to the descriptor named by
// its first argument, the child's own peak resident size in KiB. The kernel carries a
// process's peak across exec from the image it replaces, so a program started straight from
// a large benchmark would report the benchmark's size; from here it starts no larger than
// this process. Exits with the program's exit code (128 + the signal that ended it).
//
//   own_peak FD PROGRAM [ARGUMENTS...]
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 127;
    const int report = std::atoi(argv[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(report);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 127;
    dprintf(report, "%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
