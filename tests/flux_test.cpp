// SPDX-License-Identifier: MIT
// Flux captures read as one D88 disk per revolution: captures the tests' own
// encoder builds from known disks, in each format, decoded against the disk
// they were built from; then the merge of the revolutions, and bad input.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d88/d88_image.h"
#include "d88/flux/flux_capture.h"
#include "d88/flux/kryoflux_reader.h"
#include "d88/record_flags.h"
#include "engine/plan/sector_read.h"
#include "tests/flux_encoder.h"
#include "tests/test_support.h"

namespace {

using d88::flux::CaptureFormat;
using d88::flux::ProblemKind;
using fluxtest::Bytes;
using fluxtest::Damage;

// Picks both the encoder and the way its output is handed to the decoder. Hfe and HfeV3 differ
// just in the flag given to hfeFile, and the summary reports both as CaptureFormat::Hfe.
enum class Format { Scp, KryoFlux, Hfe, HfeV3 };

// These strings become the suffixes of the parameterised test names, and gtest takes letters,
// digits and underscores there. A new enumerator needs its own case, or it falls through to the
// empty string.
const char* formatName(Format f) {
    switch (f) {
        case Format::Scp:
            return "Scp";
        case Format::KryoFlux:
            return "KryoFlux";
        case Format::Hfe:
            return "Hfe";
        case Format::HfeV3:
            return "HfeV3";
    }
    return "";
}

// A 2D disk, FM track 0 of 16 x 128, and track 5 with every kind of damage and
// its sector 9 across the index.
constexpr std::int32_t kDamaged = 5;
// Sector numbers run one ahead of the vector's indices: s[1] is sector 2, s[5] is sector 6. Track
// 5 is cylinder 2, head 1 (5 / 2 and 5 % 2). The tests name these sector numbers directly, so
// moving a damage here means changing expectedOrder, SummaryCountsCleanReads and the merge's cases
// too.
fluxtest::Disk testDisk() {
    fluxtest::Disk disk = fluxtest::standard2D(7);
    disk.tracks[0] = fluxtest::standardTrack(0, 16, 0, true, 7);
    auto& s = disk.tracks[kDamaged].sectors;
    s[1].damage = Damage::DataCrc;
    s[2].damage = Damage::Weak;
    s[3].deleted = true;
    s[4].damage = Damage::NoData;
    s[5].damage = Damage::IdCrc;
    // Sector 9's data lies from 0.475 to 0.516 of the track: the index falls inside it.
    disk.tracks[kDamaged].indexAt = 0.496;
    return disk;
}

// A capture decoded, each revolution's disk as bytes.
struct Decoded {
    // Made together with the struct, so that convertCapture can take both by reference and a test
    // can still read the summary after a failed conversion.
    std::unique_ptr<d88::flux::Workspace> work = std::make_unique<d88::flux::Workspace>();
    std::unique_ptr<d88::flux::Summary> summary = std::make_unique<d88::flux::Summary>();
    // Indexed by revolution, and filled by collect while convertCapture runs.
    std::vector<Bytes> disks;
    bool ok = false;
};

// The sink given to convertCapture: `context` is the vector of disks, and each call appends its
// bytes to the disk of its revolution. A disk may therefore come in several pieces, and pieces of
// different revolutions may alternate. `revolution` must not be negative, since it is cast to an
// unsigned index. It returns true for each piece, so the sink itself never refuses one.
bool collect(void* context, std::int32_t revolution, const std::uint8_t* data, std::int32_t length) {
    auto* disks = static_cast<std::vector<Bytes>*>(context);
    // Grows the vector just as far as needed: revolution 2 arriving first makes three entries, the
    // first two empty until their own pieces come.
    if (disks->size() <= static_cast<std::size_t>(revolution)) {
        disks->resize(static_cast<std::size_t>(revolution) + 1);
    }
    (*disks)[static_cast<std::size_t>(revolution)].insert((*disks)[static_cast<std::size_t>(revolution)].end(), data,
                                                          data + length);
    return true;
}

// The input borrows the file's bytes without copying them, so `file` has to live until
// convertCapture returns; a temporary passed by the caller does. The result comes back whether the
// conversion succeeded or not, because the bad-input tests read the problems of captures that were
// refused.
std::unique_ptr<Decoded> decodeBytes(const Bytes& file) {
    auto d = std::make_unique<Decoded>();
    d88::flux::CaptureInput input;
    input.data = file.data();
    input.size = static_cast<std::int64_t>(file.size());
    d->ok = d88::flux::convertCapture(input, *d->work, *d->summary, collect, &d->disks);
    return d;
}

// Each stream's track comes from its name, so the names matter as much as the bytes:
// "track01.1.raw" puts its flux on track 3. The StreamFile entries point into `files`, which must
// outlive the call.
std::unique_ptr<Decoded> decodeStreams(const std::vector<std::pair<std::string, Bytes>>& files) {
    auto d = std::make_unique<Decoded>();
    std::vector<d88::flux::StreamFile> streams;
    for (const auto& [name, bytes] : files) {
        streams.push_back(
            {d88::flux::kryoFluxTrackOfName(name.c_str()), bytes.data(), static_cast<std::int64_t>(bytes.size())});
    }
    // Filled in after the loop: push_back may move the array, and a pointer taken earlier would
    // then be stale.
    d88::flux::CaptureInput input;
    input.streams = streams.data();
    input.streamCount = static_cast<std::int32_t>(streams.size());
    d->ok = d88::flux::convertCapture(input, *d->work, *d->summary, collect, &d->disks);
    return d;
}

// Encodes the disk and decodes it again in one step. The options reach the SCP and KryoFlux
// encoders alone: an HFE file holds cells and not intervals, so speed, jitter and the number of
// revolutions have no effect on it.
std::unique_ptr<Decoded> decode(Format f, const fluxtest::Disk& disk, const fluxtest::FluxOptions& options) {
    switch (f) {
        case Format::Scp:
            return decodeBytes(fluxtest::scpFile(disk, options));
        case Format::KryoFlux:
            return decodeStreams(fluxtest::kryoFluxStreams(disk, options));
        case Format::Hfe:
            return decodeBytes(fluxtest::hfeFile(disk, false));
        case Format::HfeV3:
            return decodeBytes(fluxtest::hfeFile(disk, true));
    }
    // Reached by no enumerator; it gives the function a value on the path after the switch.
    return nullptr;
}

// The summary's problems as text, one to a line, for failure messages and for searching. The same
// buffer serves for each problem, so its text is added to `out` before the next call overwrites
// it. With no problems the result is empty.
std::string problems(const d88::flux::Summary& s) {
    std::string out;
    char line[200];
    for (std::int32_t i = 0; i < s.problems.count; ++i) {
        out += d88::flux::problemText(s.problems.list[i], line, sizeof line);
        out += "\n";
    }
    return out;
}

// One revolution's disk opened as the cut opens a dump.
class DiskFile {
public:
    // The bytes have to be on disk before the image opens, as it reads from a path. `k` keeps the
    // files of different revolutions apart in a shared folder. If opening or selecting the first
    // disk fails, opened() stays false, and the tests that go on to read sectors check it first.
    DiskFile(const d88test::TempDir& dir, const Bytes& bytes, int k)
        : path_(dir.file("rev" + std::to_string(k) + ".d88")) {
        d88test::writeFile(path_, bytes);
        opened_ = image_.open(path_.c_str()) && image_.selectDisk(0);
    }
    d88::D88Image& image() { return image_; }
    bool opened() const { return opened_; }
    const char* path() const { return path_.c_str(); }

private:
    std::string path_;
    d88::D88Image image_;
    bool opened_ = false;
};

struct Copy {
    d88::SectorRecord record;
    Bytes data;
};

// Reads a track by the position of its records and not by sector number, so the order on the disk
// is kept and a record without data still appears, with an empty buffer. Each buffer takes its
// size from the record's own dataLength, which is how a sector cut short shows up as fewer bytes.
// At most 64 records are listed.
std::vector<Copy> trackOf(d88::D88Image& image, std::int32_t track) {
    d88::SectorRecord records[64];
    const std::int32_t n = image.listSectorRecords(track, records, 64);
    std::vector<Copy> out;
    for (std::int32_t i = 0; i < n; ++i) {
        Copy copy{records[i], Bytes(records[i].flags.dataLength)};
        image.readRecord(track, i, copy.data.data(), static_cast<std::int32_t>(copy.data.size()));
        out.push_back(copy);
    }
    return out;
}

// The records a revolution should hold for `track`: every sector but those
// whose ID is damaged, in the order after the index.
std::vector<const fluxtest::Sector*> expectedOrder(const fluxtest::Track& track) {
    std::vector<const fluxtest::Sector*> out;
    // The start at 9 belongs to the indexAt that testDisk sets; an index elsewhere needs another
    // number.
    const std::size_t first = track.indexAt > 0 ? 9 : 0;  // sector 10 comes first after the index
    for (std::size_t i = 0; i < track.sectors.size(); ++i) {
        // Walks once round the track from `first`. With 16 sectors and first 9, i = 0 gives index
        // 9 (sector 10), i = 6 gives 15 (sector 16), i = 7 wraps to 0 (sector 1), and i = 15 ends
        // on 8, sector 9, whose ID was passed before its data crossed the index. An empty track
        // never reaches the remainder, so there is no division by zero. The pointers refer into
        // `track`, which must outlive the result.
        const auto& s = track.sectors[(first + i) % track.sectors.size()];
        if (s.damage != Damage::IdCrc) {
            out.push_back(&s);
        }
    }
    return out;
}

class FluxFormats : public ::testing::TestWithParam<Format> {};

// Every revolution of every track decodes to the disk: IDs in order, bytes,
// density, deleted mark and CRC status as written.
TEST_P(FluxFormats, EachRevolutionIsTheDiskItWasBuiltFrom) {
    const Format format = GetParam();
    const fluxtest::Disk disk = testDisk();
    fluxtest::FluxOptions options;
    // Stretches the intervals by 1.5 percent, so the SCP and KryoFlux cases need a reader that
    // follows the clock.
    options.speed = 1.015;
    const auto d = decode(format, disk, options);
    ASSERT_TRUE(d->ok) << problems(*d->summary);
    const bool hfe = format == Format::Hfe || format == Format::HfeV3;
    // hfeFile stores the first revolution alone, whatever the options ask for.
    const std::int32_t revolutions = hfe ? 1 : options.revolutions;
    ASSERT_EQ(d->disks.size(), static_cast<std::size_t>(revolutions));
    EXPECT_EQ(d->summary->revolutions, revolutions);
    EXPECT_EQ(d->summary->tracks, 80);
    EXPECT_EQ(d->summary->problems.count, 0) << problems(*d->summary);
    d88test::TempDir dir;
    std::vector<Bytes> weakCopies;
    for (std::int32_t k = 0; k < revolutions; ++k) {
        DiskFile file(dir, d->disks[static_cast<std::size_t>(k)], k);
        ASSERT_TRUE(file.opened());
        EXPECT_EQ(file.image().mediaType(), 0x00);
        for (std::int32_t t = 0; t < 80; ++t) {
            const auto& track = disk.tracks[static_cast<std::size_t>(t)];
            const auto got = trackOf(file.image(), t);
            const auto want = expectedOrder(track);
            ASSERT_EQ(got.size(), want.size()) << "track " << t << " revolution " << k;
            // Compared position by position, so a right set of sectors in the wrong order fails as
            // well.
            for (std::size_t i = 0; i < want.size(); ++i) {
                const auto& g = got[i];
                const auto& w = *want[i];
                SCOPED_TRACE("track " + std::to_string(t) + " sector " + std::to_string(w.r) + " revolution " +
                             std::to_string(k));
                EXPECT_EQ(g.record.c, w.c);
                EXPECT_EQ(g.record.h, w.h);
                EXPECT_EQ(g.record.r, w.r);
                EXPECT_EQ(g.record.n, w.n);
                EXPECT_EQ(g.record.flags.density, track.fm ? d88::kSingleDensity : d88::kDoubleDensity);
                // Sector 9 is the one the index falls in. A KryoFlux stream runs on a little after
                // the last index, and the one revolution of an HFE file is expected to give the
                // sector whole too, so the cut below concerns SCP alone.
                const bool acrossIndex = track.indexAt > 0 && w.r == 9;
                // SCP holds nothing past its last revolution: there the sector across the index is cut.
                const bool cut = acrossIndex && format == Format::Scp && k == revolutions - 1;
                // Has to come before the size checks: the damage leaves the sector's bytes in
                // w.data although none were written to the track, so comparing the sizes would
                // fail.
                if (w.damage == Damage::NoData) {
                    EXPECT_EQ(g.record.flags.status, d88::kStatusNoDataMark);
                    EXPECT_TRUE(g.data.empty());
                    continue;
                }
                if (cut) {
                    // The bytes the capture holds, no more, and no clean status.
                    EXPECT_EQ(g.record.flags.status, d88::kStatusDataCrc);
                    // A true prefix is wanted: more than nothing, less than the whole. The data
                    // lies from 0.475 to 0.516 of the track and the index at 0.496, so roughly
                    // half of the 256 bytes come before the cut.
                    ASSERT_LT(g.data.size(), w.data.size());
                    ASSERT_GT(g.data.size(), 0u);
                    EXPECT_TRUE(std::equal(g.data.begin(), g.data.end(), w.data.begin()));
                    continue;
                }
                ASSERT_EQ(g.data.size(), w.data.size());
                // Weak bytes differ from what the disk lists, so the size and status are checked
                // here and the contents put aside, to be compared with one another after the
                // loops.
                if (w.damage == Damage::Weak) {
                    EXPECT_EQ(g.record.flags.status, d88::kStatusDataCrc);
                    weakCopies.push_back(g.data);
                    continue;
                }
                // The bytes themselves were written right and just the CRC is wrong, so this case
                // goes on to the comparison with w.data below.
                if (w.damage == Damage::DataCrc) {
                    EXPECT_EQ(g.record.flags.status, d88::kStatusDataCrc);
                } else if (w.deleted) {
                    EXPECT_EQ(g.record.flags.status, d88::kStatusDeleted);
                    EXPECT_EQ(g.record.flags.deleted, d88::kDeletedData);
                } else {
                    EXPECT_EQ(g.record.flags.status, d88::kStatusClean);
                }
                EXPECT_EQ(g.data, w.data);
            }
        }
    }
    // Sets the later copies against the first. An HFE capture gives a single copy, and the loop
    // then does nothing.
    for (std::size_t i = 1; i < weakCopies.size(); ++i) {
        EXPECT_NE(weakCopies[i], weakCopies[0]) << "a weak sector read the same twice";
    }
}

// The summary lists each track's IDs with the revolutions that read them cleanly.
TEST_P(FluxFormats, SummaryCountsCleanReads) {
    const Format format = GetParam();
    const auto d = decode(format, testDisk(), fluxtest::FluxOptions{});
    ASSERT_TRUE(d->ok);
    const auto& s = *d->summary;
    const bool hfe = format == Format::Hfe || format == Format::HfeV3;
    EXPECT_EQ(s.format,
              hfe ? CaptureFormat::Hfe : (format == Format::Scp ? CaptureFormat::Scp : CaptureFormat::KryoFlux));
    // 100000 cells of 2000 ns make a revolution of 200 ms, which is 300 turns a minute.
    EXPECT_NEAR(s.rpm, 300.0, 3.0);
    // A data bit takes two cells, here 4000 ns, which gives 250 kbit/s.
    EXPECT_EQ(s.dataRateKbit, 250);  // most tracks': track 0 alone is FM
    EXPECT_TRUE(s.track[0].fm);
    EXPECT_FALSE(s.track[0].mfm);
    EXPECT_EQ(s.track[1].dataRateKbit, 250);
    EXPECT_TRUE(s.track[1].mfm);
    const auto& t = s.track[kDamaged];
    ASSERT_EQ(t.idCount, 15);  // sector 6's ID is damaged
    const std::int32_t all = hfe ? 1 : 3;
    for (std::int32_t i = 0; i < t.idCount; ++i) {
        const auto& id = t.ids[i];
        // `reads` counts the ID fields, so sector 5, which has an ID and no data, still reaches
        // the full number.
        EXPECT_EQ(id.reads, all) << "sector " << int{id.r};
        // Sector 2 has a wrong data CRC, 3 is weak and 5 has no data field. Sector 4 is deleted
        // but sound, so its reads count as clean.
        const bool damaged = id.r == 2 || id.r == 3 || id.r == 5;
        // In an SCP file the last revolution ends inside sector 9: its ID is read 3 times and its
        // data cleanly 2 times.
        const std::int32_t across = id.r == 9 && format == Format::Scp ? all - 1 : all;
        EXPECT_EQ(id.cleanReads, damaged ? 0 : across) << "sector " << int{id.r};
    }
    EXPECT_EQ(t.ids[0].r, 10);  // the first after the index
}

INSTANTIATE_TEST_SUITE_P(Captures, FluxFormats,
                         ::testing::Values(Format::Scp, Format::KryoFlux, Format::Hfe, Format::HfeV3),
                         [](const ::testing::TestParamInfo<Format>& info) { return formatName(info.param); });

// Drives off speed, with more jitter, and a 360-rpm drive reading a 300-rpm disk.
TEST(FluxClock, ReadsThroughSpeedErrorsAndJitter) {
    // A speed above 1 lengthens the intervals, so the expected rpm is 300 / speed: 0.97 gives
    // about 309, 1.08 about 278, and 300 / 360 gives 360. The largest jitter, 400 ns each way, is
    // a fifth of the 2000 ns cell.
    struct Case {
        double speed;
        double jitter;
    } cases[] = {{0.97, 250}, {1.03, 250}, {300.0 / 360.0, 150}, {1.0, 400}, {1.08, 150}, {0.92, 150}};
    fluxtest::Disk disk = fluxtest::standard2D(3);
    disk.tracks.resize(6);
    for (const Case& c : cases) {
        fluxtest::FluxOptions options;
        options.speed = c.speed;
        options.jitterNs = c.jitter;
        // The format must be one that stores intervals: with HFE the speed and jitter would be
        // dropped, and these cases would test nothing.
        const auto d = decode(Format::Scp, disk, options);
        ASSERT_TRUE(d->ok);
        for (std::int32_t t = 0; t < 6; ++t) {
            const auto& ts = d->summary->track[t];
            ASSERT_EQ(ts.idCount, 16) << "speed " << c.speed << " track " << t;
            for (std::int32_t i = 0; i < ts.idCount; ++i) {
                EXPECT_EQ(ts.ids[i].cleanReads, 3) << "speed " << c.speed << " track " << t;
            }
        }
        EXPECT_NEAR(d->summary->rpm, 300.0 / c.speed, 3.0);
    }
}

// A 2HD track at 500 kbit/s: 8 sectors of 1024 bytes, a 2HD disk.
TEST(FluxClock, ReadsHighDensity) {
    fluxtest::Disk disk;
    // Half the 2D cell, so a data bit takes 2000 ns, or 500 kbit/s. Twice the number of cells
    // keeps the revolution at 200 ms. At 16 cells a byte, 200000 cells are 12500 bytes, of which
    // the 8 x 1024 bytes of data leave 4308 for ID fields, marks and gaps.
    disk.cellNs = 1000;
    disk.cellsPerRevolution = 200000;
    for (std::int32_t t = 0; t < 4; ++t) {
        disk.tracks.push_back(fluxtest::standardTrack(t, 8, 3, false, 9));
        disk.tracks.back().gap3 = 116;
    }
    const auto d = decode(Format::KryoFlux, disk, fluxtest::FluxOptions{});
    ASSERT_TRUE(d->ok);
    EXPECT_EQ(d->summary->dataRateKbit, 500);
    EXPECT_EQ(d->summary->track[3].idCount, 8);
    EXPECT_EQ(d->summary->track[3].ids[7].cleanReads, 3);
    d88test::TempDir dir;
    DiskFile file(dir, d->disks[0], 0);
    EXPECT_EQ(file.image().mediaType(), 0x20);
}

// A 2D disk read in an 80-track drive stepping once a track: the even
// cylinders hold the disk's, named half their number; the disks hold those.
TEST(FluxLayout, DoubleSteppedCaptureKeepsTheDisksCylinders) {
    fluxtest::Disk disk;
    // Here p is the track as the drive numbers it, and the argument of standardTrack the track as
    // the disk's IDs name it. For p = 9 the drive is at cylinder 4, head 1, and the track written
    // is (4 / 2) x 2 + 1 = 5. The odd cylinders get a track with no sectors.
    for (std::int32_t p = 0; p < 24; ++p) {
        const std::int32_t cylinder = p / 2;
        disk.tracks.push_back(cylinder % 2 == 0 ? fluxtest::standardTrack((cylinder / 2) * 2 + p % 2, 16, 1, false, 5)
                                                : fluxtest::Track{});
    }
    const auto d = decode(Format::Scp, disk, fluxtest::FluxOptions{});
    ASSERT_TRUE(d->ok);
    EXPECT_TRUE(d->summary->doubleStepped);
    d88test::TempDir dir;
    DiskFile file(dir, d->disks[0], 0);
    ASSERT_TRUE(file.opened());
    EXPECT_EQ(file.image().mediaType(), 0x00);
    for (std::int32_t t = 0; t < 12; ++t) {
        const auto got = trackOf(file.image(), t);
        // Goes back from the disk's track to the drive's: each cylinder of the disk takes up four
        // of the drive's tracks. For t = 5 this is 2 x 4 + 1 = 9, the place where the loop above
        // put it.
        const auto& want = disk.tracks[static_cast<std::size_t>(t / 2) * 4 + static_cast<std::size_t>(t % 2)].sectors;
        ASSERT_EQ(got.size(), want.size()) << "track " << t;
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].record.c, t / 2);
            EXPECT_EQ(got[i].record.h, t % 2);
            EXPECT_EQ(got[i].data, want[i].data);
        }
    }
    // 24 captured tracks hold 12 of the disk's, so nothing may follow track 11.
    EXPECT_TRUE(trackOf(file.image(), 12).empty());
    // A disk whose cylinders name themselves is no double-stepped one.
    EXPECT_FALSE(decode(Format::Hfe, fluxtest::standard2D(5), fluxtest::FluxOptions{})->summary->doubleStepped);
}

