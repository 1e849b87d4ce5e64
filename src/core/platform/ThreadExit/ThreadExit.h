#pragma once

// A thread that ends runs the destructors of the thread_local objects it used. The Windows build's
// runtime (MinGW-w64's winpthreads with GCC's emulated TLS) frees a thread's thread_local storage
// before it runs those destructors, so each one reads freed memory; the batch's workers and
// publishers end while the program goes on, and one such destructor crashes the process now and
// then. The program's own thread_local objects are therefore trivially destructible; this keeps Qt
// from making one on a thread. Call it first thing in main, before any Qt object or regular
// expression is made.
void prepareThreadExit();
