// SPDX-License-Identifier: MIT
// The cut's log on standard output, a "cutting ... NAME" line for each file, kept
// in a buffer of its own and written with write(2): at a flush of standard
// output, when the buffer fills, at once when standard output is a terminal, and
// by the handler of a signal that ends the run, so that a log redirected to a file
// still names the files replaced before the signal, at no extra write on a run
// that ends as it should.
#ifndef PRALK_CUT_LOG_H
#define PRALK_CUT_LOG_H

namespace pralk {

// Adds "cutting ... NAME" and a line end.
void logCutting(const char* name);

// Writes what the log holds and has not written yet. False when a write failed,
// with its errno in `error`; what it could not write is dropped.
bool flushCutLog(int& error);

// The same for a signal handler: only async-signal-safe calls, no report. A flush
// in progress when the signal came is left to finish what it writes.
void flushCutLogForSignal();

}  // namespace pralk

#endif
