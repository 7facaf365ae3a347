// The names a mistyped one probably meant, for "did you mean" in messages.
#ifndef APPLY_FILTER_CLOSESTNAMES_H
#define APPLY_FILTER_CLOSESTNAMES_H

#include <string>
#include <vector>

// Up to three of names closest to typed, closest first, each once: those equal but for case,
// then those within a few edits (a third of the typed length, at least two), case ignored.
// Empty when none is close.
std::vector<std::string> closestNames(const std::string& typed, const std::vector<std::string>& names);

#endif
