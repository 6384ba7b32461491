// SPDX-License-Identifier: MIT
// Whether the tests run against the sanitizer build. The sanitizers' runtime makes
// system calls of its own inside a run, loops for ever on some of them failing,
// and refuses to run under ptrace with the LeakSanitizer: the tests that trace or
// fail a run's system calls try the shipped binary only.
#ifndef TESTS_SANITIZED_H
#define TESTS_SANITIZED_H

namespace d88test {

#ifdef PRALK_SANITIZED
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace d88test

#endif
