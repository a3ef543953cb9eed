/*
 * Runs a program through the shell and hands back its exit status and output, taking standard
 * output through a pipe and standard error through a scratch file read after the end, so that
 * neither stream can hold up the other.
 */
#pragma once

#include "support/TempFolder.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zorvik::testing_support {

struct ProgramRun {
    // Stays -1 when the pipe to the shell could not be opened or the shell did not exit by itself.
    int status = -1;
    std::string out;
    std::string err;
};

// Inside single quotes the shell takes every character as it is except the quote itself, which is
// written as close, escaped quote, open: it's becomes 'it'\''s'.
inline std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline std::string ReadFile(const std::string& path) {
    std::string text;
    if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, got);
        std::fclose(in);
    }
    return text;
}

// Runs `program` in `folder` as a shell would, stdin not a terminal (so no program takes over one).
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& folder = ".") {
    TempFolder scratch;
    std::string errFile = (scratch / "stderr").string();
    std::string command = "cd " + Quoted(folder) + " && " + Quoted(program);
    for (const auto& arg : args)
        command += " " + Quoted(arg);
    command += " </dev/null 2>" + Quoted(errFile);
    ProgramRun run;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, got);
    int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // pclose has waited for the command, so the file is complete by now.
    run.err = ReadFile(errFile);
    return run;
}

} // namespace zorvik::testing_support
