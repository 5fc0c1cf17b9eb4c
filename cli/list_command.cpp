// quiltora-cli list DB: one line per MiniPic, head first, counted from 1.
#include <cstdio>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/database_argument.h"

int runList(const CliContext& context, int argc, char** argv) {
  if (argc != 1) return reportError(kExitUsage, "usage: quiltora-cli list DB");
  installStatusPrinter(context);
  MiniPicDatabase database;
  if (const int code = openDatabaseArgument(argv[0], database)) return code;
  int index = 1;
  for (const MiniPic* m = database.head; m != nullptr; m = m->next, ++index)
    std::printf("%d\t%s\t%s\n", index, m->landscape ? "landscape" : "portrait", m->name);
  if (std::fflush(stdout) != 0) return reportError(kExitInputOutput, "the list cannot be written");
  return kExitSuccess;
}
