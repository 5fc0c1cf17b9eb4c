// The batch tool's commands. Each takes the arguments after its name and returns the exit code.
#pragma once

int runConvert(int argc, char** argv);
int runImport(int argc, char** argv);
int runList(int argc, char** argv);
int runRemove(int argc, char** argv);
int runCompose(int argc, char** argv);

// Why path could not be read as a picture, for an error message.
const char* pictureReadFailure(const char* path);
