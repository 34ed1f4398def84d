#pragma once

#include <QString>

// A request from outside to end the program (SIGTERM, SIGINT, SIGHUP; on Windows Ctrl+C,
// Ctrl+Break and the closing of the console), taken as a stop of the run at its next safe point
// instead of an end in the middle of a write: the checked writes fail with reason(), their
// temporary files are removed, and the map is either the old one or the new one.
namespace Interruption {
// From here on, those requests are noted instead of ending the process. Only a program that
// looks at requested() at its safe points may do this.
void catchRequests();
// A request has come (safe to ask from any thread, as often as wanted).
bool requested();
// Why the run ends: "přerušeno signálem SIGTERM"; empty while no request has come.
QString reason();
// What the request came by, as it follows "přerušeno" or "Ukončeno": "signálem SIGTERM"; empty
// while no request has come.
QString source();
#ifndef Q_OS_WIN
// From here on, each request also writes one byte to fd (the writing end of a pipe or socket, not
// blocking), so that an event loop watching the other end learns of it; -1 stops that.
void wakeOnRequest(int fd);
#endif
} // namespace Interruption
