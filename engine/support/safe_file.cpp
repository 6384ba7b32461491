// SPDX-License-Identifier: MIT
#include "engine/support/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/support/write_all.h"

namespace pralk {

namespace {

constexpr const char* kTemporaryMark = ".pralk-";
constexpr int kSuffixLength = 6;
constexpr int kCreateAttempts = 100;
constexpr mode_t kPermissionBits = 0777;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file in progress, for the signal handler; one at a time.
char temporaryPath[256];
volatile std::sig_atomic_t temporaryExists = 0;
// The front end's last words, set once before any replacement begins.
SignalFlush signalFlush = nullptr;

extern "C" void removeTemporaryAndDie(int sig) {
    if (temporaryExists != 0) {
        unlink(temporaryPath);
    }
    // The exit that would write out what the front end holds does not come.
    if (signalFlush != nullptr) {
        signalFlush();
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

void setSignalFlush(SignalFlush flush) { signalFlush = flush; }

namespace {

// Once, before the first temporary file: a signal left at its default ends the
// process, so it removes the file first. One ignored or handled by whoever runs
// us stays as it is.
void watchSignals() {
    static bool watching = false;
    if (watching) {
        return;
    }
    watching = true;
    struct sigaction action {};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    for (const int sig : kCleanupSignals) {
        struct sigaction old {};
        if (sigaction(sig, &action, &old) == 0 && old.sa_handler != SIG_DFL) {
            sigaction(sig, &old, nullptr);
        }
    }
}

// The folders that synced replacements renamed files in, until they are flushed:
// one, the output folder, in every run so far; a full table is flushed at once.
// At file scope beside the signal state, as the mechanism's own: every writer's
// synced replacement notes its folder here, so that the run flushes each folder
// once, after the last rename, whichever writers replaced files in it.
constexpr int kPendingFolders = 8;
char pendingFolders[kPendingFolders][sizeof temporaryPath];
int pendingCount = 0;
// The first folder of the table that could not be flushed, for the next
// syncReplacedFolders to report.
char failedFolder[sizeof temporaryPath];
int failedError = 0;

bool syncFolder(const char* folder, int& error) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const bool synced = fsync(fd) == 0;
    error = synced ? 0 : errno;
    close(fd);
    return synced;
}

void flushPendingFolders() {
    for (int k = 0; k < pendingCount; ++k) {
        int error = 0;
        if (!syncFolder(pendingFolders[k], error) && failedError == 0) {
            std::memcpy(failedFolder, pendingFolders[k], sizeof failedFolder);
            failedError = error;
        }
    }
    pendingCount = 0;
}

// Notes the folder that holds `name`: "." for a bare name, else all before its
// last slash ("/" for a name at the root). `name` fits a temporary path.
void noteFolderOf(const char* name) {
    char folder[sizeof temporaryPath];
    const char* slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        std::memcpy(folder, ".", 2);
    } else {
        const std::size_t length = slash == name ? 1 : static_cast<std::size_t>(slash - name);
        std::memcpy(folder, name, length);
        folder[length] = '\0';
    }
    for (int k = 0; k < pendingCount; ++k) {
        if (std::strcmp(pendingFolders[k], folder) == 0) {
            return;
        }
    }
    if (pendingCount == kPendingFolders) {
        flushPendingFolders();
    }
    std::memcpy(pendingFolders[pendingCount++], folder, sizeof folder);
}

// Six letters or digits that differ between processes and between calls; the
// exclusive create, not the name, is what keeps two writers apart.
void makeSuffix(char* out) {
    static std::uint64_t counter = 0;
    static const auto pid = static_cast<std::uint64_t>(getpid());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = (pid << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15ULL);
    // splitmix64's finaliser spreads every input bit over the output.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < kSuffixLength; ++i) {
        out[i] = kAlphabet[x % (sizeof kAlphabet - 1)];
        x /= sizeof kAlphabet - 1;
    }
    out[kSuffixLength] = '\0';
}

// The owner's write bit answers for the owner; anyone else asks the system.
bool mayWrite(const char* name, const struct stat& st) {
    static const uid_t euid = geteuid();
    if (st.st_uid == euid && (st.st_mode & S_IWUSR) != 0) {
        return true;
    }
    return faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
}

}  // namespace

FileId fileIdOf(const char* path) {
    struct stat st {};
    if (stat(path, &st) != 0) {
        return FileId{};
    }
    return FileId{true, st.st_dev, st.st_ino};
}

std::int32_t fileAmong(const char* path, const FileId* files, std::int32_t count) {
    const FileId id = fileIdOf(path);
    for (std::int32_t k = 0; k < count && id.known; ++k) {
        if (files[k].known && files[k].device == id.device && files[k].inode == id.inode) {
            return k;
        }
    }
    return -1;
}

ReplacementFile::~ReplacementFile() { removeTemporary(); }

bool ReplacementFile::fail(Failure failure, int error) {
    failure_ = failure;
    error_ = error;
    removeTemporary();
    return false;
}

void ReplacementFile::removeTemporary() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (temporaryExists != 0) {
        unlink(temporaryPath);
        temporaryExists = 0;
    }
}

