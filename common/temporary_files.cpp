// The files to remove on a signal are kept where a signal handler can reach them: a fixed
// table of paths filled before each file is created, read by the handler with nothing but
// atomic loads and unlink, both safe in a handler. This is the one mutable global of the
// file handling, and a handler leaves no other choice.
#include "common/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/file_lock.h"

namespace {

constexpr int kSlots = 16;
constexpr std::size_t kSlotPathBytes = 4096;

// A slot is free (0), being filled (1) or names a file to remove on a signal (2).
struct Slot {
  std::atomic<int> state{0};
  char path[kSlotPathBytes];
};
Slot slots[kSlots];
static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free atomics");

void removeOnSignal(int signal) {
  const int saved = errno;
  for (Slot& slot : slots)
    if (slot.state.load(std::memory_order_acquire) == 2) unlink(slot.path);
  errno = saved;
  // The handler was installed to run once: the signal is now handled as before, and the
  // process ends as it would have without us, once this handler returns.
  raise(signal);
}

// Installed only where the signal would have ended the process anyway (its default action);
// a program that handles or ignores it keeps its own way.
void installHandlers() {
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (sigaction(signal, nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = removeOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

int takeSlot(const std::string& path) {
  if (path.size() >= kSlotPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (!slots[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;  // every slot taken: this file is simply not removed on a signal
}

void freeSlot(int slot) {
  if (slot >= 0) slots[slot].state.store(0, std::memory_order_release);
}

// The process id in a name of ours, or 0 when the name is not one.
pid_t ownerOf(const char* name) {
  for (const char* prefix : {".qltr-", ".qdb-save-"}) {
    const std::size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0) continue;
    const char* p = name + n;
    long long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid < 100000000) pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '-' || pid <= 0 || pid >= 100000000) return 0;
    const char* counter = ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == counter || *p != '\0') return 0;
    return static_cast<pid_t>(pid);
  }
  return 0;
}

bool processExists(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

std::atomic<unsigned> nextCounter{0};

}  // namespace

bool TemporaryFile::create(const std::string& folder, bool privateFile, FileFailure* failure) {
  // Looked at every time, so that a program that put the default back is covered again.
  installHandlers();
  remove();
  const std::string prefix =
      (folder == "/" ? std::string("/") : folder + "/") + ".qltr-" + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = prefix + std::to_string(nextCounter.fetch_add(1) % 1000000);
    // Known to the handler before it exists, so that no moment leaves it behind.
    slot_ = takeSlot(path_);
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, privateFile ? 0600 : 0666);
    if (fd_ >= 0) break;
    const int error = errno;
    freeSlot(slot_);
    slot_ = -1;
    if (error != EEXIST) {
      *failure = FileFailure::system(error);
      path_.clear();
      return false;
    }
  }
  if (fd_ < 0) {
    *failure = FileFailure::system(EEXIST);
    path_.clear();
    return false;
  }
  // Nobody else knows the name yet, so this never waits; it tells removeStaleTemporaries
  // in other processes that the file is being written.
  lockByte(fd_, 0, LockKind::Exclusive, false);
  return true;
}

int TemporaryFile::keepUnderNewName() {
  freeSlot(slot_);
  slot_ = -1;
  const int fd = fd_;
  fd_ = -1;
  path_.clear();
  return fd;
}

void TemporaryFile::remove() {
  if (fd_ >= 0) {
    unlink(path_.c_str());
    close(fd_);
  }
  freeSlot(slot_);
  slot_ = -1;
  fd_ = -1;
  path_.clear();
}

void removeStaleTemporaries(const std::string& folder) {
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  DIR* dir = fdopendir(dirFd);
  if (dir == nullptr) {
    close(dirFd);
    return;
  }
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const pid_t owner = ownerOf(entry->d_name);
    if (owner == 0 || owner == self || processExists(owner)) continue;
    const int fd = openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat info {};
    // A lock means a live writer, whatever its process id says (it may run elsewhere).
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !byteLockedElsewhere(fd, 0))
      unlinkat(dirFd, entry->d_name, 0);
    close(fd);
  }
  closedir(dir);
}
