/*
 * Keeps messages in a ring, each as one length byte followed by its data, wrapping at the end of
 * the storage. Equal positions mean empty, so both writers leave at least one byte unused.
 * queue_get moves read_pos past what it copied; queue_put_drop moves it too, when it runs into old
 * messages.
 */
#include "common/core/msg_queue.h"

namespace qlx {

void queue_init(MsgQueue& q, uint8_t* storage, uint32_t capacity) {
  std::lock_guard<std::mutex> g(q.lock);
  q.storage = storage;
  q.capacity = capacity;
  q.write_pos = q.read_pos = 0;
}

void queue_clear(MsgQueue& q) {
  std::lock_guard<std::mutex> g(q.lock);
  q.write_pos = q.read_pos = 0;
}

int queue_put(MsgQueue& q, uint32_t len, const void* data) {
  if (len == 0) return 0;
  if (len > 255) return 1;
  std::lock_guard<std::mutex> g(q.lock);
  uint32_t free =
      q.write_pos < q.read_pos ? q.read_pos - q.write_pos : q.capacity - q.write_pos + q.read_pos;
  // The message takes len + 1 bytes and one more must stay unused, or a full ring would look
  // empty: an empty ring of 16 takes len 14 (16 > 15) but not 15.
  if (!(free > len + 1)) return 1;
  const auto* src = static_cast<const uint8_t*>(data);
  uint32_t w = q.write_pos;
  q.storage[w] = static_cast<uint8_t>(len);
  if (++w >= q.capacity) w = 0;
  for (uint32_t i = 0; i < len; ++i) {
    q.storage[w] = src[i];
    if (++w >= q.capacity) w = 0;
  }
  q.write_pos = w;
  return 0;
}

int queue_put_drop(MsgQueue& q, uint32_t len, const void* data) {
  if (len == 0) return 0;
  if (len > 255) len = 255;
  std::lock_guard<std::mutex> g(q.lock);
  // A message that cannot fit beside its own length byte would chase its own tail.
  if (len + 2 > q.capacity) return 0;
  const auto* src = static_cast<const uint8_t*>(data);
  int dropped = 0;
  auto store = [&](uint8_t b) {
    q.storage[q.write_pos] = b;
    if (++q.write_pos >= q.capacity) q.write_pos = 0;
    if (q.write_pos == q.read_pos) {
      // The writer has reached the oldest message, whose length byte is still intact, so that
      // message is skipped whole. With capacity 8, a 3-byte message at 0 and write_pos 4, storing
      // 4 bytes wraps to 0, moves read_pos to 4 and ends with write_pos 1.
      q.read_pos += q.storage[q.read_pos] + 1u;
      if (q.read_pos >= q.capacity) q.read_pos -= q.capacity;
      ++dropped;
    }
  };
  store(static_cast<uint8_t>(len));
  for (uint32_t i = 0; i < len; ++i) store(src[i]);
  return dropped;
}

uint32_t queue_get(MsgQueue& q, void* dst) {
  std::lock_guard<std::mutex> g(q.lock);
  if (q.write_pos == q.read_pos) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  uint32_t r = q.read_pos;
  uint32_t len = q.storage[r];
  if (++r >= q.capacity) r = 0;
  for (uint32_t i = 0; i < len; ++i) {
    out[i] = q.storage[r];
    if (++r >= q.capacity) r = 0;
  }
  q.read_pos = r;
  return len;
}

uint32_t queue_used(MsgQueue& q) {
  std::lock_guard<std::mutex> g(q.lock);
  return q.write_pos >= q.read_pos ? q.write_pos - q.read_pos
                                   : q.write_pos + q.capacity - q.read_pos;
}

uint32_t queue_free(MsgQueue& q) {
  std::lock_guard<std::mutex> g(q.lock);
  // Includes the length byte and the byte that stays unused, so queue_put takes at most this minus
  // 2.
  return q.read_pos > q.write_pos ? q.read_pos - q.write_pos
                                  : q.read_pos + q.capacity - q.write_pos;
}

}  // namespace qlx
