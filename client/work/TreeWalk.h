// Rules shared by the walks over a remote tree (the recursive delete, the folder transfers):
// which listed names may be joined onto a path for a command, whether a PWD answer lies below
// the root being walked, and how a walk lists a directory (the one function here that talks to
// the server).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class IRemoteEngine;

// The bounds of every walk: a server that lists a directory inside itself for ever ends there.
inline constexpr int MaxWalkDepth = 64;
inline constexpr std::size_t MaxWalkDirectories = 100000;

// A name from a listing that may be joined onto a directory for a command: not empty, not "."
// or "..", no "/" and no byte below 32.
bool IsWalkableName(std::string_view name);

// Whether a PWD answer (ending with "/") names root (ending with "/") or a directory below it,
// without "." or ".." parts. Returns the depth below root (0 for root itself), -1 outside. A
// doubled "/" counts as one on both sides: servers answer "/pub//a" for the CWD /pub/a.
int DepthBelow(std::string_view answer, std::string_view root);

// Whether a listing holds no entry line at all, only text: what a server that takes "-a" for a
// name sends in place of a listing ("ls: cannot access '-a'", or nothing, as for a missing
// path). Lines of the block count ("total 12") are no entries and no error either.
bool LooksLikeNoListing(const std::vector<std::string>& lines);

// What the walks read a directory with. "LIST -a": a plain LIST leaves the dotfiles out on
// vsftpd, pure-ftpd and proftpd, and a tree walked without them is downloaded short or cannot be
// removed. A server that refuses the option (a 5xx reply) or answers no listing to it is asked
// again with a plain LIST for that directory. Raises what the listing that counts raises;
// returns without a second command when halted() says the window went or a Stop came (a
// stopped "LIST -a" returns what it had read, often nothing: that is no refusal to ask again).
void ListForWalk(IRemoteEngine& engine, std::vector<std::string>& lines, const std::function<bool()>& halted);
