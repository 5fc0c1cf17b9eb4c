// The batch tool's commands. Each takes the arguments after its name and returns the exit code.
#pragma once

#include "cli/cli_messages.h"

int runConvert(const CliContext& context, int argc, char** argv);
int runImport(const CliContext& context, int argc, char** argv);
int runList(const CliContext& context, int argc, char** argv);
int runRemove(const CliContext& context, int argc, char** argv);
int runCompose(const CliContext& context, int argc, char** argv);

#include <string>

// Why path could not be read as a picture, for an error message.
const char* pictureReadFailure(const char* path);

// The usual extensions of the types that are written: "bmp, jpg, png, tif".
std::string writableTypes();

// Reads a --quality value (1 to 100) into *quality; false (with the message printed and
// *exitCode set) when it is not one.
bool readQuality(const char* value, int* quality, int* exitCode);
