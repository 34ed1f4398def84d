#pragma once

#include <QStringList>

// One function per verb; args are the words after the verb. Exit codes: 0 success, 1 failure,
// 2 usage error.
int runDetect(const QStringList &args);
int runExtract(const QStringList &args);
