#pragma once
// Reading the cloud's replies: a reply counts only as a JSON object, and a member of another
// type reads as absent, so no reply can throw in the program.

#include <json/value.h>

#include <optional>
#include <string>

namespace torvane {

// `text` parsed, when it is a JSON object.
std::optional<Json::Value> parseObject(const std::string& text);
// Deciphers `reply` and parses it: true for a JSON object.
bool parseReply(const std::string& reply, Json::Value& root);
// A member as an int (a whole-number double counts), a number, a text; `fallback` otherwise.
int replyInt(const Json::Value& object, const char* key, int fallback = -1);
double replyDouble(const Json::Value& object, const char* key, double fallback = 0.0);
std::string replyText(const Json::Value& object, const char* key);

}  // namespace torvane
