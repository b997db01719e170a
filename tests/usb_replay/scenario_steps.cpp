/*
 * Each Add adds one line and the milliseconds since the previous Add, or since construction for
 * the first step.
 */
#include "scenario_steps.h"

namespace fvreplay {

void Steps::Add(const std::string& what, bool ok, const std::string& detail) {
  const auto now = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
  // For example, Add("frame 1", true, "ab12") gives "frame 1 ok ab12", and Add("close", true)
  // gives "close ok".
  steps_.push_back({what + (ok ? " ok" : " failed") + (detail.empty() ? "" : " " + detail), ms});
  last_ = now;
}

std::vector<std::string> Steps::Lines() const {
  std::vector<std::string> lines;
  for (const Step& s : steps_) lines.push_back(s.line);
  return lines;
}

}  // namespace fvreplay
