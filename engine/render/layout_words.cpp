// SPDX-License-Identifier: MIT
#include "engine/render/layout_words.h"

#include "engine/plan/sector_read.h"
#include "engine/support/text_buffer.h"

namespace pralk {

namespace {

// How much of the list of tracks a note names before it counts the rest.
constexpr std::int32_t kNamedRanges = 4;
// How many different holdings get a clause of their own; past that, tracks are counted, not
// holdings.
constexpr std::int32_t kNamedHoldings = 3;

// Whether two tracks laid out otherwise hold alike, and are named in one clause.
bool sameHolding(const TrackHolding& a, const TrackHolding& b) {
    // The numbering is compared only under the condition on which renderHolding prints it. Tracks
    // whose printed words would be the same therefore share a clause, even when their lowR and
    // highR differ.
    return a.sectors == b.sectors && a.sizeBytes == b.sizeBytes &&
           (a.sizeBytes != kSectorSize || a.sectors > kSectorsPerTrack || (a.lowR == b.lowR && a.highR == b.highR));
}

// Adds "track 5" or "tracks 1 to 5, 13 and 20 to 26" for the tracks laid out
// otherwise whose holding is as `like`'s, and how many of them there are.
std::int32_t addTracks(TextBuffer& text, const LayoutVerdict& v, const TrackHolding& like) {
    // Both ends of a range are inclusive. A range takes at least one track, so kTrackCount entries
    // are enough.
    std::int32_t first[d88::kTrackCount];
    std::int32_t last[d88::kTrackCount];
    std::int32_t ranges = 0;
    std::int32_t count = 0;
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        if (!v.other[t] || !sameHolding(v.held[t], like)) {
            continue;
        }
        ++count;
        // A track right after the last range's end extends it; a gap starts a new one. Tracks 1,
        // 2, 3 and 7 give the ranges 1 to 3 and 7 to 7.
        if (ranges > 0 && last[ranges - 1] + 1 == t) {
            last[ranges - 1] = t;
        } else {
            first[ranges] = t;
            last[ranges] = t;
            ++ranges;
        }
    }
    text.add(count == 1 ? "track " : "tracks ");
    const std::int32_t named = ranges <= kNamedRanges ? ranges : kNamedRanges;
    std::int32_t namedTracks = 0;
    for (std::int32_t k = 0; k < named; ++k) {
        // "and" goes before the last name only when all ranges are named. Otherwise the closing
        // count takes it: single tracks 1, 3, 5, 7, 9 and 11 give "tracks 1, 3, 5, 7 and 2 more".
        const bool lastName = k + 1 == named && named == ranges;
        text.add("%s", k == 0 ? "" : lastName ? " and " : ", ");
        if (first[k] == last[k]) {
            text.add("%d", static_cast<int>(first[k]));
        } else {
            text.add("%d to %d", static_cast<int>(first[k]), static_cast<int>(last[k]));
        }
        // The rest is told in tracks, not ranges, so the tracks inside the named ranges are summed
        // to be taken off the full count.
        for (std::int32_t t = first[k]; t <= last[k]; ++t) {
            namedTracks += v.other[t] && sameHolding(v.held[t], like) ? 1 : 0;
        }
    }
    if (named < ranges) {
        text.add(" and %d more", static_cast<int>(count - namedTracks));
    }
    // The caller picks "holds" or "hold" by this number, which includes the tracks that were not
    // named.
    return count;
}

}  // namespace

