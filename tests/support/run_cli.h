// Runs the batch tool, quiltora-cli, for the tests of the batch tool and of the desktop
// program beside it. The test program's build names the tool in QUILTORA_CLI_PATH.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

#ifndef QUILTORA_CLI_PATH
#error "QUILTORA_CLI_PATH must name the quiltora-cli program this test runs"
#endif

// The command line of the batch tool with args.
inline std::vector<std::string> cliCommand(std::vector<std::string> args) {
  args.insert(args.begin(), QUILTORA_CLI_PATH);
  return args;
}

inline ProgramResult cli(std::vector<std::string> args, const ProgramOptions& options) {
  return runProgram(cliCommand(std::move(args)), options);
}

// In the folder dir (the test's own working directory when empty), with no limits.
inline ProgramResult cli(std::vector<std::string> args, const std::string& dir = "") {
  return runProgram(cliCommand(std::move(args)), dir);
}
