/*
 * Turns a failure value into message text, with fixed strings for the problems that have no errno.
 */
#include "common/file_failure.h"

#include <cstring>

const char* describeFailure(const FileFailure& failure) {
  switch (failure.problem) {
    case FileProblem::NotRegularFile:
      return "not a regular file";
    case FileProblem::InUse:
      return "in use by another program";
    case FileProblem::System:
      break;
  }
  // strerror may reuse its buffer, so use the text before another call.
  return failure.error != 0 ? std::strerror(failure.error) : "unknown error";
}
