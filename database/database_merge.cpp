#include "database/database_merge.h"

#include <unordered_map>

#include "database/record_digest.h"

namespace {

using Counts = std::unordered_map<std::uint64_t, long>;

Counts countsOf(const std::vector<std::uint64_t>& digests) {
  Counts counts;
  for (std::uint64_t d : digests) ++counts[d];
  return counts;
}

// Takes one of digest from counts; false when none is left.
bool takeOne(Counts& counts, std::uint64_t digest) {
  const auto it = counts.find(digest);
  if (it == counts.end() || it->second == 0) return false;
  --it->second;
  return true;
}

// Puts miniPic behind `after` (at the head when after is null).
void linkBehind(MiniPicDatabase& database, MiniPic* after, MiniPic* miniPic) {
  if (after == nullptr) {
    linkAtHead(database, miniPic);
    return;
  }
  miniPic->prev = after;
  miniPic->next = after->next;
  if (after->next != nullptr) after->next->prev = miniPic;
  after->next = miniPic;
  ++database.count;
}

}  // namespace

bool mergeFileChanges(MiniPicDatabase& database, const std::vector<std::uint64_t>& base, FileRecords& file) {
  // Everything that needs memory first, so that running out of it changes nothing.
  // What the other program added, and (in what is left of the base) what it removed.
  Counts removedElsewhere = countsOf(base);
  std::vector<std::size_t> addedElsewhere;
  for (std::size_t i = 0; i < file.records.size(); ++i)
    if (!takeOne(removedElsewhere, file.digests[i])) addedElsewhere.push_back(i);
  // Which records in memory are this program's additions: matched against the base from
  // the tail, since additions go in front, so that of equal records the newest is the addition.
  std::vector<MiniPic*> nodes;
  std::vector<std::uint64_t> digests;
  for (MiniPic* m = database.head; m != nullptr; m = m->next) {
    nodes.push_back(m);
    digests.push_back(recordDigest(*m));
  }
  Counts unmatched = countsOf(base);
  std::vector<char> ours(nodes.size(), 0);
  for (std::size_t i = nodes.size(); i-- > 0;) ours[i] = takeOne(unmatched, digests[i]) ? 0 : 1;

  // Then the list itself.
  bool changed = !addedElsewhere.empty();
  if (file.whole) {
    for (std::size_t i = nodes.size(); i-- > 0;) {
      if (ours[i] || !takeOne(removedElsewhere, digests[i])) continue;
      unlinkMiniPic(database, nodes[i]);
      changed = true;
    }
  }
  MiniPic* after = nullptr;
  for (std::size_t i = 0; i < nodes.size() && ours[i]; ++i) after = nodes[i];
  for (std::size_t i : addedElsewhere) {
    linkBehind(database, after, file.records[i]);
    after = file.records[i];
    file.records[i] = nullptr;
  }
  return changed;
}
