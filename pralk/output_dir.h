// The folder the files are written into.
#ifndef PRALK_OUTPUT_DIR_H
#define PRALK_OUTPUT_DIR_H

namespace pralk {

// Makes `dir` the current directory, so that every file lands there, and checks
// that files can be made in it. On failure says why on stderr and returns false.
bool enterOutputDirectory(const char* dir);

// The same check for the current directory, when no DIR is given.
bool currentDirectoryTakesFiles();

}  // namespace pralk

#endif
