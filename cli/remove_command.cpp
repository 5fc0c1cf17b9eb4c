// quiltora-cli remove DB NAME: every MiniPic named NAME (lower-cased, and cut as the import cuts
// names) goes, then DB is written.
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
  if (const int code = openDatabaseArgument(context, argv[0], database, DatabaseUse::Change)) return code;
  std::string lowered = argv[1];
  lowerCaseAscii(lowered.data());
  // The name as the import stores it: a longer file name matches the MiniPic it became.
  char name[kNameBytes];
  cutMiniPicName(name, lowered.c_str());
  int removed = 0;
  for (MiniPic* m = database.head; m != nullptr;) {
    MiniPic* next = m->next;
    if (std::strcmp(m->name, name) == 0 && unlinkMiniPic(database, m)) ++removed;
    m = next;
  }
  if (removed == 0) return reportError(kExitInputOutput, "%s: no MiniPic named %s", argv[0], lowered.c_str());
  if (!saveDatabaseArgument(database)) return kExitInputOutput;
  reportLine(context, "removed %d", removed);
  return kExitSuccess;
}