// The revolutions as dumps of one disk: the merge takes each sector's first
// clean copy, votes three equal damaged ones, and never calls a weak one clean.
TEST(FluxMerge, RevolutionsMergeAsDumps) {
    const fluxtest::Disk disk = testDisk();
    const auto d = decode(Format::Scp, disk, fluxtest::FluxOptions{});
    ASSERT_TRUE(d->ok);
    d88test::TempDir dir;
    std::vector<std::unique_ptr<DiskFile>> files;
    pralk::DumpSet dumps;
    for (std::size_t k = 0; k < d->disks.size(); ++k) {
        // The set is given a reference to the image and a pointer to its path. Holding each
        // DiskFile through a pointer keeps both at the same address when the vector grows.
        files.push_back(std::make_unique<DiskFile>(dir, d->disks[k], static_cast<int>(k)));
        files.back()->image().setSectorRange(1, 16);
        ASSERT_TRUE(dumps.add(files.back()->image(), files.back()->path()));
    }
    // Sector 2 fails its CRC but reads alike in the three revolutions, so the vote settles it.
    // Sector 9 is cut in the last revolution and clean in the earlier ones, so it counts as
    // present.
    struct Case {
        std::int32_t r;
        pralk::SectorState state;
    } cases[] = {{1, pralk::SectorState::Present},
                 {2, pralk::SectorState::Voted},
                 {4, pralk::SectorState::Deleted},
                 {9, pralk::SectorState::Present},
                 {16, pralk::SectorState::Present}};
    const auto& track = disk.tracks[kDamaged];
    for (const Case& c : cases) {
        std::uint8_t dest[pralk::kSectorSize] = {};
        // The address is track 5, cylinder 2, head 1, then the sector number and size code 1, for
        // 256 bytes.
        const auto read = pralk::readSector(dumps, {kDamaged, kDamaged / 2, kDamaged % 2, c.r, 1}, dest);
        EXPECT_EQ(read.state, c.state) << "sector " << c.r;
        EXPECT_EQ(0, std::memcmp(dest, track.sectors[static_cast<std::size_t>(c.r - 1)].data.data(), 256))
            << "sector " << c.r;
    }
    std::uint8_t dest[pralk::kSectorSize] = {};
    // Sector 3 is weak: its copies differ from one revolution to the next, so there are no three
    // equal ones to vote with, and its state must be neither clean nor voted.
    const auto weak = pralk::readSector(dumps, {kDamaged, kDamaged / 2, kDamaged % 2, 3, 1}, dest);
    EXPECT_FALSE(pralk::isClean(weak.state));
    EXPECT_NE(weak.state, pralk::SectorState::Voted);
    // Sector 6 has a damaged ID in each revolution, so no dump lists it at all.
    const auto lost = pralk::readSector(dumps, {kDamaged, kDamaged / 2, kDamaged % 2, 6, 1}, dest);
    EXPECT_EQ(lost.state, pralk::SectorState::Missing);
}

