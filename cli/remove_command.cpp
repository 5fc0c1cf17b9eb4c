// quiltora-cli remove DB NAME: every MiniPic named NAME (lower-cased) goes, then DB is written.
#include <cstring>
#include <string>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/database_argument.h"
#include "database/database_editing.h"
#include "database/minipic_import.h"

int runRemove(const CliContext& context, int argc, char** argv) {
  if (argc != 2) return reportError(kExitUsage, "usage: quiltora-cli remove DB NAME");
  installStatusPrinter(context);
  MiniPicDatabase database;
  if (const int code = openDatabaseArgument(argv[0], database)) return code;
  std::string name = argv[1];
  lowerCaseAscii(name.data());
  int removed = 0;
  for (MiniPic* m = database.head; m != nullptr;) {
    MiniPic* next = m->next;
    if (std::strcmp(m->name, name.c_str()) == 0 && unlinkMiniPic(database, m)) ++removed;
    m = next;
  }
  if (removed == 0)
    return reportError(kExitInputOutput, "%s: no MiniPic named %s", argv[0], name.c_str());
  if (!saveDatabaseArgument(database)) return kExitInputOutput;
  reportLine(context, "removed %d", removed);
  return kExitSuccess;
}
