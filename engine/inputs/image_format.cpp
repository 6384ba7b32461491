// SPDX-License-Identifier: MIT
#include "engine/inputs/image_format.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "d88/imd_format.h"
#include "d88/imd_reader.h"
#include "d88/imd_writer.h"
#include "d88/raw_image.h"
#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

// The images of a run that may be open at once: every dump of a merge, and a few more.
constexpr std::int32_t kOrigins = 40;

// The translated disk's bytes, kept in memory for as long as the image reads
// them: a disk is small and read at once, and memory the process has is cheaper
// to fill than a file's pages. Reserved once per entry and reused.
struct DiskMemory {
    d88::DiskWriterRecord* records = nullptr;  // storage the translation makes its records in
    std::uint8_t* bytes = nullptr;
    std::size_t used = 0;
    std::size_t room = 0;
};

struct OriginEntry {
    const d88::D88Image* image = nullptr;
    ImageOrigin origin;
    DiskMemory disk;
};
// At file scope, keyed by the image: the reader knows only the D88 disk a
// translation hands it, and what the translation found (the format, the file's
// own size, the IMD text a put writes again) must go with that image as long as
// it is open, whichever front end opened it.
OriginEntry origins[kOrigins];
const ImageOrigin kD88Origin{};

OriginEntry& entrySlot(const d88::D88Image& image) {
    OriginEntry* free = nullptr;
    for (OriginEntry& e : origins) {
        if (e.image == &image) {
            return e;
        }
        free = free == nullptr && e.image == nullptr ? &e : free;
    }
    OriginEntry& e = free != nullptr ? *free : origins[kOrigins - 1];
    e.image = &image;
    return e;
}

// More than the D88 disk of any file translated: its records' bytes, their
// headers, the fill of IMD records stored as one byte. Only what a disk takes
// is ever touched.
constexpr std::size_t kDiskRoom = static_cast<std::size_t>(kMaxTranslatedBytes + d88::kTranslationDataRoom) +
                                  std::size_t{d88::kTranslationRecords} * d88::kSectorHeaderSize +
                                  std::size_t{d88::kDiskHeaderSize};
// The translation's records come first, the disk after them: what a disk of
// 2D or 2DD takes of both lies in the first huge page.
constexpr std::size_t kRecordsRoom = sizeof(d88::DiskWriterRecord) * std::size_t{d88::kTranslationRecords};
static_assert(kRecordsRoom % alignof(std::max_align_t) == 0, "the disk's bytes follow the records aligned");
// Huge pages where the system gives them for the asking: one fault and one
// clearing for the records and the disk in place of one for each small page.
constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

bool reserveDisk(DiskMemory& m) {
    if (m.bytes != nullptr) {
        return true;
    }
    const std::size_t span = kRecordsRoom + kDiskRoom + kHugePage;
    void* at = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) {
        return false;
    }
    // Aligned to a huge page by an offset from the mapping, which the span allows.
    const auto misalignment = reinterpret_cast<std::uintptr_t>(at) % kHugePage;
    std::uint8_t* start = static_cast<std::uint8_t*>(at) + (misalignment == 0 ? 0 : kHugePage - misalignment);
    // Storage only: the translation makes each record it uses in it.
    m.records = reinterpret_cast<d88::DiskWriterRecord*>(start);
    m.bytes = start + kRecordsRoom;
    m.room = kDiskRoom;
#ifdef MADV_HUGEPAGE
    madvise(start, kRecordsRoom + kDiskRoom, MADV_HUGEPAGE);
#endif
    return true;
}

bool putBytes(void* context, const std::uint8_t* data, std::int32_t length) {
    DiskMemory& m = *static_cast<DiskMemory*>(context);
    const auto n = static_cast<std::size_t>(length);
    if (n > m.room - m.used) {
        return false;
    }
    std::memcpy(m.bytes + m.used, data, n);
    m.used += n;
    return true;
}

// A raw image's size is also a D88 file's now and then: one whose disk header a
// D88 writer could have made is that.
// A raw image is one of the two sizes and no D88 image; the header is asked
// first, as it is already read, and a sound D88 costs no look at the size.
bool isRawImage(d88::D88Image& image, std::int64_t& size) {
    if (image.selectDisk(0) && image.diskHeaderIsSound()) {
        return false;
    }
    size = image.fileSize();
    return d88::hasRawImageSize(size);
}

}  // namespace