bool ReplacementFile::begin(const char* name, const FileId* keep, std::int32_t keepCount, Durability durability) {
    if (fd_ >= 0 || temporaryExists != 0) {
        return fail(Failure::Create, EBUSY);
    }
    name_ = name;
    durability_ = durability;
    failure_ = Failure::None;
    error_ = 0;
    bool keepMode = false;
    struct stat st {};
    if (lstat(name, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return fail(Failure::Create, EISDIR);
        }
        if (S_ISREG(st.st_mode)) {
            for (std::int32_t k = 0; k < keepCount; ++k) {
                if (keep[k].known && st.st_dev == keep[k].device && st.st_ino == keep[k].inode) {
                    return fail(Failure::Keep, k);
                }
            }
            // A file the user may not write stays as it is, as a plain create would leave it.
            if (!mayWrite(name, st)) {
                return fail(Failure::Create, errno);
            }
            keepMode = true;
        }
    } else if (errno != ENOENT) {
        return fail(Failure::Create, errno);
    }

    watchSignals();
    const int prefix = std::snprintf(temporaryPath, sizeof temporaryPath, "%s%s", name, kTemporaryMark);
    if (prefix < 0 || static_cast<std::size_t>(prefix) + kSuffixLength >= sizeof temporaryPath) {
        return fail(Failure::Create, ENAMETOOLONG);
    }
    for (int attempt = 0; fd_ < 0; ++attempt) {
        makeSuffix(temporaryPath + prefix);
        // Marked before it exists: a signal during the create removes what it made.
        // The fence keeps the name's bytes ahead of the mark for the handler.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        temporaryExists = 1;
        // The kernel applies the umask to 0666, as for any new file.
        fd_ = open(temporaryPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            const int error = errno;
            temporaryExists = 0;
            if (error != EEXIST || attempt + 1 == kCreateAttempts) {
                return fail(Failure::Create, error);
            }
        }
    }
    if (keepMode && fchmod(fd_, st.st_mode & kPermissionBits) != 0) {
        return fail(Failure::Create, errno);
    }
    return true;
}

bool ReplacementFile::write(const std::uint8_t* data, std::size_t length) {
    if (fd_ < 0) {
        return false;
    }
    int error = 0;
    return writeAll(fd_, data, length, error) || fail(Failure::Write, error);
}

bool ReplacementFile::commit() {
    if (fd_ < 0) {
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    // Once only: after a failed fsync the system may count the pages it could not
    // write as clean, so a second one could succeed with the data lost.
    if (durability_ == Durability::Synced && fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        return fail(Failure::Sync, error);
    }
    if (close(fd) != 0) {
        return fail(Failure::Write, errno);
    }
    if (rename(temporaryPath, name_) != 0) {
        return fail(Failure::Replace, errno);
    }
    // Cleared only after the rename: a signal in between removes nothing that exists.
    temporaryExists = 0;
    if (durability_ == Durability::Synced) {
        noteFolderOf(name_);
    }
    return true;
}

bool syncReplacedFolders(const char*& folder, int& error) {
    flushPendingFolders();
    folder = nullptr;
    error = failedError;
    if (failedError == 0) {
        return true;
    }
    failedError = 0;
    folder = failedFolder;
    return false;
}

}  // namespace pralk
