// SPDX-License-Identifier: MIT
// Marks what the shared library exports. It is built with hidden visibility, so
// that only the classes carrying D88_EXPORT are callers' API; the static library
// and the code that includes the headers need nothing defined.
#ifndef D88_EXPORT_H
#define D88_EXPORT_H

#if defined(_WIN32)
#if defined(D88_BUILDING_SHARED)
#define D88_EXPORT __declspec(dllexport)
#elif defined(D88_SHARED)
#define D88_EXPORT __declspec(dllimport)
#else
#define D88_EXPORT
#endif
#else
#define D88_EXPORT __attribute__((visibility("default")))
#endif

#endif
