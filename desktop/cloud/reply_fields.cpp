/*
 * Turns the cloud's enciphered replies into a JSON object and reads its members without throwing:
 * parseReply deciphers and then calls parseObject, and each reply reader takes a member of the
 * expected type or falls back.
 */
#include "cloud/reply_fields.h"

#include <cmath>
#include <limits>

#include "cloud/payload_cipher.h"
#include "fvcommon/json_read.h"

namespace torvane {

std::optional<Json::Value> parseObject(const std::string& text) {
  std::optional<Json::Value> root = fvcommon::readJson(text);
  if (!root || !root->isObject()) return std::nullopt;
  return root;
}

bool parseReply(const std::string& reply, Json::Value& root) {
  const std::string text = decryptPayload(reply);
  // An empty deciphered text is treated as failure and is never parsed.
  if (text.empty()) return false;
  std::optional<Json::Value> value = parseObject(text);
  if (!value) return false;
  root = std::move(*value);
  return true;
}

int replyInt(const Json::Value& object, const char* key, int fallback) {
  const Json::Value& value = object[key];
  if (value.isInt()) return value.asInt();
  if (value.isDouble()) {
    const double d = value.asDouble();
    // For example, 7.0 reads as 7, while 7.5, infinity or 3e10 (beyond int range) give the
    // fallback.
    const bool whole = std::isfinite(d) && std::floor(d) == d &&
                       std::fabs(d) <= std::numeric_limits<int>::max();
    return whole ? static_cast<int>(d) : fallback;
  }
  return fallback;
}

double replyDouble(const Json::Value& object, const char* key, double fallback) {
  const Json::Value& value = object[key];
  return value.isNumeric() ? value.asDouble() : fallback;
}

std::string replyText(const Json::Value& object, const char* key) {
  const Json::Value& value = object[key];
  return value.isString() ? value.asString() : std::string();
}

}  // namespace torvane
