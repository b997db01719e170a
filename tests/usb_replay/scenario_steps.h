#pragma once
// What a session saw, step by step: one line a step (frames as a digest), so two runs compare
// line by line, and beside it the real time each step took.

#include <chrono>
#include <string>
#include <vector>

namespace fvreplay {

struct Step {
  std::string line;
  long long ms = 0;  // real time, from the end of the step before
};

class Steps {
 public:
  Steps() : last_(std::chrono::steady_clock::now()) {}
  void Add(const std::string& what, bool ok, const std::string& detail = "");
  std::vector<std::string> Lines() const;
  const std::vector<Step>& All() const { return steps_; }

 private:
  std::vector<Step> steps_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace fvreplay
