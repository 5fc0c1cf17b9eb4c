// Commands whose engine parts are not built yet.
#include "cli/cli_messages.h"
#include "cli/commands.h"

int runImport(int, char**) { return reportError(kExitUsage, "import is not available yet"); }
int runList(int, char**) { return reportError(kExitUsage, "list is not available yet"); }
int runRemove(int, char**) { return reportError(kExitUsage, "remove is not available yet"); }
int runCompose(int, char**) { return reportError(kExitUsage, "compose is not available yet"); }
