// The program's heartbeat: one waiting message per turn; when none waits, one directory-scan
// step, then one composition step, or a 10 ms sleep when neither ran.
#pragma once

// The two jobs, as the program wires them (shell/engine_wiring.h). A null entry counts as a
// job that never runs.
struct JobSteps {
  bool (*scanActive)() = nullptr;
  void (*scanStep)() = nullptr;
  bool (*composing)() = nullptr;
  void (*compositionStep)() = nullptr;
};

// True while a directory scan or a composition runs (the panel is locked then).
bool jobRunning();

// One turn of the loop. False when the quit message was fetched; exitCode holds its code.
bool loopTurn(int& exitCode);

// Turns until the quit message; returns its code.
int runJobLoop();
