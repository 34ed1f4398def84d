#pragma once

#include <QStringList>

// One function per verb; args are the words after the verb. Exit codes: 0 success, 1 failure,
// 2 usage error.
int runDetect(const QStringList &args);
// Runs the import run on an extracted package (plodex-cli import).
int runImportCommand(const QStringList &args);
// Lints an extracted package for its authors (plodex-cli check).
int runCheckCommand(const QStringList &args);
// Reads the map IN and writes it to OUT (which may be IN) in the game's form.
int runFormat(const QStringList &args);
int runExtract(const QStringList &args);
// Lists the map's backups, newest first (plodex-cli backups).
int runBackups(const QStringList &args);
// Puts a backup back as the map (plodex-cli restore).
int runRestore(const QStringList &args);
// Prints the map's crops, stations and highest ids (plodex-cli show).
int runShow(const QStringList &args);
