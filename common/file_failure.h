// Why a file operation failed, for the message that names the file: an errno value, or one
// of the few reasons the system has no number for. Failures travel as this value, never in a
// "last error" kept somewhere.
#pragma once

enum class FileProblem {
  System,          // the system's reason is in FileFailure::error
  NotRegularFile,  // a FIFO, device, socket or folder where a file was expected
  InUse,           // another program holds the file's change lock
};

struct FileFailure {
  FileProblem problem = FileProblem::System;
  int error = 0;  // errno, for FileProblem::System

  static FileFailure system(int error) { return {FileProblem::System, error}; }
  static FileFailure of(FileProblem problem) { return {problem, 0}; }
};

// A short text for messages: strerror for a system reason ("Permission denied",
// "No space left on device"), "not a regular file", "in use by another program".
const char* describeFailure(const FileFailure& failure);
