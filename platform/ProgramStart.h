#pragma once

// What each of our programs does first, before it makes its application object, and last, once
// every object of its own is gone.
namespace ProgramStart {
// On Windows, Qt's regular expressions run without their JIT compiler. Its per-thread stack is a
// thread_local object; with the mingw-w64 runtime a thread's emulated thread-local storage is
// freed before such an object's destructor runs, so a worker thread that matched a pattern ends
// in a use after free that leaves the runtime's key lock taken, and the program hangs when it
// exits. Nothing is changed elsewhere.
void prepare();

// Ends the program with the exit code. On Windows the process ends here, after the C streams are
// flushed, without the runtime's own shutdown: every file of ours is closed by then, and that
// shutdown (the thread keys of the mingw-w64 runtime) is where a program whose window has closed
// could still hang. Elsewhere the code is returned for main to return.
int finish(int code);
} // namespace ProgramStart
