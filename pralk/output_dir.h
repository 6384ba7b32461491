// SPDX-License-Identifier: MIT
// The folder the files are written into.
#ifndef PRALK_OUTPUT_DIR_H
#define PRALK_OUTPUT_DIR_H

namespace pralk {

// Makes `dir` the current directory, so that every file lands there, and checks
// that files can be made in it. On failure says why on stderr and returns false.
bool enterOutputDirectory(const char* dir);

// The same check for the current directory, when no DIR is given.
bool currentDirectoryTakesFiles();

// Flushes to the disk the folders that synced files were renamed in (nothing
// when no file was synced); says on stderr which one could not be, naming the
// current one as DIR was given. Call it after the last file is written.
bool syncOutputFolders();

}  // namespace pralk

#endif
