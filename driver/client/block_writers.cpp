/*
 * Sends images to a dongle or device as one batch of text lines and binary frames through
 * line_send. Each writer waits for the link to become idle, sends its opening command if it has
 * one, then the frames and any closing command, and ends with ".". An undelivered frame cancels
 * the batch and gives -1, whereas a failed text line is only reported in the history.
 */
#include "driver/client/block_writers.h"

#include <cstdio>
#include <cstring>

#include "common/core/binfield.h"
#include "driver/client/client_link.h"
#include "driver/client/client_state.h"
#include "driver/client/image_buffer.h"

namespace qlx {

constexpr int CHUNK = 128;

int command_frame(uint8_t* out, char type, uint32_t address, const uint8_t* data, int n) {
  // The leading '*' also makes line_send pass the frame over TCP without appending a newline.
  out[0] = '*';
  out[1] = uint8_t(type);
  // Counts the four address bytes and the data, so a full chunk gives 132, which still fits one
  // byte.
  out[2] = uint8_t(4 + n);
  put_u32_be(out + 3, address);
  std::memcpy(out + 7, data, size_t(n));
  return 7 + n;
}

namespace {

// One batch of lines and frames; the error texts carry the writer's two letters.
class Batch {
 public:
  explicit Batch(const char* tag) : tag_(tag) {}
  // The opening command, progress lines, the closing command and ".".
  void line(const char* text, int code) {
    if (!line_send(std::string(text))) error(code);
  }
  // The end of the batch; the writer's result.
  int end(int code) {
    bool sent = line_send(std::string(".")) != 0;
    if (!sent) error(code);
    return batch_result(sent);
  }
  bool frame(char type, uint32_t address, const uint8_t* data, int n) {
    uint8_t f[7 + CHUNK];
    int len = command_frame(f, type, address, data, n);
    if (line_send(f, len)) return true;
    error(0);
    // The writers return at once after a failed frame without sending ".", so the cancel is what
    // ends the batch.
    drv_cancel();
    return false;
  }

 private:
  void error(int code) { history_put("<CMD Error: %s%d>", tag_, code); }
  const char* tag_;
};

// Starts a writer like drv_command does; false when the previous batch is still running.
bool writer_start() {
  if (!drv_wait_idle()) return false;
  drv_clear_status();
  return true;
}

int image_chunks(Batch& b, const ImageBuffer& img, char type) {
  int sent = 0, last_progress = 0;
  while (sent < img.length) {
    int n = img.length - sent < CHUNK ? img.length - sent : CHUNK;
    if (!b.frame(type, img.address + uint32_t(sent), img.data + sent, n)) return -1;
    sent += n;
    // With full chunks this holds after every eighth frame: 1024 bytes of a 4096-byte image give
    // "P25".
    if (sent - last_progress > 1000) {
      last_progress = sent;
      char p[16];
      std::snprintf(p, sizeof p, "P%d", int(long(sent) * 100 / img.length));
      b.line(p, 2);
    }
  }
  return 0;
}

}  // namespace

int dongle_image_send(const ImageBuffer& img) {
  if (!writer_start()) return 1;
  Batch b("DB");
  b.line("R-2", 1);
  if (image_chunks(b, img, 'D') < 0) return -1;
  b.line("R1", 2);
  return b.end(3);
}

int dongle_image_send() {
  return dongle_image_send(image_buffer());
}

int image_send(const ImageBuffer& img, char t) {
  if (!writer_start()) return 1;
  Batch b("SB");
  if (t == 'W') b.line("r1", 1);
  if (image_chunks(b, img, t) < 0) return -1;
  if (t == 'W') b.line("r", 2);
  return b.end(3);
}

int image_send(char t) {
  return image_send(image_buffer(), t);
}

int drv_write_params(const uint8_t* image, int length, uint32_t change_mask) {
  if (!writer_start()) return 1;
  Batch b("WB");
  b.line("e1 1 1", 1);
  int sent = 0, chunks = 0;
  // From the top block down, so the block at 2048 (with the length) goes last.
  for (int j = 0; j < 24; j++) {
    int offset = 2944 - CHUNK * j;
    // The bit number equals offset / 128: j = 0 tests bit 23 for offset 2944, j = 23 tests bit 0
    // for offset 0. A 3000-byte image has a top block of 56 bytes.
    if (offset >= length || !(change_mask & (1u << (23 - j)))) continue;
    int n = length - offset < CHUNK ? length - offset : CHUNK;
    if (!b.frame('P', uint32_t(offset + 2048), image + offset, n)) return -1;
    sent += n;
    if (++chunks % 8 == 0 && length > 0) {
      char p[16];
      // The percentage is of the whole image, so it stays below 100 when unchanged blocks are
      // skipped.
      std::snprintf(p, sizeof p, "P%d", sent * 100 / length);
      b.line(p, 2);
    }
  }
  b.line("p", 2);
  return b.end(3);
}

int drv_write_coeffs(const uint8_t* image, int length) {
  ImageBuffer& img = image_buffer();
  // Replaces what the program-wide image buffer held, so the source must not point into it.
  image_clear(img);
  if (length < 0) length = 0;
  if (length > IMAGE_MAX) length = IMAGE_MAX;
  std::memcpy(img.data, image, size_t(length));
  img.length = length;
  img.type = IMAGE_TYPE_PARAMS;
  img.address = 2048;
  return image_send(img, 'W');
}

}  // namespace qlx
