// SPDX-License-Identifier: MIT
// d88info: shows what a D88 image holds, so that a user can see why a cut found
// nothing or broke off.
//
//   d88info IMAGE        one line per disk:   DISK MEDIA TYPE[write-protected] TRACKS SECTORS SIZE [NAME]
//   d88info IMAGE DISK   one line per track:  TRACK C/H/R/N[FLAGS] C/H/R/N ...
//   d88info -h | -V      help, version
//
// A track counts as present when its listing gives at least one sector ID.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "d88/d88_image.h"
#include "d88/disk_number.h"

namespace {

// A count field can say 65535 records; a listing that fills this much may have
// been cut short (only records with count 0 let it grow so long).
constexpr std::int32_t kMaxListedIds = 65536;
d88::SectorRecord records[kMaxListedIds];

d88::D88Image image;

const char* mediaName(std::int32_t media) {
    switch (media) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        default:
            return "-";
    }
}

// Disk names are bytes from the file: anything outside printable ASCII is shown
// as \xHH, so that no name can send control sequences to a terminal or break a
// line. A space stays a space.
void printName(const char* name) {
    for (const char* p = name; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '\\') {
            std::fputs("\\\\", stdout);
        } else if (byte >= 0x20 && byte < 0x7F) {
            std::putchar(byte);
        } else {
            std::printf("\\x%02X", byte);
        }
    }
}

// The number of records listed for `track` into `records`.
std::int32_t listTrack(std::int32_t track) { return image.listSectorRecords(track, records, kMaxListedIds); }

// A status text as one field: "data CRC error" becomes "data-CRC-error".
void printWord(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        std::putchar(*p == ' ' ? '-' : *p);
    }
}

// What a record says beside its ID, when it says anything, as
// [density=0x40:FM,deleted=0x10,status=0xB0:data-CRC-error]: only the bytes that
// are not 0, each with its value and, where it has one, its meaning.
void printFlags(const d88::RecordFlags& flags) {
    if (flags.isPlain()) {
        return;
    }
    const char* separator = "[";
    if (flags.density != 0) {
        std::printf("%sdensity=0x%02X%s", separator, flags.density, flags.density == d88::kSingleDensity ? ":FM" : "");
        separator = ",";
    }
    if (flags.deleted != 0) {
        std::printf("%sdeleted=0x%02X%s", separator, flags.deleted,
                    flags.deleted == d88::kDeletedData ? ":deleted-data" : "");
        separator = ",";
    }
    if (flags.status != 0) {
        char other[12];
        std::printf("%sstatus=0x%02X:", separator, flags.status);
        printWord(d88::statusText(flags.status, other));
    }
    std::putchar(']');
}

// What the tracks that hold records have in common: how many records each holds
// and their size code, each -1 where they differ.
struct DiskShape {
    std::int32_t tracks = 0;
    std::int32_t sectors = -1;
    std::int32_t sizeCode = -1;
};

DiskShape diskShape() {
    DiskShape shape;
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        const std::int32_t count = listTrack(t);
        if (count == 0) {
            continue;
        }
        const std::int32_t firstCode = records[0].n;
        std::int32_t code = firstCode;
        for (std::int32_t i = 1; i < count && code >= 0; ++i) {
            code = records[i].n == firstCode ? code : -1;
        }
        if (shape.tracks == 0) {
            shape.sectors = count;
            shape.sizeCode = code;
        }
        shape.sectors = count == shape.sectors ? shape.sectors : -1;
        shape.sizeCode = code == shape.sizeCode ? shape.sizeCode : -1;
        ++shape.tracks;
    }
    return shape;
}

// " SECTORS SIZE": the records of a track and their size in bytes where every
// track agrees, "mixed" where they do not, "-" for a disk without a track (and a
// size code too large for any sector).
void printShape(const DiskShape& shape) {
    if (shape.tracks == 0) {
        std::fputs(" - -", stdout);
        return;
    }
    if (shape.sectors < 0) {
        std::fputs(" mixed", stdout);
    } else {
        std::printf(" %d", static_cast<int>(shape.sectors));
    }
    if (shape.sizeCode < 0) {
        std::fputs(" mixed", stdout);
    } else if (shape.sizeCode > d88::kMaxSizeCode) {
        std::fputs(" -", stdout);
    } else {
        std::printf(" %d", 128 << shape.sizeCode);
    }
}

