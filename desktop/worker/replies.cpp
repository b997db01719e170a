/*
 * Reads members of a worker's cloud reply, giving empty text, nullopt or a null value instead of
 * throwing when the object or the member has another type.
 */
#include "worker/replies.h"

namespace torvane {

std::optional<int> intMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return std::nullopt;
  const Json::Value& v = object[key];
  if (!v.isInt()) return std::nullopt;
  return v.asInt();
}

std::optional<double> doubleMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return std::nullopt;
  const Json::Value& v = object[key];
  if (!v.isNumeric() || v.isBool()) return std::nullopt;
  return v.asDouble();
}

std::string stringMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return {};
  const Json::Value& v = object[key];
  return v.isString() ? v.asString() : std::string();
}

const Json::Value& objectMember(const Json::Value& object, const char* key) {
  // A function-local static null lets a reference be returned for a missing member without
  // dangling.
  static const Json::Value null;
  if (!object.isObject()) return null;
  const Json::Value& v = object[key];
  return v.isObject() ? v : null;
}

}  // namespace torvane