// Bad input: said in a line, never a crash, never a sector called clean that
// no revolution read cleanly.
TEST(FluxBadInput, CutShortCaptures) {
    fluxtest::Disk disk = fluxtest::standard2D(5);
    disk.tracks.resize(8);
    const Bytes scp = fluxtest::scpFile(disk, fluxtest::FluxOptions{});
    const Bytes hfe = fluxtest::hfeFile(disk, false);
    const auto streams = fluxtest::kryoFluxStreams(disk, fluxtest::FluxOptions{});
    for (const double share : {0.001, 0.01, 0.3, 0.55, 0.999}) {
        for (const Bytes* whole : {&scp, &hfe, &streams[3].second}) {
            Bytes part(whole->begin(),
                       whole->begin() + static_cast<std::ptrdiff_t>(static_cast<double>(whole->size()) * share));
            // A stream carries no track number that this test relies on, so it goes in under a
            // name, which makes it track 3. The SCP and HFE files are recognised from their bytes.
            // The pointer comparison tells which of the three is at hand.
            const auto d = whole == &streams[3].second ? decodeStreams({{"track01.1.raw", part}}) : decodeBytes(part);
            SCOPED_TRACE("share " + std::to_string(share));
            // Either problem will do, since a very short piece may hold too little to be
            // recognised as a capture. For the same reason `ok` is not checked in this loop.
            EXPECT_TRUE(d->summary->problems.has(ProblemKind::CutShort) ||
                        d->summary->problems.has(ProblemKind::NotCapture))
                << problems(*d->summary);
            for (const auto& t : d->summary->track) {
                for (std::int32_t i = 0; i < t.idCount; ++i) {
                    EXPECT_LE(t.ids[i].cleanReads, t.ids[i].reads);
                }
            }
        }
    }
    // A cut SCP still gives the tracks before the cut whole.
    Bytes half(scp.begin(), scp.begin() + static_cast<std::ptrdiff_t>(scp.size() / 2));
    // The file holds eight tracks of similar size, so the middle falls well after track 1 and well
    // before track 7.
    const auto d = decodeBytes(half);
    ASSERT_TRUE(d->ok);
    EXPECT_EQ(d->summary->track[1].idCount, 16);
    EXPECT_EQ(d->summary->track[1].ids[15].cleanReads, 3);
    EXPECT_EQ(d->summary->track[7].idCount, 0);
}

