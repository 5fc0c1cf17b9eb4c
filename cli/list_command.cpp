// quiltora-cli list DB: one line per MiniPic, head first, counted from 1, control bytes in
// names escaped.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/cli_messages.h"
#include "cli/commands.h"
#include "cli/database_argument.h"

int runList(const CliContext& context, int argc, char** argv) {
  if (argc != 1) return reportError(kExitUsage, "usage: quiltora-cli list DB");
  installStatusPrinter(context);
  MiniPicDatabase database;
  if (const int code = openDatabaseArgument(context, argv[0], database, DatabaseUse::Read)) return code;
  // Names escaped wherever the list goes: a newline or tab in a name must not make another
  // line or column of it, nor a control byte reach a terminal.
  int index = 1;
  for (const MiniPic* m = database.head; m != nullptr; m = m->next, ++index)
    std::printf("%d\t%s\t%s\n", index, m->landscape ? "landscape" : "portrait", escapeControls(m->name).c_str());
  if (std::fflush(stdout) != 0)
    return reportError(kExitInputOutput, "the list cannot be written: %s", std::strerror(errno));
  return kExitSuccess;
}
