#include "scenario_steps.h"

#include <sstream>

namespace fvreplay {

void Steps::Add(const std::string& what, bool ok, const std::string& detail) {
  const auto now = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
  steps_.push_back({what + (ok ? " ok" : " failed") + (detail.empty() ? "" : " " + detail), ms});
  last_ = now;
}

std::vector<std::string> Steps::Lines() const {
  std::vector<std::string> lines;
  for (const Step& s : steps_) lines.push_back(s.line);
  return lines;
}

std::string Digest(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  std::ostringstream out;
  out << std::hex << h;
  return out.str();
}

}  // namespace fvreplay
