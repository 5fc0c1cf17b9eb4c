// Commands whose engine parts are not built yet.
#include "cli/cli_messages.h"
#include "cli/commands.h"

int runCompose(int, char**) { return reportError(kExitUsage, "compose is not available yet"); }