const char* formatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Imd:
            return "IMD";
        case ImageFormat::Raw:
            return "raw";
        case ImageFormat::D88:
            break;
    }
    return "D88";
}

const ImageOrigin& imageOrigin(const d88::D88Image& image) {
    for (const OriginEntry& e : origins) {
        if (e.image == &image) {
            return e.origin;
        }
    }
    return kD88Origin;
}

std::int64_t imageFileSize(const d88::D88Image& image) {
    const ImageOrigin& origin = imageOrigin(image);
    return origin.format == ImageFormat::D88 ? image.fileSize() : origin.translation.fileEnd;
}

std::int32_t fillerRecords(const d88::D88Image& image) { return imageOrigin(image).translation.filler; }

namespace {

// The file's bytes mapped where `path` names a regular file of `size` bytes, so
// that the translation reads them where the system holds them; nullptr otherwise.
const std::uint8_t* mapFile(const char* path, std::int64_t size) {
    if (path == nullptr || size <= 0) {
        return nullptr;
    }
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
        return nullptr;
    }
    void* at = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size
                   ? mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0)
                   : MAP_FAILED;
    close(fd);
    return at == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(at);
}

// Translates the `size` bytes at `bytes` into the memory kept for `image` (its
// entry, whose records `memory` lends), which it then reads.
TranslateOutcome translateBytes(d88::D88Image& image, OriginEntry& entry, const std::uint8_t* bytes, std::int64_t size,
                                bool imd, const d88::TranslationMemory& memory, const char*& reason, int& error) {
    ImageOrigin& origin = entry.origin;
    DiskMemory& disk = entry.disk;
    disk.used = 0;
    d88::Translation& t = origin.translation;
    const bool written = imd ? d88::translateImd(bytes, size, memory, putBytes, &disk, t)
                             : d88::translateRaw(bytes, size, memory, putBytes, &disk, t);
    if (!written && !t.sinkFailed) {
        reason = t.reason;
        return TranslateOutcome::Refused;
    }
    if (!written) {
        error = ENOSPC;
        return TranslateOutcome::Failed;
    }
    std::FILE* stream = fmemopen(disk.bytes, disk.used, "rb");
    // Read through a buffer as large as the reader's window: unbuffered, a
    // stream over memory is read a byte at a time.
    if (stream != nullptr) {
        std::setvbuf(stream, nullptr, _IOFBF, static_cast<std::size_t>(d88::ImageFile::kWindowSize));
    }
    if (stream == nullptr || !image.openStream(stream)) {
        error = errno != 0 ? errno : EIO;
        return TranslateOutcome::Failed;
    }
    origin.format = imd ? ImageFormat::Imd : ImageFormat::Raw;
    if (imd) {
        origin.imdText.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(t.textEnd));
    }
    return TranslateOutcome::Translated;
}

}  // namespace

TranslateOutcome translateOpened(d88::D88Image& image, const char* path, const char*& reason, int& error) {
    OriginEntry& entry = entrySlot(image);
    ImageOrigin& origin = entry.origin;
    origin = ImageOrigin{};
    std::uint8_t start[d88::kImdSignatureLength] = {};
    const std::int32_t got = image.readFileBytes(0, start, d88::kImdSignatureLength);
    const bool imd = d88::looksLikeImd(start, got);
    std::int64_t size = -1;
    if (!imd && !isRawImage(image, size)) {
        return TranslateOutcome::D88;
    }
    if (imd) {
        size = image.fileSize();
    }
    if (size < 0 || size > kMaxTranslatedBytes) {
        reason = "larger than any disk it could hold";
        return imd ? TranslateOutcome::Refused : TranslateOutcome::D88;
    }
    // Made once, when first needed, and left as the system gives them: only the
    // part a disk takes is touched.
    static std::unique_ptr<std::uint8_t[]> file;
    static std::unique_ptr<std::uint8_t[]> fill;
    if (imd && !fill) {
        fill.reset(new std::uint8_t[static_cast<std::size_t>(d88::kTranslationDataRoom)]);
    }
    if (!reserveDisk(entry.disk)) {
        error = errno;
        return TranslateOutcome::Failed;
    }
    const std::uint8_t* mapped = mapFile(path, size);
    if (mapped == nullptr && !file) {
        file.reset(new std::uint8_t[static_cast<std::size_t>(kMaxTranslatedBytes)]);
    }
    const std::uint8_t* bytes = mapped != nullptr ? mapped : file.get();
    if (mapped == nullptr && image.readFileBytes(0, file.get(), static_cast<std::int32_t>(size)) != size) {
        error = image.ioErrors().count != 0 ? image.ioErrors().lastErrno : EIO;
        return TranslateOutcome::Failed;
    }
    const d88::TranslationMemory memory{entry.disk.records, d88::kTranslationRecords, fill.get(),
                                        imd ? d88::kTranslationDataRoom : 0};
    const TranslateOutcome outcome = translateBytes(image, entry, bytes, size, imd, memory, reason, error);
    if (mapped != nullptr) {
        munmap(const_cast<std::uint8_t*>(mapped), static_cast<std::size_t>(size));
    }
    return outcome;
}

