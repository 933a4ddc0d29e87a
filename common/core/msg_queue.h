#pragma once
// Bounded ring of length-prefixed byte messages (1..255 bytes) on storage owned by the caller.
// Every operation holds the queue's own lock; none blocks on a full or empty queue.
#include <cstdint>
#include <mutex>

namespace qlx {

struct MsgQueue {
  std::mutex lock;
  uint32_t write_pos = 0;
  uint32_t read_pos = 0;
  uint32_t capacity = 0;
  uint8_t* storage = nullptr;
};

void queue_init(MsgQueue& q, uint8_t* storage, uint32_t capacity);
void queue_clear(MsgQueue& q);
// 0 stored (or length 0), 1 queue full and nothing stored.
int queue_put(MsgQueue& q, uint32_t len, const void* data);
// Stores the message, dropping the oldest ones to make room; returns how many were dropped.
int queue_put_drop(MsgQueue& q, uint32_t len, const void* data);
// Copies the oldest message into dst (255 bytes or more, not terminated); 0 when empty.
uint32_t queue_get(MsgQueue& q, void* dst);
uint32_t queue_used(MsgQueue& q);
uint32_t queue_free(MsgQueue& q);

}  // namespace qlx