TEST(FluxBadInput, ChecksumMismatchIsSaidAndReadOn) {
    fluxtest::Disk disk = fluxtest::standard2D(5);
    disk.tracks.resize(2);
    Bytes scp = fluxtest::scpFile(disk, fluxtest::FluxOptions{});
    // Flips a bit in the stored checksum itself. The flux stays as it was, which is why the full
    // 16 IDs are still expected.
    scp[0x0C] ^= 0x01;
    const auto d = decodeBytes(scp);
    ASSERT_TRUE(d->ok);
    EXPECT_TRUE(d->summary->problems.has(ProblemKind::ChecksumMismatch));
    EXPECT_EQ(d->summary->track[1].idCount, 16);
    char line[200];
    EXPECT_NE(std::string(d88::flux::problemText(d->summary->problems.list[0], line, sizeof line)).find("checksum"),
              std::string::npos);
}

TEST(FluxBadInput, EmptyTracksAndImpossibleIntervals) {
    fluxtest::Disk disk = fluxtest::standard2D(5);
    disk.tracks.resize(4);
    disk.tracks[2].sectors.clear();  // formatted with no sector
    Bytes scp = fluxtest::scpFile(disk, fluxtest::FluxOptions{});
    // Track 3's flux: every word 6 ticks (150 ns), no disk's.
    const std::size_t header = d88::readLe32(scp.data() + 0x10 + std::size_t{3} * 4);
    // The revolution entries follow the track header's first 4 bytes, 12 bytes apiece: the number
    // of words is at offset 4, and the offset of the flux, counted from the track header, at 8.
    // The entry for k = 2 starts at header + 28.
    for (int k = 0; k < 3; ++k) {
        const std::size_t entry = header + 4 + 12 * static_cast<std::size_t>(k);
        const std::size_t words = d88::readLe32(scp.data() + entry + 4);
        const std::size_t start = header + d88::readLe32(scp.data() + entry + 8);
        for (std::size_t w = 0; w < words; ++w) {
            // Flux words are 16 bits with the high byte first, so 0 and 6 make 6 ticks.
            scp[start + 2 * w] = 0;
            scp[start + 2 * w + 1] = 6;
        }
    }
    // Track 1: listed with no revolution.
    const std::size_t track1 = d88::readLe32(scp.data() + 0x10 + 4);
    for (int k = 0; k < 3; ++k) {
        // Clears the word count and leaves the rest of the entry, so the track stays in the table
        // but has no flux to read.
        d88::writeLe32(scp.data() + track1 + 4 + std::size_t{12} * k + 4, 0);
    }
    // The edits above changed bytes that the stored sum was made from, so it no longer fits the
    // file.
    scp[0x0C] = scp[0x0D] = scp[0x0E] = scp[0x0F] = 0;
    scp[0x08] |= 0x10;  // a read/write image: no checksum
    const auto d = decodeBytes(scp);
    ASSERT_TRUE(d->ok);
    const std::string said = problems(*d->summary);
    // Three kinds of empty track must be told apart: no flux at all, sound flux without a sector,
    // and flux that cannot come from a disk.
    EXPECT_NE(said.find("track 1 (cylinder 0, head 1): no flux"), std::string::npos) << said;
    EXPECT_NE(said.find("track 2 (cylinder 1, head 0): no sector ID read cleanly"), std::string::npos) << said;
    EXPECT_NE(said.find("track 3 (cylinder 1, head 1): flux intervals no disk can hold"), std::string::npos) << said;
    EXPECT_EQ(d->summary->track[0].idCount, 16);
    // The three spoiled tracks must not lower the number of revolutions, which track 0 still shows
    // in full.
    EXPECT_EQ(d->summary->revolutions, 3);
    EXPECT_EQ(d->disks.size(), 3u);
}

