// The desktop program's entry: the platform starts, then the program runs inside it.
#include "platform/platform.h"
#include "shell/desktop_program.h"

int main(int argc, char** argv) { return platformRunProgram(argc, argv, desktopProgram); }
