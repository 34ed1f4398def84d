#pragma once

#include "cli/Command.h"

#include <memory>
#include <vector>

class QTextStream;

// The verbs, in the order a user meets them: look around, lint a package, import it, then the
// tools.
std::unique_ptr<Command> makeDetectCommand(); // prints the folders start-up finds
std::unique_ptr<Command> makeCheckCommand(); // lints a package for its authors
std::unique_ptr<Command> makeImportCommand(); // the wizard's import without a window
std::unique_ptr<Command> makeRemoveCommand(); // takes a crop out of the map again
std::unique_ptr<Command> makeShowCommand(); // prints what a map holds
std::unique_ptr<Command> makeVerifyCommand(); // reports what is wrong with a map
std::unique_ptr<Command> makeBackupsCommand(); // lists the map's backups
std::unique_ptr<Command> makeRestoreCommand(); // puts a backup back as the map
std::unique_ptr<Command> makeExtractCommand(); // unpacks an archive as the extraction page does
std::unique_ptr<Command> makeFormatCommand(); // reads a map and writes it in the game's form
std::vector<std::unique_ptr<Command>> makeCommands();

// The whole of plodex-cli: args are the words after the program's name. Exit codes: 0 success,
// 1 failure, 2 usage error.
int runCli(const QStringList &args, QTextStream &out, QTextStream &err);
