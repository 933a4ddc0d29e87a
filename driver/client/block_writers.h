#pragma once
// Batches that carry images to a dongle or device as binary command frames of 128 bytes.
// Each returns -1 when a frame was not delivered (the batch is then canceled), else
// link_status; 1 without sending when a previous batch did not end within 30 seconds.
#include <cstdint>

namespace qlx {

struct ImageBuffer;

// Builds a binary command frame: '*', type, 4 + n, address big-endian, n data bytes
// (n 1..128). Returns the frame length.
int command_frame(uint8_t* out, char type, uint32_t address, const uint8_t* data, int n);

// Dongle firmware: "R-2", `D` chunks of the image buffer, "R1", ".".
int dongle_image_send(const ImageBuffer& img);
int dongle_image_send();
// Device image with chunk type t ('A' ARM firmware, 'W' into BOOT mode and back, 'P').
int image_send(const ImageBuffer& img, char t);
int image_send(char t);
// The changed 128-byte blocks of a parameter image (bit 23 - j for the block at 2944 - 128 j).
int drv_write_params(const uint8_t* image, int length, uint32_t change_mask);
// The whole parameter image through BOOT mode at address 2048 (coefficient transfer).
int drv_write_coeffs(const uint8_t* image, int length);

}  // namespace qlx
