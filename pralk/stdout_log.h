// SPDX-License-Identifier: MIT
// The command's standard output, kept in a buffer of its own and written with
// write(2): the cut's "cutting ... NAME" lines and the check's report, its
// collection's lines and its JSON lines. It is written at a flush of standard
// output, when the buffer fills (the whole lines it holds), at each line when
// standard output is a terminal, and by the handler of a signal that ends the
// run (the whole lines it holds), so that output redirected to a file ends on a
// whole line and names the files replaced before the signal, at no extra write
// on a run that ends as it should.
#ifndef PRALK_STDOUT_LOG_H
#define PRALK_STDOUT_LOG_H

#include <cstddef>

namespace pralk {

// Adds `length` bytes of text.
void logText(const char* text, std::size_t length);

// Whole lines go out once the log holds `bytes` of them (4096 unless set).
void setLogBlock(std::size_t bytes);

// Adds "cutting ... NAME" and a line end.
void logCutting(const char* name);

// Writes what the log holds and has not written yet. False when this write or
// one the log made on its own since the last flush failed, with the errno of the
// first failure in `error`; what it could not write is dropped.
bool flushCutLog(int& error);

// For a signal handler: writes the whole lines the log holds, with only
// async-signal-safe calls and no report. A flush in progress when the signal
// came is left to finish what it writes.
void flushCutLogForSignal();

// Until the run ends, a SIGINT, SIGTERM or SIGHUP left at its default writes the
// whole lines the log holds before it ends the run, as it would have ended it.
// For a run that replaces no file (whose own handler removes its temporary file).
void flushLogOnSignals();

}  // namespace pralk

#endif
