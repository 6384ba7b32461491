// SPDX-License-Identifier: MIT
// Judging the dumps of a run, each as it is opened and then all together, by
// the one rule the command and the page apply: a dump that is no D88 image alone
// stops a merge only when the dumps together give no file either.
#ifndef ENGINE_INPUTS_DUMP_JUDGE_H
#define ENGINE_INPUTS_DUMP_JUDGE_H

#include "d88/d88_image.h"
#include "engine/inputs/image_kind.h"
#include "engine/inputs/image_source.h"
#include "engine/plan/sector_read.h"

namespace pralk {

class DumpJudge {
public:
    // `merge`: the dumps are merged (--merge), not one image read alone; `rule`:
    // what the run rescues of a file.
    DumpJudge(bool merge, RescueRule rule) : merge_(merge), rule_(rule) {}

    // Judges the dump just opened into `dump`, `opened` as openImage (or
    // judgeSelectedDisk) left it. True when it takes part in the run, refused
    // alone or not; false when it stops the run at once, with why in `opened`.
    // In a merge by the plain cut's rule, a dump refused alone takes part when it
    // holds some byte of some file itself: one that holds none is a file of
    // another kind given by mistake, which a merge would take in without a word.
    bool admit(d88::D88Image& dump, OpenedImage& opened);

    // Once every dump admitted is in `dumps`: problem None when the run goes on,
    // or the first dump refused alone when the dumps together give no file, or
    // the dump whose read failed while judging them.
    OpenedImage together(const DumpSet& dumps) const { return judgeDumpsTogether(dumps, refused_, rule_); }

private:
    bool merge_;
    RescueRule rule_;
    OpenedImage refused_;  // the first dump admitted though refused alone
};

}  // namespace pralk

#endif