std::size_t renderHolding(const TrackHolding& held, char* out, std::size_t size) {
    TextBuffer text(out, size);
    text.add("%d sector%s of ", static_cast<int>(held.sectors), held.sectors == 1 ? "" : "s");
    // The sign of sizeBytes selects the wording: above zero it is a size in bytes, below zero a
    // negated size code, so -9 prints "size code 9", and zero stands for mixed sizes.
    if (held.sizeBytes > 0) {
        text.add("%d bytes", static_cast<int>(held.sizeBytes));
    } else if (held.sizeBytes < 0) {
        text.add("size code %d", static_cast<int>(-held.sizeBytes));
    } else {
        text.add("mixed sizes");
    }
    // Count and size alone would read as the plan's layout: the numbers differ.
    if (held.sizeBytes == kSectorSize && held.sectors <= kSectorsPerTrack) {
        text.add(" numbered %d to %d", static_cast<int>(held.lowR), static_cast<int>(held.highR));
    }
    return text.length();
}

std::size_t renderLayoutNote(const LayoutVerdict& verdict, char* out, std::size_t size) {
    TextBuffer text(out, size);
    // A blank disk gets a sentence of its own, and the track list is never looked at for it.
    if (verdict.kind == LayoutKind::Blank) {
        text.add(
            "the disk looks blank: every byte of the sectors the plan reads is 0x%02X, as a format leaves it; "
            "the files hold only that",
            static_cast<unsigned>(verdict.fill));
        return text.length();
    }
    if (verdict.kind != LayoutKind::Other) {
        return text.length();
    }
    // One clause for each kind of holding, in the order the tracks come.
    bool said[d88::kTrackCount] = {};
    std::int32_t holdings = 0;
    std::int32_t unsaid = 0;
    bool anyReadable = false;
    bool anyUnreadable = false;
    for (std::int32_t t = 0; t < d88::kTrackCount; ++t) {
        if (!verdict.other[t]) {
            continue;
        }
        // Gathered before the skips below, so that tracks already named and tracks merely counted
        // still decide how the sentence ends.
        anyReadable = anyReadable || verdict.held[t].planReadable;
        anyUnreadable = anyUnreadable || !verdict.held[t].planReadable;
        // This has to stand before the limit test, or tracks named in an earlier clause would be
        // counted again as unsaid.
        if (said[t]) {
            continue;
        }
        if (holdings == kNamedHoldings) {
            // Tracks past the limit are not marked as said, so each one comes through here and
            // adds one to the count.
            ++unsaid;
            continue;
        }
        const TrackHolding& like = verdict.held[t];
        // Starting at t is enough: an earlier track with the same holding would already have
        // marked this one. It also marks t itself.
        for (std::int32_t u = t; u < d88::kTrackCount; ++u) {
            said[u] = said[u] || (verdict.other[u] && sameHolding(verdict.held[u], like));
        }
        text.add("%s", holdings == 0 ? "" : ", ");
        const std::int32_t count = addTracks(text, verdict, like);
        char holding[64];
        renderHolding(like, holding, sizeof holding);
        text.add(" %s %s", count == 1 ? "holds" : "hold", holding);
        ++holdings;
    }
    if (unsaid > 0) {
        text.add(", %d more track%s other layouts", static_cast<int>(unsaid), unsaid == 1 ? " holds" : "s hold");
    }
    text.add(", not the %d sectors of %d bytes the plan reads", static_cast<int>(kSectorsPerTrack),
             static_cast<int>(kSectorSize));
    // Three endings: every listed track has planReadable set, none has, or some do and some do
    // not. Only the last joins both warnings.
    if (!anyUnreadable) {
        text.add("; the files may hold the wrong sectors");
    } else if (!anyReadable) {
        text.add("; with no sector of %d bytes there, the files on them are absent or short",
                 static_cast<int>(kSectorSize));
    } else {
        text.add(
            "; the files may hold the wrong sectors, and those on a track with no sector of %d bytes are "
            "absent or short",
            static_cast<int>(kSectorSize));
    }
    return text.length();
}

const char* layoutWords(LayoutKind kind) {
    switch (kind) {
        case LayoutKind::Plan:
            return nullptr;
        case LayoutKind::Other:
            return "laid out otherwise";
        case LayoutKind::Blank:
            return "blank";
    }
    // Reached only by a value that is none of the enumerators.
    return nullptr;
}

}  // namespace pralk