// False when a disk the scan found could not be selected.
bool printDisks(const char* path) {
    bool all = true;
    for (std::int32_t k = 0; k < image.diskCount(); ++k) {
        // A disk the scan found has a header that was read in full; only a file
        // that changed since cannot be selected.
        if (!image.selectDisk(k)) {
            std::fprintf(stderr, "d88info: %s: disk %d can no longer be read\n", path, static_cast<int>(k));
            all = false;
            continue;
        }
        const DiskShape shape = diskShape();
        // The flag rides on the type, so that the name stays the last field.
        std::printf("%d 0x%02X %s%s %d", static_cast<int>(k), static_cast<unsigned>(image.mediaType()),
                    mediaName(image.mediaType()), image.writeProtected() ? "[write-protected]" : "",
                    static_cast<int>(shape.tracks));
        printShape(shape);
        if (image.diskName()[0] != '\0') {
            std::putchar(' ');
            printName(image.diskName());
        }
        std::putchar('\n');
    }
    return all;
}

void printTracks(const char* path) {
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        const std::int32_t count = listTrack(t);
        if (count == 0) {
            continue;
        }
        if (count == kMaxListedIds) {
            std::fprintf(stderr, "d88info: %s: track %d: only the first %d sector IDs are shown\n", path,
                         static_cast<int>(t), static_cast<int>(kMaxListedIds));
        }
        std::printf("%d", static_cast<int>(t));
        for (std::int32_t i = 0; i < count; ++i) {
            const d88::SectorRecord& rec = records[i];
            std::printf(" %u/%u/%u/%u", rec.c, rec.h, rec.r, rec.n);
            printFlags(rec.flags);
        }
        std::putchar('\n');
    }
}

constexpr const char* kUsage = "Usage: d88info IMAGE [DISK]\n";

constexpr const char* kHelp =
    "Usage: d88info [OPTION]... IMAGE [DISK]\n"
    "Shows the disks of the D88 image IMAGE, one line each, or with DISK the sector\n"
    "IDs of each track of that disk (from 0), one track a line, with a record's\n"
    "density, deleted and status bytes after its ID where they are not 0.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options, for an IMAGE whose name begins with '-'\n"
    "\n"
    "Options come before IMAGE. The manual page d88info(1) tells the line formats.\n";

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Returns -1 when the run goes on with argv[optind] onwards, else the exit status.
int parseOptions(int argc, char** argv) {
    // getopt names the command by argv[0]; its messages say "d88info" however the
    // command was started.
    static char commandName[] = "d88info";
    if (argc > 0) {
        argv[0] = commandName;
    }
    // '+': the options end at IMAGE, so that a DISK such as -1 is read as a DISK
    // and refused as not a disk number.
    for (;;) {
        switch (getopt_long(argc, argv, "+hV", kLongOptions, nullptr)) {
            case -1:
                return -1;
            case 'h':
                std::fputs(kHelp, stdout);
                return 0;
            case 'V':
                std::puts("d88info " PRALK_VERSION);
                return 0;
            default:  // getopt has named the option
                std::fputs(kUsage, stderr);
                return 1;
        }
    }
}

// The status of a run that has printed all it had to: 1 when standard output
// failed on the way.
int finishOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "d88info: cannot write to standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int run(int argc, char** argv) {
    const int status = parseOptions(argc, argv);
    if (status != -1) {
        // --help and --version answer on standard output: losing the answer is no success.
        return status == 0 ? finishOutput() : status;
    }
    const int operands = argc - optind;
    if (operands != 1 && operands != 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const char* path = argv[optind];
    std::int32_t disk = -1;
    if (operands == 2 && !d88::parseDiskNumber(argv[optind + 1], disk)) {
        std::fprintf(stderr, "d88info: %s: not a disk number\n", argv[optind + 1]);
        return 1;
    }
    errno = 0;
    if (!image.open(path)) {
        std::fprintf(stderr, "d88info: cannot open %s: %s\n", path, std::strerror(errno));
        return 1;
    }
    if (image.diskCount() == 0) {
        // A file that fails to read is not a file without a disk.
        if (image.ioErrors().count != 0) {
            std::fprintf(stderr, "d88info: cannot read %s: %s\n", path, std::strerror(image.ioErrors().lastErrno));
        } else {
            std::fprintf(stderr, "d88info: %s: no complete D88 disk header in the file\n", path);
        }
        return 1;
    }
    bool complete = true;
    if (operands == 1) {
        complete = printDisks(path);
    } else if (image.selectDisk(disk)) {
        printTracks(path);
    } else if (image.ioErrors().count != 0) {
        std::fprintf(stderr, "d88info: cannot read %s: %s\n", path, std::strerror(image.ioErrors().lastErrno));
        return 1;
    } else {
        std::fprintf(stderr, "d88info: %s: no disk %d; the image holds disks 0 to %d\n", path, static_cast<int>(disk),
                     static_cast<int>(image.diskCount()) - 1);
        return 1;
    }
    // A listing cut short by a failing file is not what the disk holds.
    if (image.ioErrors().count != 0) {
        std::fprintf(stderr, "d88info: cannot read %s: %s\n", path, std::strerror(image.ioErrors().lastErrno));
        complete = false;
    }
    const int outputStatus = finishOutput();
    return complete ? outputStatus : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