TEST(FluxBadInput, NotACaptureAndGarbage) {
    const auto none = decodeBytes(Bytes{'D', '8', '8', 0, 1, 2});
    EXPECT_FALSE(none->ok);
    EXPECT_TRUE(none->summary->problems.has(ProblemKind::NotCapture));
    // Signatures followed by noise read without a crash and with no clean sector.
    std::uint32_t x = 12345;
    // The noise comes from a fixed seed, so a failure repeats on the next run. `x` is not reset
    // between rounds, so the files get different bytes; their sizes go from 1000 to 72763. None of
    // the signatures contains a zero byte, so strlen measures them whole.
    for (const char* signature : {"SCP", "HXCPICFE", "HXCHFEV3", "\x0d\x04"}) {
        for (int round = 0; round < 20; ++round) {
            Bytes file(static_cast<std::size_t>(1000 + round * 3777));
            for (auto& b : file) {
                x = x * 1103515245u + 12345u;
                b = static_cast<std::uint8_t>(x >> 16);
            }
            std::memcpy(file.data(), signature, std::strlen(signature));
            const auto d = decodeBytes(file);
            // `ok` is left unchecked, since a signature may be enough for the noise to be taken as
            // a capture. What matters is that no sector found in it counts as clean.
            for (const auto& t : d->summary->track) {
                for (std::int32_t i = 0; i < t.idCount; ++i) {
                    EXPECT_EQ(t.ids[i].cleanReads, 0);
                }
            }
        }
    }
}

