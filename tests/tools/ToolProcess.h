// Running a tool as a process for the tests: its standard input from a file, its standard output
// and errors into files, under an environment whose locale the test chooses, and what it left
// behind (exit status and both outputs).
#ifndef NUBO_TESTS_TOOLS_TOOLPROCESS_H
#define NUBO_TESTS_TOOLS_TOOLPROCESS_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace tool_process {

namespace fs = std::filesystem;

struct Outcome {
    int status;  // the exit status, or 128 + the signal that ended the process
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The environment without the locale variables and grep's own, and LC_ALL set to `locale`.
inline std::vector<std::string> EnvironmentWith(const std::string& locale) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; variable++) {
        std::string text = *variable;
        if (text.rfind("LC_", 0) != 0 && text.rfind("LANG", 0) != 0 && text.rfind("GREP_", 0) != 0)
            variables.push_back(text);
    }
    variables.push_back("LC_ALL=" + locale);
    return variables;
}

// Runs `program` with `arguments`, reading `input` (a file) and writing into `out` and `err`.
inline Outcome Spawn(const std::string& program, std::vector<std::string> arguments,
                     const std::string& input, const fs::path& out, const fs::path& err,
                     std::vector<std::string> environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : arguments)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << program;
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, ReadFile(out), ReadFile(err)};
}

}  // namespace tool_process

#endif  // NUBO_TESTS_TOOLS_TOOLPROCESS_H
