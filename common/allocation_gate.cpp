/*
 * Keeps one gate pointer per thread; setting returns the previous one, so a caller can put it back
 * afterwards.
 */
#include "common/allocation_gate.h"

namespace {
thread_local AllocationGate* gateOfThread = nullptr;
}  // namespace

AllocationGate* setThreadAllocationGate(AllocationGate* gate) {
  AllocationGate* before = gateOfThread;
  gateOfThread = gate;
  return before;
}

AllocationGate* threadAllocationGate() { return gateOfThread; }
