// The folder the files are written into.
#ifndef TOOL_OUTPUT_DIR_H
#define TOOL_OUTPUT_DIR_H

namespace pralk {

// Makes `dir` the current directory, so that every file lands there, and checks
// that files can be made in it. On failure says why on stderr and returns false.
bool enterOutputDirectory(const char* dir);

}  // namespace pralk

#endif