// Captures damaged byte by byte, headers and tables too: read without a fault
// (the sanitized build watches), a revolution's clean reads never more than its reads.
TEST(FluxBadInput, DamagedCapturesReadSafely) {
    fluxtest::Disk disk = fluxtest::standard2D(9);
    disk.tracks.resize(3);
    disk.tracks[0] = fluxtest::standardTrack(0, 16, 0, true, 9);
    const auto streams = fluxtest::kryoFluxStreams(disk, fluxtest::FluxOptions{});
    const Bytes files[] = {fluxtest::scpFile(disk, fluxtest::FluxOptions{}), fluxtest::hfeFile(disk, false),
                           fluxtest::hfeFile(disk, true), streams[1].second};
    std::uint32_t x = 99;
    // The low bits of such a generator repeat after a short period, so the lowest 8 are dropped,
    // leaving 24 bits. The fixed start makes the same damage on each run.
    const auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    for (const Bytes& whole : files) {
        for (int round = 0; round < 12; ++round) {
            // A fresh copy for each round, so that damage does not add up. The 40 changes are 20
            // in the first KiB and 20 across the whole file.
            Bytes file = whole;
            for (int k = 0; k < 40; ++k) {
                // Half the damage in the first 1 KiB, where the headers and tables are.
                const std::size_t at = k % 2 == 0 ? next() % 1024 : next() % file.size();
                file[at % file.size()] = static_cast<std::uint8_t>(next());
            }
            // Compares addresses to find the stream, which works because `whole` is a reference
            // into `files`; a copy in the loop would never match. The name puts the stream on
            // track 1.
            const auto d = &whole == &files[3] ? decodeStreams({{"track00.1.raw", file}}) : decodeBytes(file);
            for (const auto& t : d->summary->track) {
                for (std::int32_t i = 0; i < t.idCount; ++i) {
                    EXPECT_LE(t.ids[i].cleanReads, t.ids[i].reads);
                    EXPECT_LE(t.ids[i].reads, t.revolutions);
                }
            }
        }
    }
}

