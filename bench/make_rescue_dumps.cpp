// SPDX-License-Identifier: MIT
// Makes a set of damaged dumps of one good disk for the rescue benchmark: each
// sector of each dump is damaged at the given rate (missing, short, recorded with
// a data CRC error and some bytes wrong, or a repeated ID ahead of the good
// copy), and now and then a whole track is absent. The same seed gives the same
// set on every machine.
//
// Usage: make_rescue_dumps DIR SEED RATE DUMPS   writes DIR/good.d88, DIR/dump0.d88, ...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "tests/d88_writer.h"

namespace {

// Only the engine's raw output is the same everywhere; distributions are not.
std::uint32_t below(std::mt19937& random, std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); }
bool chance(std::mt19937& random, double rate) { return static_cast<double>(random()) < rate * 4294967296.0; }

void damage(d88test::Disk& disk, std::mt19937& random, double rate) {
    for (auto it = disk.tracks.begin(); it != disk.tracks.end();) {
        if (chance(random, rate / 8)) {
            it = disk.tracks.erase(it);
            continue;
        }
        std::vector<d88test::Record>& records = it->second;
        for (std::size_t k = 0; k < records.size(); ++k) {
            if (!chance(random, rate)) {
                continue;
            }
            d88test::Record& rec = records[k];
            switch (below(random, 4)) {
                case 0:
                    records.erase(records.begin() + static_cast<std::ptrdiff_t>(k));
                    --k;
                    break;
                case 1:
                    rec.data.resize(below(random, 256));
                    break;
                case 2: {
                    rec.status = 0xB0;
                    const std::uint32_t wrong = 1 + below(random, 8);
                    for (std::uint32_t i = 0; i < wrong; ++i) {
                        rec.data[below(random, 256)] ^= static_cast<std::uint8_t>(1 + below(random, 255));
                    }
                    break;
                }
                default: {
                    d88test::Record twin = rec;
                    for (std::uint8_t& b : twin.data) {
                        b = static_cast<std::uint8_t>(random());
                    }
                    records.insert(records.begin() + static_cast<std::ptrdiff_t>(k), twin);
                    ++k;
                    break;
                }
            }
        }
        ++it;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_rescue_dumps DIR SEED RATE DUMPS\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::mt19937 random(static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    const double rate = std::strtod(argv[3], nullptr);
    const int dumps = std::atoi(argv[4]);
    const d88test::Disk good = d88test::standardDisk(80, 1);
    d88test::writeFile(dir + "/good.d88", d88test::buildDisk(good));
    for (int k = 0; k < dumps; ++k) {
        d88test::Disk disk = good;
        damage(disk, random, rate);
        d88test::writeFile(dir + "/dump" + std::to_string(k) + ".d88", d88test::buildDisk(disk));
    }
    return 0;
}
