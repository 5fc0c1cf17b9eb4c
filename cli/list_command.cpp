// quiltora-cli list DB: one line per MiniPic, head first, counted from 1.
#include <cstdio>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/database_argument.h"
#include "database/open_database.h"

int runList(int argc, char** argv) {
  if (argc != 1) return reportError(kExitUsage, "usage: quiltora-cli list DB");
  installStatusPrinter();
  if (const int code = openDatabaseArgument(argv[0])) return code;
  int index = 1;
  for (const MiniPic* m = openDatabase()->head; m != nullptr; m = m->next, ++index)
    std::printf("%d\t%s\t%s\n", index, m->landscape ? "landscape" : "portrait", m->name);
  if (std::fflush(stdout) != 0) return reportError(kExitInputOutput, "the list cannot be written");
  return kExitSuccess;
}
