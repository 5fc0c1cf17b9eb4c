// Advisory locks on single bytes of a file, held by one open file (not by the process, so a
// second descriptor of the same file opened and closed elsewhere in the program cannot drop
// them, as it would drop a classic fcntl lock) and released when that descriptor is closed,
// also when the process dies. The byte need not exist in the file.
#pragma once

#include <sys/types.h>

enum class LockKind { Shared, Exclusive };

// Takes the lock on byte `at` of fd's file. With wait, waits for whoever holds a conflicting
// lock; without, false with errno EAGAIN at once when someone does. An exclusive lock needs
// fd open for writing, a shared one fd open for reading.
bool lockByte(int fd, off_t at, LockKind kind, bool wait);

void unlockByte(int fd, off_t at);

// True when another open file holds a lock on byte `at` that an exclusive lock would wait for.
bool byteLockedElsewhere(int fd, off_t at);

// True for the errors of a file system that keeps no locks (some network and user-space
// ones) or a kernel without locks of open files: a caller may then go on without the lock.
bool locksUnsupported(int error);
