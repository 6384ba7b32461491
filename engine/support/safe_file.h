// SPDX-License-Identifier: MIT
// Replacing a file whole, so that its name never holds a part of it: the new
// content goes into a temporary file created exclusively beside the name (never
// through a link), which is renamed over the name only once it is complete. On a
// failure, and on SIGINT, SIGTERM or SIGHUP, the temporary file is removed and the
// name keeps what it held. Only SIGKILL or a crash leaves a temporary file behind:
// "NAME.pralk-" and six letters or digits.
//
// Durability::Synced also waits for the disk: the temporary file is flushed
// (fsync) before its rename, and the folder it was renamed in is noted, to be
// flushed once by syncReplacedFolders after the last rename, so that the new name
// survives a loss of power too. A failing flush fails the file (a failing fsync
// may have dropped the data it could not write, so it is never tried again).
#ifndef ENGINE_SUPPORT_SAFE_FILE_H
#define ENGINE_SUPPORT_SAFE_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace pralk {

// A file as the file system knows it, whatever path or link reaches it.
struct FileId {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// The file at `path`, following links; unknown when it cannot be looked up.
FileId fileIdOf(const char* path);

// The index among `files` (count of them) of the file `path` reaches, through any
// link; -1 when it is none of them or cannot be looked up. For a writer that must
// refuse, before it writes anything, an output that would stand for an input.
std::int32_t fileAmong(const char* path, const FileId* files, std::int32_t count);

// Work a front end must do when a signal ends the run, such as writing out a
// log it buffers so that it names the files replaced so far: called by the
// handler after the temporary file is removed, so only async-signal-safe calls.
using SignalFlush = void (*)();
void setSignalFlush(SignalFlush flush);

// How far a replacement goes before it counts as done.
enum class Durability {
    Cached,  // renamed once written; the system puts it on the disk in its own time
    Synced,  // flushed to the disk before the rename; its folder flushed by syncReplacedFolders
};

class ReplacementFile {
public:
    // Where a replacement stopped.
    enum class Failure {
        None,
        Create,   // the name cannot take a new file: a directory, a file the user may not write, or no temporary file
        Write,    // writing or closing the temporary file failed
        Sync,     // flushing the temporary file to the disk failed (Durability::Synced)
        Replace,  // the rename over the name failed
        Keep,     // the name is one of the files `keep` given to begin
    };

    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Starts replacing `name`, relative to the current directory. An existing
    // regular file passes its permission bits on; otherwise the new file gets the
    // mode a plain create gives. A link at the name is replaced, not followed.
    // The files of `keep` (keepCount of them, say the images a run reads) are never
    // replaced: a name that is one of them fails with Keep.
    bool begin(const char* name, const FileId* keep, std::int32_t keepCount,
               Durability durability = Durability::Cached);
    bool write(const std::uint8_t* data, std::size_t length);
    // Closes the temporary file and renames it over the name; with
    // Durability::Synced, flushes it first and notes its folder.
    bool commit();

    Failure failure() const { return failure_; }
    // The errno of the failure; for Keep, the index into `keep` of the file the name is.
    int error() const { return error_; }

private:
    bool fail(Failure failure, int error);
    void removeTemporary();

    int fd_ = -1;
    const char* name_ = nullptr;
    Durability durability_ = Durability::Cached;
    Failure failure_ = Failure::None;
    int error_ = 0;
};

// Flushes to the disk (fsync) each folder that a synced replacement renamed a
// file in since the last call, and forgets them; call it after the last rename.
// Folders are named as the replaced names gave them, relative to the current
// directory, which must stay the same in between. False when a folder could not
// be flushed (its renames may not survive a loss of power), with that folder in
// `folder` (valid until the next replacement) and the errno in `error`; the other
// folders are flushed all the same.
bool syncReplacedFolders(const char*& folder, int& error);

}  // namespace pralk

#endif
