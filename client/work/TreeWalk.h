// Rules shared by the walks over a remote tree (the recursive delete, the folder transfers):
// which listed names may be joined onto a path for a command, and whether a PWD answer lies
// below the root being walked. No I/O.
#pragma once

#include <cstddef>
#include <string_view>

// The bounds of every walk: a server that lists a directory inside itself for ever ends there.
inline constexpr int MaxWalkDepth = 64;
inline constexpr std::size_t MaxWalkDirectories = 100000;

// A name from a listing that may be joined onto a directory for a command: not empty, not "."
// or "..", no "/" and no byte below 32.
bool IsWalkableName(std::string_view name);

// Whether a PWD answer (ending with "/") names root (ending with "/") or a directory below it,
// without "." or ".." parts. Returns the depth below root (0 for root itself), -1 outside.
int DepthBelow(std::string_view answer, std::string_view root);
