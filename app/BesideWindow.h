#pragma once

#include <functional>

// Runs work on a thread of its own while the window goes on working (it repaints, takes input,
// can be closed), and returns once the work has ended. Reading a big map takes a second or
// more; the window must not freeze meanwhile. The work must neither touch a widget nor throw.
void runBesideWindow(const std::function<void()> &work);
