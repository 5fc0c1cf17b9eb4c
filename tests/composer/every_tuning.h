// Every way of computing a run that must change neither its bytes nor its record: the
// kernel paths (those the machine lacks fall back), look-ahead 0 and far, early rejection on
// and off.
#pragma once

#include <string>
#include <vector>

#include "common/vector_path.h"
#include "composer/run_tuning.h"

// A tuning and what it is, for the failure messages.
struct NamedTuning {
  std::string why;
  RunTuning tuning;
};
inline std::vector<NamedTuning> everyTuning() {
  std::vector<NamedTuning> all;
  for (VectorPath path : {VectorPath::Avx512, VectorPath::Avx2, VectorPath::Plain})
    for (int lookAhead : {0, 64})
      for (bool early : {true, false}) {
        NamedTuning t;
        t.tuning.vectors = path;
        t.tuning.lookAhead = lookAhead;
        t.tuning.earlyRejection = early;
        t.why = std::string(vectorPathName(supportedVectorPath(path))) + " kernels, look-ahead " +
                std::to_string(lookAhead) + (early ? ", early rejection" : ", every candidate looked at");
        all.push_back(t);
      }
  return all;
}
