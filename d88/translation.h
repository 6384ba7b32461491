// SPDX-License-Identifier: MIT
// What the translations of other image formats into a D88 disk share: the sink
// the disk goes to, the working memory the caller lends, and what a translation
// learned of the file beside the disk it wrote.
#ifndef D88_TRANSLATION_H
#define D88_TRANSLATION_H

#include <cstdint>

#include "d88/d88_format.h"
#include "d88/disk_writer.h"

namespace d88 {

// The one name the translations and the IMD writer give the sink they write to.
using TranslationSink = ByteSink;

// The records of a disk the caller lends a translation, and room for the bytes
// of records the file stores in a shorter form (an IMD fill byte). A disk that
// needs more is refused with a reason, never cut. The records are made in
// place as they are used, so the memory may be storage not yet holding any.
struct TranslationMemory {
    DiskWriterRecord* records = nullptr;
    std::int32_t maxRecords = 0;
    std::uint8_t* data = nullptr;
    std::int64_t dataRoom = 0;
};

// Enough for any disk of 164 tracks of up to 64 records each, and for 4 MiB of
// expanded fill bytes (a 2HD disk holds some 1.2 MiB).
inline constexpr std::int32_t kTranslationRecords = kTrackCount * 64;
inline constexpr std::int64_t kTranslationDataRoom = std::int64_t{4} * 1024 * 1024;

// A track of no known mode in Translation::modes and ImdWriterHeader::modes.
inline constexpr std::uint8_t kNoTrackMode = 0xFF;

// Room for the first line of an IMD comment, longer than the 16 characters of
// the D88 name field.
inline constexpr std::int32_t kCommentLineRoom = 80;

struct Translation {
    // Why the file cannot be translated ("an unknown record type 0x09 on track
    // 3"); nullptr when it was, or when the sink refused bytes (sinkFailed).
    const char* reason = nullptr;
    bool sinkFailed = false;
    // The file ends inside a track record: the tracks before it were translated.
    bool cutShort = false;
    std::int64_t fileEnd = 0;    // the file's length, cut short or not
    std::int32_t cutTrack = -1;  // the track index (cylinder x 2 + head) it ends inside; -1 when not yet read
    std::int64_t trackEnd = 0;   // where that track would end at the least
    std::int32_t tracks = 0;     // tracks of one or more records written
    std::int32_t records = 0;    // records written
    std::int32_t filler = 0;     // records whose bytes were the dump's filler, written with no data
    std::uint8_t media = kMedia2D;
    // IMD: where the header line and comment end (the offset of their 0x1A), and
    // the mode each track was recorded in (kNoTrackMode where no track record
    // with sectors gave one), for writing the disk again in its own form.
    std::int64_t textEnd = 0;
    std::uint8_t modes[kTrackCount];
    char commentLine[kCommentLineRoom + 1] = {};  // an IMD comment's first line; "" otherwise
    char reasonText[96] = {};                     // where a reason with figures is written

    Translation() {
        for (std::uint8_t& m : modes) {
            m = kNoTrackMode;
        }
    }
};

}  // namespace d88

#endif
