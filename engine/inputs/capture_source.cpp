// SPDX-License-Identifier: MIT
#include "engine/inputs/capture_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "d88/flux/flux_capture.h"
#include "d88/flux/kryoflux_reader.h"
#include "engine/inputs/temporary_file.h"
#include "engine/support/write_all.h"

namespace pralk {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t kSignatureBytes = 4096;

// A capture decoded for the run: each revolution's disk in its own temporary
// file, handed to the image that reads it.
struct DecodedCapture {
    std::string operand;
    std::int32_t revolutions = 0;
    int fds[d88::flux::kMaxRevolutions] = {};
    std::string name;  // as messages name the capture
    std::string names[d88::flux::kMaxRevolutions];
    FileId file;
};

// A deque: the names of one capture stay where they are as others are added.
std::deque<DecodedCapture>& captures() {
    static std::deque<DecodedCapture> all;
    return all;
}

// Whether each revolution of `c` went to an image: none is left to open.
bool everyRevolutionTaken(const DecodedCapture& c) {
    for (std::int32_t k = 0; k < c.revolutions; ++k) {
        if (c.fds[k] >= 0) {
            return false;
        }
    }
    return true;
}

d88::flux::Workspace& workspace() {
    static const std::unique_ptr<d88::flux::Workspace> work = std::make_unique<d88::flux::Workspace>();
    return *work;
}

d88::flux::Summary& summary() {
    static const std::unique_ptr<d88::flux::Summary> s = std::make_unique<d88::flux::Summary>();
    return *s;
}

// The file at `path`; false with errno set when it cannot be read, or is
// longer than `limit` (EFBIG).
bool readWhole(const char* path, Bytes& out, std::int64_t limit) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    out.clear();
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return n == 0;
        }
        out.insert(out.end(), buffer, buffer + n);
        if (static_cast<std::int64_t>(out.size()) > limit) {
            close(fd);
            errno = EFBIG;
            return false;
        }
    }
}

bool isFolder(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder of a stream set `operand` names: the folder itself, or that of one
// of its files; empty when it names none.
std::string streamFolder(const char* operand) {
    if (isFolder(operand)) {
        return operand;
    }
    if (d88::flux::kryoFluxTrackOfName(operand) < 0) {
        return {};
    }
    const char* slash = std::strrchr(operand, '/');
    return slash == nullptr ? std::string(".") : std::string(operand, static_cast<std::size_t>(slash - operand));
}

// The stream files of `folder`, by their names.
std::vector<std::string> streamFiles(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return files;
    }
    while (const dirent* entry = readdir(dir)) {
        if (d88::flux::kryoFluxTrackOfName(entry->d_name) >= 0) {
            files.push_back(folder + "/" + entry->d_name);
        }
    }
    closedir(dir);
    return files;
}

struct Written {
    DecodedCapture* capture;
    int error = 0;
};

bool toTemporaryFile(void* context, std::int32_t revolution, const std::uint8_t* data, std::int32_t length) {
    auto* written = static_cast<Written*>(context);
    DecodedCapture& c = *written->capture;
    while (c.revolutions <= revolution) {
        c.fds[c.revolutions] = makeTemporaryFile();
        if (c.fds[c.revolutions] < 0) {
            written->error = errno;
            return false;
        }
        ++c.revolutions;
    }
    int error = 0;
    if (!writeAll(c.fds[revolution], data, static_cast<std::size_t>(length), error)) {
        written->error = error;
        return false;
    }
    return true;
}

// The bytes of a capture: one file, or each file of a stream set.
struct CaptureFiles {
    Bytes single;
    std::vector<Bytes> streams;
    std::vector<d88::flux::StreamFile> streamFiles;
    d88::flux::CaptureInput input;
};

// Reads the capture's files: a stream set's from its folder, any other from
// `image`, which holds it open. False with errno set when one cannot be read.
bool readCaptureFiles(const char* operand, d88::D88Image& image, CaptureFiles& files) {
    const std::string folder = streamFolder(operand);
    if (folder.empty()) {
        std::uint8_t buffer[64 * 1024];
        for (std::int64_t pos = 0;; pos += static_cast<std::int64_t>(sizeof buffer)) {
            const std::int32_t n = image.readFileBytes(pos, buffer, static_cast<std::int32_t>(sizeof buffer));
            files.single.insert(files.single.end(), buffer, buffer + n);
            if (n < static_cast<std::int32_t>(sizeof buffer)) {
                break;
            }
        }
        if (image.ioErrors().count != 0) {
            errno = image.ioErrors().lastErrno;
            return false;
        }
        files.input.data = files.single.data();
        files.input.size = static_cast<std::int64_t>(files.single.size());
        return true;
    }
    const std::vector<std::string> names = streamFiles(folder);
    files.streams.resize(names.size());
    std::int64_t total = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!readWhole(names[i].c_str(), files.streams[i], kMaxStreamBytes - total)) {
            return false;
        }
        total += static_cast<std::int64_t>(files.streams[i].size());
        files.streamFiles.push_back({d88::flux::kryoFluxTrackOfName(names[i].c_str()), files.streams[i].data(),
                                     static_cast<std::int64_t>(files.streams[i].size())});
    }
    files.input.streams = files.streamFiles.data();
    files.input.streamCount = static_cast<std::int32_t>(files.streamFiles.size());
    return true;
}

DecodedCapture* findCapture(const char* operand) {
    for (DecodedCapture& c : captures()) {
        if (c.operand == operand) {
            return &c;
        }
    }
    return nullptr;
}

