// SPDX-License-Identifier: MIT
#include "engine/inputs/dump_judge.h"

namespace pralk {

bool DumpJudge::admit(d88::D88Image& dump, OpenedImage& opened) {
    if (opened.problem == ImageProblem::None) {
        return true;
    }
    // --salvage has judged it by any byte already.
    if (!merge_ || opened.problem != ImageProblem::NotD88 || rule_ != RescueRule::FirstUnit) {
        return false;
    }
    const bool holdsSome = notD88Reason(dump, RescueRule::AnyByte) == nullptr;
    // Asked before `holdsSome` counts: a failed read can make a dump look empty, and the read
    // error is then the reason to give.
    if (dump.ioErrors().count != 0) {
        opened.problem = ImageProblem::CannotRead;
        opened.error = dump.ioErrors().lastErrno;
        return false;
    }
    if (!holdsSome) {
        return false;
    }
    // Later refusals leave the first in place for together(); `opened` keeps its problem though
    // the dump is admitted.
    if (refused_.problem == ImageProblem::None) {
        refused_ = opened;
    }
    return true;
}

}  // namespace pralk
