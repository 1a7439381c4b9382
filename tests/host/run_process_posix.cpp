/*
 * RunProcess starts the program with posix_spawn, stdin read from /dev/null and stdout and stderr
 * written to process.stdout and process.stderr in the working folder, then waits for it and
 * returns its exit status and the text of both files. With an interrupt cue it polls stderr every
 * 10 ms and sends SIGINT once the text appears, unless the program has already ended. A program
 * ended by a signal gets 256 plus the signal number, which no normal exit status can reach.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/host/run_process.h"

bool InterruptSupported() { return true; }

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& interrupt_on) {
    ProcessResult r;
    std::string out_path = "process.stdout", err_path = "process.stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so program must be a path to the file.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno, hence strerror(rc).
    if (rc != 0) {
        r.err = std::string("posix_spawn failed: ") + strerror(rc);
        return r;
    }
    int status = 0;
    bool ended = false;
    if (!interrupt_on.empty()) {
        // Until the cue shows (or the program ends on its own, which the
        // caller's checks then report).
        while (!ended && Slurp(err_path).find(interrupt_on) == std::string::npos) {
            // With WNOHANG, waitpid returns pid only once the child has ended, and then status is
            // filled, so the blocking wait below is skipped.
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(10 * 1000);
        }
        if (!ended) kill(pid, SIGINT);
    }
    if (!ended) waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);  // not to be taken for an exit code
    r.out = Slurp(out_path);
    r.err = Slurp(err_path);
    return r;
}
