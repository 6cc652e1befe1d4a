/*
 * Runs programs in two ways. start_program spawns without a shell and returns at once, and its
 * process id then goes to wait_for_end, which blocks and collects the status. run_shell does it
 * all in one call and reads the caught streams back once the command has ended.
 */
#include "support/programs.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/files.hpp"

extern char** environ;

namespace tarnwick::testing_support {

std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

std::string built_program(const std::string& name) { return std::string(TARNWICK_BINARY_DIR) + "/" + name; }

pid_t start_program(const std::string& path, const std::vector<std::string>& words, const std::string& out,
                    const std::string& err) {
    // The argv pointers refer to the strings of this copy, so it must stay alive and unchanged
    // until posix_spawn returns.
    std::vector<std::string> all = {path};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv = argv_of(all);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

ProcessEnd wait_for_end(pid_t pid) {
    ProcessEnd end;
    int status = 0;
    // The -1 of a failed start stops here, because waitpid would take it to mean any child.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return end;
    end.killed = WIFSIGNALED(status);
    end.code = end.killed ? WTERMSIG(status) : WEXITSTATUS(status);
    return end;
}

RunResult run_shell(const std::filesystem::path& dir, const std::string& command) {
    const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
    const int raw = std::system((command + " > " + out + " 2> " + err + " < /dev/null").c_str());
    // system() returns a wait status, not an exit code: exit 1 has to be unpacked first.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
}

}  // namespace tarnwick::testing_support
