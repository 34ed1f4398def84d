#pragma once

// What each of our programs does first, before it makes its application object.
namespace ProgramStart {
// On Windows, Qt's regular expressions run without their JIT compiler. Its per-thread stack is a
// thread_local object; with the mingw-w64 runtime a thread's emulated thread-local storage is
// freed before such an object's destructor runs, so a worker thread that matched a pattern ends
// in a use after free that leaves the runtime's key lock taken, and the program hangs when it
// exits. Nothing is changed elsewhere.
void prepare();
} // namespace ProgramStart
