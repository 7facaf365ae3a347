// Edit distance over bytes, case folded for ASCII: filter names are short, and a wrong case or a
// letter or two off are the usual slips.
#include "ClosestNames.h"

#include <algorithm>
#include <cctype>

namespace {

std::string folded(const std::string& text) {
  std::string result = text;
  // The cast keeps bytes above 127, as in UTF-8 names, in the range std::tolower accepts; a
  // negative char would be undefined behaviour.
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

// Fills the Levenshtein table in a single row: after round i, row[j] is the number of edits
// between the first i bytes of a and the first j of b.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is the next column's diagonal, so it is saved before it is overwritten.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> closestNames(const std::string& typed, const std::vector<std::string>& names) {
  const std::string wanted = folded(typed);
  // Five typed bytes allow 2 edits, twelve allow 4.
  const size_t limit = std::max<size_t>(2, wanted.size() / 3);
  std::vector<std::pair<size_t, std::string>> near;
  for (const std::string& name : names) {
    const size_t distance = editDistance(wanted, folded(name));
    if (distance > limit) continue;
    const bool seen =
        std::any_of(near.begin(), near.end(), [&name](const auto& entry) { return entry.second == name; });
    if (!seen) near.emplace_back(distance, name);
  }
  // Stable, so equally distant names keep their order in names.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> result;
  for (size_t i = 0; i < near.size() && i < 3; ++i) result.push_back(near[i].second);
  return result;
}
