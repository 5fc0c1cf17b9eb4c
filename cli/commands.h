// The batch tool's commands. Each takes the arguments after its name and returns the exit code.
#pragma once

#include "cli/cli_messages.h"

int runConvert(const CliContext& context, int argc, char** argv);
int runImport(const CliContext& context, int argc, char** argv);
int runList(const CliContext& context, int argc, char** argv);
int runRemove(const CliContext& context, int argc, char** argv);
int runCompose(const CliContext& context, int argc, char** argv);

// Why path could not be read as a picture, for an error message.
const char* pictureReadFailure(const char* path);