namespace {

// The disk's tracks as the writers take them, every record with its data, in
// storage that lives as long as the lists.
struct DiskLists {
    std::vector<std::uint8_t> data;
    std::vector<d88::DiskWriterRecord> records;
    d88::DiskWriterTrack tracks[d88::kTrackCount] = {};
};

bool listDisk(d88::D88Image& disk, DiskLists& lists) {
    const std::int32_t errorsBefore = disk.ioErrors().count;
    lists.data.resize(static_cast<std::size_t>(disk.fileSize() > 0 ? disk.fileSize() : 0));
    lists.records.reserve(std::size_t{d88::kTranslationRecords});
    static d88::SectorRecord found[d88::kMaxTrackRecords];
    static std::int32_t bytes[d88::kMaxTrackRecords];
    std::int32_t first[d88::kTrackCount] = {};
    std::int64_t used = 0;
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        const auto room = static_cast<std::int64_t>(lists.data.size()) - used;
        const std::int32_t count =
            disk.readTrackRecords(t, found, bytes, d88::kMaxTrackRecords, lists.data.data() + used, room);
        first[t] = static_cast<std::int32_t>(lists.records.size());
        for (std::int32_t k = 0; k < count; ++k) {
            const d88::SectorRecord& f = found[k];
            d88::DiskWriterRecord rec;
            rec.c = f.c;
            rec.h = f.h;
            rec.r = f.r;
            rec.n = f.n;
            rec.density = f.flags.density;
            rec.deleted = f.flags.deleted;
            rec.status = f.flags.status;
            rec.data = lists.data.data() + used;
            rec.length = bytes[k];
            lists.records.push_back(rec);
            used += f.flags.dataLength;
        }
        lists.tracks[t].count = count;
    }
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        lists.tracks[t].records = lists.records.data() + first[t];
    }
    return disk.ioErrors().count == errorsBefore;
}

}  // namespace

bool writeInOriginFormat(d88::D88Image& disk, const ImageOrigin& origin, d88::ByteSink sink, void* context,
                         OriginWrite& out) {
    out = OriginWrite{};
    static DiskLists lists;
    if (!listDisk(disk, lists)) {
        out.failure = OriginWrite::Failure::ReadFailed;
        out.error = disk.ioErrors().lastErrno;
        return false;
    }
    if (origin.format == ImageFormat::Raw) {
        if (!d88::writeRawImage(lists.tracks, origin.translation.tracks, sink, context)) {
            out.failure = OriginWrite::Failure::Sink;
            return false;
        }
        return true;
    }
    d88::ImdWriterHeader header;
    header.text = reinterpret_cast<const std::uint8_t*>(origin.imdText.data());
    header.textLength = static_cast<std::int64_t>(origin.imdText.size());
    header.modes = origin.translation.modes;
    header.mediaType = static_cast<std::uint8_t>(disk.mediaType() & 0xFF);
    d88::ImdWriter writer(sink, context);
    if (!writer.write(header, lists.tracks)) {
        const bool sinkFailed = writer.fault() == d88::ImdWriter::Fault::Sink;
        out.failure = sinkFailed ? OriginWrite::Failure::Sink : OriginWrite::Failure::NoForm;
        out.track = writer.faultTrack();
        out.fault = sinkFailed ? nullptr : d88::imdFaultText(writer.fault());
        return false;
    }
    return true;
}

}  // namespace pralk
