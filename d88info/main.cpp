// SPDX-License-Identifier: MIT
// d88info: shows what a D88 image holds, so that a user can see why a cut found
// nothing or broke off.
//
//   d88info IMAGE        one line per disk:   DISK MEDIA TYPE[write-protected][FORMAT] TRACKS SECTORS SIZE [NAME]
//   d88info IMAGE DISK   one line per track:  TRACK C/H/R/N[FLAGS] C/H/R/N ...
//   d88info -h | -V      help, version
//
// A track counts as present when its listing gives at least one sector ID. IMAGE
// is opened as pralk opens it (a path, "-", a pipe) and refused by the same rule
// when it is not a D88 image. An IMD or raw image is shown as the D88 disk pralk
// reads it as, its format (IMD, raw) after the type and an IMD comment's first
// line as its name. A line is printed only once everything it says has
// been read: a read that fails on the way leaves its line out, never half right.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "d88/d88_image.h"
#include "engine/inputs/capture_source.h"
#include "engine/inputs/image_end.h"
#include "engine/inputs/image_format.h"
#include "engine/inputs/image_kind.h"
#include "engine/inputs/image_source.h"
#include "engine/render/capture_lines.h"
#include "engine/render/image_lines.h"
#include "engine/render/image_problem.h"
#include "engine/support/disk_number.h"

