#pragma once

#include <QStringList>

// One function per verb; args are the words after the verb. Exit codes: 0 success, 1 failure,
// 2 usage error.
int runDetect(const QStringList &args);
// Reads the map IN and writes it to OUT (which may be IN) in the game's form.
int runFormat(const QStringList &args);