// What broken producers write: an SCP whose first revolution is not cued to
// the index (it leads into the next, no whole one), and a stream that ended
// with an error (said, and read).
TEST(FluxBadInput, ProducerQuirks) {
    fluxtest::Disk disk = fluxtest::standard2D(4);
    disk.tracks.resize(2);
    Bytes scp = fluxtest::scpFile(disk, fluxtest::FluxOptions{});
    // Clears the flags byte, and with it the bit saying that the capture starts at the index. The
    // first of the three revolutions then counts as a lead-in, which leaves two.
    scp[0x08] = 0x00;
    const auto uncued = decodeBytes(scp);
    ASSERT_TRUE(uncued->ok);
    EXPECT_EQ(uncued->summary->revolutions, 2);
    EXPECT_EQ(uncued->summary->track[1].ids[0].cleanReads, 2);
    // With one revolution, uncued, that one is all there is: it is read.
    fluxtest::FluxOptions once;
    once.revolutions = 1;
    Bytes single = fluxtest::scpFile(disk, once);
    single[0x08] = 0x00;
    const auto lone = decodeBytes(single);
    ASSERT_TRUE(lone->ok);
    EXPECT_EQ(lone->summary->revolutions, 1);
    EXPECT_EQ(lone->summary->track[1].ids[0].cleanReads, 1);

    auto streams = fluxtest::kryoFluxStreams(disk, fluxtest::FluxOptions{});
    Bytes& stream = streams[1].second;
    // The stream end block (0x0D 0x03, size 8) is the last before the end of file: its result 1.
    const std::size_t end = stream.size() - 4 - 12;
    ASSERT_EQ(stream[end], 0x0D);
    ASSERT_EQ(stream[end + 1], 0x03);
    // The low byte of the result, which follows the 4-byte block head and a 4-byte stream
    // position. `stream` refers into `streams`, so the decoding below sees the change.
    stream[end + 8] = 1;
    const auto d = decodeStreams(streams);
    ASSERT_TRUE(d->ok);
    EXPECT_TRUE(d->summary->problems.has(ProblemKind::StreamError)) << problems(*d->summary);
    EXPECT_EQ(d->summary->track[1].ids[15].cleanReads, 3);
}

// The number is cylinder x 2 + side: 39 x 2 + 1 = 79, and 7 x 2 + 1 = 15 with a single digit.
// Folders before the name are passed over. A side above 1, something after ".raw", or another kind
// of name gives -1.
TEST(FluxStreams, TrackNames) {
    EXPECT_EQ(d88::flux::kryoFluxTrackOfName("dump/track00.0.raw"), 0);
    EXPECT_EQ(d88::flux::kryoFluxTrackOfName("track39.1.raw"), 79);
    EXPECT_EQ(d88::flux::kryoFluxTrackOfName("track7.1.raw"), 15);
    EXPECT_EQ(d88::flux::kryoFluxTrackOfName("track00.2.raw"), -1);
    EXPECT_EQ(d88::flux::kryoFluxTrackOfName("track00.0.raw.bak"), -1);
    EXPECT_EQ(d88::flux::kryoFluxTrackOfName("image.scp"), -1);
}

}  // namespace

namespace {

// The D88 dump of the disk a capture was built from, every sector read cleanly.
Bytes referenceImage(const fluxtest::Disk& disk) {
    d88test::Disk d88;
    d88.name = "";
    for (std::size_t t = 0; t < disk.tracks.size(); ++t) {
        for (const auto& s : disk.tracks[t].sectors) {
            d88test::Record r;
            r.c = s.c;
            r.h = s.h;
            r.r = s.r;
            r.n = s.n;
            r.density = disk.tracks[t].fm ? 0x40 : 0x00;
            r.data = s.data;
            d88.tracks[static_cast<int>(t)].push_back(r);
        }
    }
    return d88test::buildDisk(d88);
}

// Runs the built program as a process of its own, with a new work folder for each test. `cwd`
// decides where the cut files land, so runs to be compared get separate folders. The fixed locale
// keeps the messages the same on different machines.
class FluxRun : public ::testing::Test {
protected:
    static d88test::RunResult pralk(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
        return d88test::runProgram(PRALK_EXE, args, cwd, {"LC_ALL=C"});
    }
    d88test::TempDir work;
};

// The files cut from the folder `dir`, by name.
std::map<std::string, Bytes> cutFiles(const std::filesystem::path& dir) {
    std::map<std::string, Bytes> files;
    for (const auto& name : d88test::listDir(dir)) {
        files[name] = d88test::readFile((dir / name).string());
    }
    return files;
}

// A capture in each form cuts what the disk it was built from cuts.
TEST_F(FluxRun, CaptureCutsTheDiskItWasBuiltFrom) {
    const fluxtest::Disk disk = fluxtest::standard2D(21);
    d88test::writeFile(work.file("reference.d88"), referenceImage(disk));
    d88test::writeFile(work.file("capture.scp"), fluxtest::scpFile(disk, fluxtest::FluxOptions{}));
    d88test::writeFile(work.file("capture.hfe"), fluxtest::hfeFile(disk, false));
    std::filesystem::create_directory(work.path() / "streams");
    for (const auto& [name, bytes] : fluxtest::kryoFluxStreams(disk, fluxtest::FluxOptions{})) {
        d88test::writeFile(work.file("streams/" + name), bytes);
    }
    std::filesystem::create_directory(work.path() / "want");
    const auto want = pralk({work.file("reference.d88")}, work.path() / "want");
    ASSERT_EQ(want.status, 0) << want.err;
    const std::map<std::string, Bytes> wanted = cutFiles(work.path() / "want");
    // Without this, a run that cut nothing would match captures that cut nothing either.
    ASSERT_EQ(wanted.size(), 14u);
    int n = 0;
    // The last operand names a single stream of the set and is still expected to cut the whole
    // disk, as the folder does.
    for (const std::string operand : {"capture.scp", "capture.hfe", "streams", "streams/track07.1.raw"}) {
        const auto dir = work.path() / ("got" + std::to_string(n++));
        std::filesystem::create_directory(dir);
        const auto got = pralk({work.file(operand)}, dir);
        EXPECT_EQ(got.status, 0) << operand << ": " << got.err;
        EXPECT_EQ(got.out, want.out) << operand;
        EXPECT_EQ(cutFiles(dir), wanted) << operand;
    }
    // Through a pipe, read once.
    const auto dir = work.path() / "piped";
    std::filesystem::create_directory(dir);
    // For bash -c, "sh" becomes $0, the capture $1 and the program $2. The final "-" makes the
    // program read its standard input. The exit status of a pipeline is that of its last command,
    // so `status` is the program's and not cat's.
    const auto piped =
        d88test::runProgram("/bin/bash", {"-c", R"(/bin/cat "$1" | "$2" -)", "sh", work.file("capture.scp"), PRALK_EXE},
                            dir, {"LC_ALL=C", "TMPDIR=" + work.path().string()});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, want.out);
    EXPECT_EQ(cutFiles(dir), wanted);
}

