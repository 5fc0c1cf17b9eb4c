// A check that every allocation through the picture allocation hooks (hookAllocate) passes
// on a thread that has one set. The import's memory budget is one: a thread preparing a
// file waits there until its file may have the memory.
#pragma once

#include <cstddef>

class AllocationGate {
 public:
  // Called with the bytes about to be allocated; may wait. The allocation follows.
  virtual void admit(std::size_t bytes) = 0;

 protected:
  ~AllocationGate() = default;
};

// Sets the calling thread's gate (nullptr for none) and returns the one it had.
AllocationGate* setThreadAllocationGate(AllocationGate* gate);

// The calling thread's gate, or nullptr.
AllocationGate* threadAllocationGate();
