/*
 * Keeps a database's links, head and count in step as MiniPics are made, linked and released.
 * Every MiniPic in a list must come from newMiniPic, because clear and unlinkMiniPic hand it to
 * alignedRelease. Nothing here takes a lock.
 */
#include "database/minipic.h"

#include <cstring>

#include "common/aligned_buffer.h"
#include "common/text_copy.h"

MiniPicDatabase::MiniPicDatabase(const char* databaseName) { copyText(name, sizeof name, databaseName); }

MiniPicDatabase::~MiniPicDatabase() { clear(); }

void MiniPicDatabase::clear() {
  for (MiniPic* m = head; m != nullptr;) {
    // The link is read before the release, as m must not be touched afterwards.
    MiniPic* next = m->next;
    releaseMiniPic(m);
    m = next;
  }
  head = nullptr;
  count = 0;
}

MiniPic* newMiniPic() {
  auto* miniPic = static_cast<MiniPic*>(alignedAllocate(sizeof(MiniPic)));
  if (miniPic != nullptr) std::memset(miniPic, 0, sizeof(MiniPic));
  return miniPic;
}

void releaseMiniPic(MiniPic* miniPic) { alignedRelease(miniPic); }

void linkAtHead(MiniPicDatabase& database, MiniPic* miniPic) {
  miniPic->prev = nullptr;
  miniPic->next = database.head;
  if (database.head != nullptr) database.head->prev = miniPic;
  database.head = miniPic;
  ++database.count;
}

bool unlinkMiniPic(MiniPicDatabase& database, MiniPic* miniPic) {
  // The walk compares addresses only, so a miniPic outside this list is refused without being
  // dereferenced.
  const MiniPic* found = database.head;
  while (found != nullptr && found != miniPic) found = found->next;
  if (found == nullptr || miniPic == nullptr) return false;
  if (miniPic->prev != nullptr) miniPic->prev->next = miniPic->next;
  else database.head = miniPic->next;
  if (miniPic->next != nullptr) miniPic->next->prev = miniPic->prev;
  releaseMiniPic(miniPic);
  --database.count;
  return true;
}