// A sector no revolution reads cleanly comes from a D88 dump that has it, and
// the repair writes the merged disk.
TEST_F(FluxRun, MergesWithADumpAndRepairs) {
    fluxtest::Disk disk = fluxtest::standard2D(22);
    // PCMDAT starts at track 13, sector 1.
    disk.tracks[13].sectors[0].damage = Damage::Weak;
    disk.tracks[14].sectors[4].damage = Damage::DataCrc;
    const Bytes reference = referenceImage(disk);
    d88test::writeFile(work.file("reference.d88"), reference);
    d88test::writeFile(work.file("capture.scp"), fluxtest::scpFile(disk, fluxtest::FluxOptions{}));
    std::filesystem::create_directory(work.path() / "want");
    const auto want = pralk({work.file("reference.d88")}, work.path() / "want");
    ASSERT_EQ(want.status, 0);

    std::filesystem::create_directory(work.path() / "alone");
    const auto alone = pralk({work.file("capture.scp")}, work.path() / "alone");
    // What a merge says of a weak sector and of one damaged alike every revolution.
    EXPECT_NE(alone.err.find("track 13 sector 1: no clean copy, no majority"), std::string::npos) << alone.err;
    EXPECT_NE(alone.err.find("track 14 sector 5: voted from 3 damaged copies"), std::string::npos) << alone.err;
    // The weak sector lies in PCMDAT, so the file cut from the capture alone must differ. A name
    // missing from the map reads as empty bytes here, so a PCMDAT that was not cut also counts as
    // different.
    EXPECT_NE(cutFiles(work.path() / "alone")["PCMDAT"], cutFiles(work.path() / "want")["PCMDAT"]);

    const auto check = pralk({"--check", work.file("capture.scp")}, work.path());
    EXPECT_NE(check.out.find("capture.scp (revolution 2)"), std::string::npos) << check.out;
    // The text must be absent: with a lost sector the file may not be reported as complete.
    EXPECT_EQ(check.out.find("PCMDAT 17408  complete"), std::string::npos) << check.out;

    std::filesystem::create_directory(work.path() / "merged");
    // The capture comes first, so this also checks that its bad copies do not win over the clean
    // ones in the second operand.
    const auto merged =
        pralk({"--merge", work.file("capture.scp"), work.file("reference.d88")}, work.path() / "merged");
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(cutFiles(work.path() / "merged"), cutFiles(work.path() / "want"));

    const auto repair = pralk(
        {"--merge", "--repair-to=" + work.file("fixed.d88"), work.file("capture.scp"), work.file("reference.d88")},
        work.path());
    ASSERT_EQ(repair.status, 0) << repair.err;
    d88::D88Image fixed;
    ASSERT_TRUE(fixed.open(work.file("fixed.d88").c_str()) && fixed.selectDisk(0));
    // Goes through the whole disk and not just the two damaged sectors, to show that the repair
    // left the others as they were and that no error status was carried over into the new file.
    for (std::int32_t t = 0; t < 80; ++t) {
        for (const auto& s : disk.tracks[static_cast<std::size_t>(t)].sectors) {
            std::uint8_t data[256];
            d88::FoundSector found;
            ASSERT_EQ(fixed.readSector(t, s.c, s.h, s.r, s.n, data, 256, found), 256);
            EXPECT_FALSE(found.flags.readWithError()) << "track " << t << " sector " << int{s.r};
            EXPECT_EQ(0, std::memcmp(data, s.data.data(), 256));
        }
    }
}

TEST_F(FluxRun, D88infoListsTheCapture) {
    fluxtest::Disk disk = fluxtest::standard2D(23);
    disk.tracks.resize(4);
    disk.tracks[0] = fluxtest::standardTrack(0, 16, 0, true, 23);
    disk.tracks[3].sectors[2].damage = Damage::DataCrc;
    disk.tracks[2].sectors.clear();
    d88test::writeFile(work.file("capture.scp"), fluxtest::scpFile(disk, fluxtest::FluxOptions{}));
    const auto r = d88test::runProgram(D88INFO_EXE, {work.file("capture.scp")}, work.path(), {"LC_ALL=C"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("SCP capture, 4 tracks, 3 revolutions, 300"), std::string::npos) << r.out;
    // FM cells are twice as wide, 4000 ns, so a data bit takes 8000 ns, which is 125 kbit/s.
    EXPECT_NE(r.out.find("track 0 (cylinder 0, head 0): FM 125 kbit/s"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("track 1 (cylinder 0, head 1): MFM 250 kbit/s"), std::string::npos) << r.out;
    // The columns are cylinder, head, sector and size code, then clean reads out of reads. This is
    // the sector damaged above, track 3 being cylinder 1, head 1; its neighbour on the next line
    // reads 3/3.
    EXPECT_NE(r.out.find("01 01 03 01 0/3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("01 01 04 01 3/3"), std::string::npos) << r.out;
    // A track without sectors is mentioned on the error stream, yet the program still ends with
    // status 0 and counts the track among the 4.
    EXPECT_NE(r.err.find("track 2 (cylinder 1, head 0): no sector ID read cleanly"), std::string::npos) << r.err;
}

}  // namespace