// A capture's signature where a D88 disk has its name: SCP and HFE files
// can look like a D88 image with a disk so named.
bool namedAsCapture(const char* name) {
    return std::strncmp(name, "SCP", 3) == 0 || std::strncmp(name, "HXCPICFE", 8) == 0 ||
           std::strncmp(name, "HXCHFEV3", 8) == 0;
}

bool hasCaptureSignature(d88::D88Image& image) {
    std::uint8_t head[kSignatureBytes];
    const std::int32_t n = image.readFileBytes(0, head, kSignatureBytes);
    const d88::flux::CaptureFormat format = d88::flux::detectCapture(head, n);
    // A stream alone goes by its name: its signature is one byte.
    return format == d88::flux::CaptureFormat::Scp || format == d88::flux::CaptureFormat::Hfe;
}

}  // namespace

bool isCapture(d88::D88Image& image, const char* operand, const OpenedImage& opened) {
    if (findCapture(operand) != nullptr) {
        return true;  // decoded already, as standard input is, being read once
    }
    switch (opened.problem) {
        case ImageProblem::None:
            // Only a disk named by a signature is looked at again.
            return namedAsCapture(image.diskName()) && hasCaptureSignature(image);
        case ImageProblem::NoHeader:
        case ImageProblem::NoSuchDisk:
        case ImageProblem::NotD88: {
            return d88::flux::kryoFluxTrackOfName(operand) >= 0 || hasCaptureSignature(image);
        }
        case ImageProblem::CannotRead: {
            if (opened.error != EISDIR) {
                return false;
            }
            const std::string folder = streamFolder(operand);
            return !folder.empty() && !streamFiles(folder).empty();
        }
        default:
            return false;
    }
}

std::int32_t decodeCapture(d88::D88Image& image, const char* operand, OpenedImage& opened, CaptureDecoding& met) {
    met.decodedNow = false;
    DecodedCapture* done = findCapture(operand);
    if (done != nullptr && !(everyRevolutionTaken(*done) && std::strcmp(operand, kStandardInput) != 0)) {
        return done->revolutions;
    }
    // A file named again once each of its revolutions was taken (a collection
    // that lists it twice) is decoded again; standard input is read once.
    CaptureFiles files;
    if (!readCaptureFiles(operand, image, files)) {
        opened.problem = ImageProblem::CannotRead;
        opened.error = errno;
        return 0;
    }
    if (done == nullptr) {
        done = &captures().emplace_back();
    }
    DecodedCapture& capture = *done;
    // Decoded again only once every descriptor was taken: none is left open.
    capture.revolutions = 0;
    capture.operand = operand;
    capture.name = opened.name;
    capture.file = opened.file;
    Written written{&capture};
    const bool converted = d88::flux::convertCapture(files.input, workspace(), summary(), toTemporaryFile, &written);
    met.decodedNow = true;
    met.name = opened.name;
    met.problems = summary().problems;
    met.noRevolution = false;
    if (!converted && written.error != 0) {
        opened.problem = ImageProblem::CannotKeep;
        opened.error = written.error;
        return 0;
    }
    for (std::int32_t k = 0; k < capture.revolutions; ++k) {
        capture.names[k] = std::string(opened.name) + " (revolution " + std::to_string(k) + ")";
    }
    if (capture.revolutions == 0) {
        met.noRevolution = true;
        opened.problem = ImageProblem::None;  // `met` says why
        opened.reason = kNoRevolution;
        return 0;
    }
    return capture.revolutions;
}

std::int32_t openCapture(d88::D88Image& image, const char* operand, OpenedImage& opened, std::int32_t disk,
                         RescueRule rule, CaptureDecoding& met) {
    const std::int32_t revolutions = decodeCapture(image, operand, opened, met);
    if (revolutions > 0) {
        opened = openCaptureDump(image, operand, 0, disk, rule);
    }
    return revolutions;
}

OpenedImage openCaptureDump(d88::D88Image& image, const char* operand, std::int32_t revolution, std::int32_t disk,
                            RescueRule rule) {
    OpenedImage out;
    out.name = operand;
    DecodedCapture* capture = findCapture(operand);
    if (capture == nullptr || revolution < 0 || revolution >= capture->revolutions || capture->fds[revolution] < 0) {
        out.problem = ImageProblem::CannotOpen;
        out.error = EBADF;
        return out;
    }
    out.name = capture->names[revolution].c_str();
    out.file = capture->file;
    // The image owns the descriptor from here.
    const int fd = capture->fds[revolution];
    capture->fds[revolution] = -1;
    if (!image.openDescriptor(fd)) {
        out.problem = ImageProblem::CannotOpen;
        out.error = errno;
        return out;
    }
    if (disk != 0) {
        out.name = capture->name.c_str();
        out.problem = ImageProblem::NoSuchDisk;
        return out;
    }
    if (!image.selectDisk(0)) {
        out.problem = ImageProblem::CannotRead;
        out.error = image.ioErrors().lastErrno;
        return out;
    }
    judgeSelectedDisk(image, rule, out);
    return out;
}

void closeCapture(const char* operand) {
    if (DecodedCapture* capture = findCapture(operand)) {
        for (std::int32_t k = 0; k < capture->revolutions; ++k) {
            if (capture->fds[k] >= 0) {
                close(capture->fds[k]);
                capture->fds[k] = -1;
            }
        }
    }
}

CaptureListing listCapture(d88::D88Image& image, const char* operand) {
    CaptureListing listing;
    CaptureFiles files;
    if (!readCaptureFiles(operand, image, files)) {
        listing.readError = errno;
        return listing;
    }
    listing.filesRead = true;
    listing.read = d88::flux::readCapture(files.input, workspace(), summary());
    listing.summary = &summary();
    return listing;
}

}  // namespace pralk