namespace {

// A count field can say 65535 records; a listing that fills this much may have
// been cut short (only records with count 0 let it grow so long).
constexpr std::int32_t kMaxListedIds = 65536;
d88::SectorRecord records[kMaxListedIds];

d88::D88Image image;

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

// A message about a line stands after the lines before it where standard output
// and standard error are one file (2>&1), as a log has them.
void flushBeforeMessage() { std::fflush(stdout); }

// Says when the file ends before disk k does, as its size field gives it (an
// incomplete download, say): the lines still show what the file holds of it.
void noteCutShort(const char* name, std::int32_t k) {
    pralk::CutShort translated{};
    if (pralk::imageOrigin(image).format != pralk::ImageFormat::D88) {
        if (pralk::findCutShort(image, translated)) {
            char note[160];
            pralk::renderCutShort(translated, note, sizeof note);
            flushBeforeMessage();
            std::fprintf(stderr, "d88info: %s: %s\n", name, note);
        }
        return;
    }
    if (image.diskCutShort(k)) {
        // In pralk's words, so that both commands say it alike.
        char note[160];
        pralk::renderCutShort(pralk::CutShort{k, image.fileSize(), image.diskEnd(k)}, note, sizeof note);
        flushBeforeMessage();
        std::fprintf(stderr, "d88info: %s: %s\n", name, note);
    }
}

// Hands `say` the whole text `render(out, size)` makes, which returns the length
// the whole text needs, as snprintf does.
template <typename Render, typename Say>
void sayRendered(Render render, Say say) {
    char room[4096];
    const std::size_t length = render(room, sizeof room);
    if (length < sizeof room) {
        say(room);
        return;
    }
    std::vector<char> whole(length + 1);
    render(whole.data(), whole.size());
    say(whole.data());
}

// A flux capture: its summary, then its problems. False when no revolution of
// it could be read.
bool printCapture(const char* operand) {
    const pralk::CaptureListing listing = pralk::listCapture(image, operand);
    if (!listing.filesRead) {
        sayRendered(
            [&](char* out, std::size_t size) {
                return pralk::renderReadFailureLine("d88info", operand, listing.readError, out, size);
            },
            [](const char* text) { std::fputs(text, stderr); });
        return false;
    }
    if (listing.read) {
        sayRendered([&](char* out,
                        std::size_t size) { return pralk::renderCaptureSummary(operand, *listing.summary, out, size); },
                    [](const char* text) { std::fputs(text, stdout); });
    }
    sayRendered(
        [&](char* out, std::size_t size) {
            return pralk::renderCaptureProblems("d88info", operand, listing.summary->problems, out, size);
        },
        [](const char* text) { std::fputs(text, stderr); });
    return listing.listed();
}

// Whether a read failed since `before` (a count of the image's I/O errors).
bool readFailedSince(std::int32_t before) { return image.ioErrors().count != before; }

// False when a disk the scan found could not be listed. Disk 0 was selected and
// judged a D88 disk when the image was opened; each later one is judged here, as
// pralk judges the disk it is told to cut, and the first that is not one ends
// the listing.
bool printDisks(const char* name) {
    bool all = true;
    for (std::int32_t k = 0; k < image.diskCount(); ++k) {
        const std::int32_t errorsBefore = image.ioErrors().count;
        // A disk the scan found has a header that was read in full; only a file
        // that changed or fails since cannot be selected.
        if (k != 0 && !image.selectDisk(k)) {
            flushBeforeMessage();
            std::fprintf(stderr, "d88info: %s: disk %d can no longer be read\n", name, static_cast<int>(k));
            all = false;
            continue;
        }
        const char* reason = k == 0 ? nullptr : pralk::notD88Reason(image);
        if (readFailedSince(errorsBefore)) {
            all = false;  // said once at the end
            continue;
        }
        // Each disk is found where the one before it ends by its size field: past a
        // header of another kind, those places mean nothing.
        if (reason != nullptr) {
            flushBeforeMessage();
            std::fprintf(stderr, "d88info: %s: disk %d is not a D88 disk (%s); the file is not read past it\n", name,
                         static_cast<int>(k), reason);
            return false;
        }
        noteCutShort(name, k);
        const DiskShape shape = diskShape();
        // A track whose listing failed would be missing from the count.
        if (readFailedSince(errorsBefore)) {
            all = false;
            continue;
        }
        // The flag rides on the type, so that the name stays the last field.
        const pralk::ImageOrigin& origin = pralk::imageOrigin(image);
        const bool translated = origin.format != pralk::ImageFormat::D88;
        std::printf("%d 0x%02X %s%s%s%s%s %d", static_cast<int>(k), static_cast<unsigned>(image.mediaType()),
                    d88::mediaTypeName(image.mediaType()), image.writeProtected() ? "[write-protected]" : "",
                    translated ? "[" : "", translated ? pralk::formatName(origin.format) : "", translated ? "]" : "",
                    static_cast<int>(shape.tracks));
        printShape(shape);
        // An IMD comment's first line is longer than the D88 name field it was put in.
        const char* diskName = translated ? origin.translation.commentLine : image.diskName();
        if (diskName[0] != '\0') {
            std::putchar(' ');
            printName(diskName);
        }
        std::putchar('\n');
    }
    return all;
}

// False when a track could not be listed in full; its line is left out.
bool printTracks(const char* name) {
    bool all = true;
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        const std::int32_t errorsBefore = image.ioErrors().count;
        const std::int32_t count = listTrack(t);
        if (readFailedSince(errorsBefore)) {
            all = false;
            continue;
        }
        if (count == 0) {
            continue;
        }
        if (count == kMaxListedIds) {
            flushBeforeMessage();
            std::fprintf(stderr, "d88info: %s: track %d: only the first %d sector IDs are shown\n", name,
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
    return all;
}

constexpr const char* kUsage = "Usage: d88info IMAGE [DISK]\n";

constexpr const char* kHelp =
    "Usage: d88info [OPTION]... IMAGE [DISK]\n"
    "Shows the disks of the D88 image IMAGE, one line each, or with DISK the sector\n"
    "IDs of each track of that disk (from 0), one track a line, with a record's\n"
    "density, deleted and status bytes after its ID where they are not 0.\n"
    "IMAGE may be - for standard input, or a pipe: either is read in whole first.\n"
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

// A wrong command line is answered as GNU tools answer it: the usage line, one
// line that says what is wrong (written by `sayProblem`), and where to read more.
template <typename SayProblem>
int refuseCommandLine(SayProblem sayProblem) {
    std::fputs(kUsage, stderr);
    std::fputs("d88info: ", stderr);
    sayProblem();
    std::fputs("\nTry 'd88info --help' for more information.\n", stderr);
    return 1;
}

// The option getopt has just refused, in getopt's own words. Every short option
// is valid, so a refused one that names an option's value is that option in its
// long form, given a value it does not take.
void sayWrongOption(char** argv) {
    if (optopt == 0) {
        std::fprintf(stderr, "unrecognized option '%s'", argv[optind - 1]);
        return;
    }
    for (const option& o : kLongOptions) {
        if (o.name != nullptr && o.val == optopt) {
            std::fprintf(stderr, "option '--%s' doesn't allow an argument", o.name);
            return;
        }
    }
    std::fprintf(stderr, "invalid option -- '%c'", optopt);
}

// Returns -1 when the run goes on with argv[optind] onwards, else the exit status.
int parseOptions(int argc, char** argv) {
    // The problem is said after the usage line, so getopt says nothing itself.
    opterr = 0;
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
            default:
                return refuseCommandLine([argv] { sayWrongOption(argv); });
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
    // getopt and every message name the command "d88info", however it was started.
    static char commandName[] = "d88info";
    if (argc > 0) {
        argv[0] = commandName;
    }
    const int status = parseOptions(argc, argv);
    if (status != -1) {
        // --help and --version answer on standard output: losing the answer is no success.
        return status == 0 ? finishOutput() : status;
    }
    const int operands = argc - optind;
    if (operands == 0) {
        return refuseCommandLine([] { std::fputs("no image given", stderr); });
    }
    if (operands > 2) {
        return refuseCommandLine([argv] { std::fprintf(stderr, "extra operand '%s'", argv[optind + 2]); });
    }
    std::int32_t disk = 0;
    if (operands == 2 && !pralk::parseDiskNumber(argv[optind + 1], disk)) {
        std::fprintf(stderr, "d88info: %s: not a disk number\n", argv[optind + 1]);
        return 1;
    }
    // Disk 0 stands for the image when all disks are listed: a file whose first
    // disk is another kind of file is no D88 image, as pralk sees it.
    const pralk::OpenedImage opened = pralk::openImage(image, argv[optind], disk);
    if (pralk::isCapture(image, argv[optind], opened)) {
        // A capture holds one disk, which its summary lists track by track.
        if (disk != 0) {
            pralk::OpenedImage refused = opened;
            refused.problem = pralk::ImageProblem::NoSuchDisk;
            char line[512];
            if (pralk::describeImageProblem(line, sizeof line, pralk::ProblemForm::Line, "d88info", refused, 1, disk) >
                0) {
                std::fputs(line, stderr);
            }
            return 1;
        }
        const bool listed = printCapture(argv[optind]);
        const int listedStatus = finishOutput();
        return listed ? listedStatus : 1;
    }
    if (opened.problem != pralk::ImageProblem::None) {
        char line[512];
        if (pralk::describeImageProblem(line, sizeof line, pralk::ProblemForm::Line, "d88info", opened,
                                        image.diskCount(), disk) > 0) {
            std::fputs(line, stderr);
        }
        return 1;
    }
    bool complete = true;
    if (operands == 1) {
        complete = printDisks(opened.name);
    } else {
        noteCutShort(opened.name, disk);
        complete = printTracks(opened.name);
    }
    // A line left out for a failing read is not what the image holds.
    if (image.ioErrors().count != 0) {
        std::fprintf(stderr, "d88info: cannot read %s: %s\n", opened.name, std::strerror(image.ioErrors().lastErrno));
        complete = false;
    }
    const int outputStatus = finishOutput();
    return complete ? outputStatus : 1;
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
