// The desk program's two readers of cloud replies at the bounds of the shared JSON reader: a
// text longer or nested deeper than it takes is answered as one that is not JSON.

#include <gtest/gtest.h>

#include <string>

#include "cloud/cloud_operations.h"
#include "cloud/payload_cipher.h"
#include "worker/replies.h"

namespace {

// {"result":1,"pad":"xx...x"}, `bytes` long.
std::string ObjectOfSize(std::size_t bytes) {
  const std::string head = "{\"result\":1,\"pad\":\"", tail = "\"}";
  return head + std::string(bytes - head.size() - tail.size(), 'x') + tail;
}

// {"result":1,"list":[[...[]...]]} with `depth` arrays inside each other.
std::string NestedObject(std::size_t depth) {
  return "{\"result\":1,\"list\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(CloudReplies, TooLongOrTooDeepIsNotJson) {
  const std::size_t kLimit = 16u << 20;
  const struct {
    const char* what;
    std::string text;
    bool parsed;
  } cases[] = {
      {"16 MiB", ObjectOfSize(kLimit), true},
      {"a byte more", ObjectOfSize(kLimit + 1), false},
      {"nested 63 deep in the object", NestedObject(63), true},
      {"nested 64 deep in the object", NestedObject(64), false},
      {"nested 100000 deep in the object", NestedObject(100000), false},
      {"100000 [ never closed", std::string(100000, '['), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<Json::Value> object = torvane::parseObject(c.text);
    EXPECT_EQ(object.has_value(), c.parsed);
    if (c.parsed && object) {
      EXPECT_EQ(torvane::intMember(*object, "result"), 1);
    }
    Json::Value root;
    const bool parsed = torvane::parseReply(torvane::encryptPayload(c.text), root);
    EXPECT_EQ(parsed, c.parsed);
    if (c.parsed && parsed) {
      EXPECT_EQ(torvane::replyInt(root, "result"), 1);
    }
  }
}

}  // namespace
