/*
 * The picture is painted into an RGB buffer in memory and then compressed with libjpeg, row by
 * row, into the caller's file. Later painting covers earlier: bars and ramp first, then the dark
 * band, then the time stamp on it. Canvas does the clipping for all of them, and the file is
 * closed before the function returns, whether writing succeeded or not.
 */
#include "tools/qlx_netd/camera_sim.h"

#include <jpeglib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace qlx {

namespace {

// 5x7 cells of the characters the time stamp needs; bit 4 is the left column.
const uint8_t* glyph(char c) {
  // One byte per row from the top, the low five bits being its columns: 0x11 lights the two outer
  // ones, 0x0E the three between.
  static const uint8_t digits[10][7] = {
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
      {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
  static const uint8_t colon[7] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
  static const uint8_t dash[7] = {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
  static const uint8_t blank[7] = {};
  if (c >= '0' && c <= '9') return digits[c - '0'];
  if (c == ':') return colon;
  if (c == '-') return dash;
  // The blank between date and time ends here, as does any character without a cell.
  return blank;
}

struct Canvas {
  int w, h;
  std::vector<uint8_t> rgb;
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    // Points outside are dropped, so text may run over the edge of a small picture without writing
    // past the buffer.
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    uint8_t* p = &rgb[size_t((y * w + x) * 3)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  // Each character advances six columns, five for the cell and one as a gap, and every lit dot
  // becomes a square of scale by scale pixels.
  void text(const char* s, int x0, int y0, int scale) {
    for (int i = 0; s[i]; i++) {
      const uint8_t* g = glyph(s[i]);
      for (int row = 0; row < 7; row++)
        for (int col = 0; col < 5; col++)
          if (g[row] & (0x10 >> col))
            for (int dy = 0; dy < scale; dy++)
              for (int dx = 0; dx < scale; dx++)
                set(x0 + (i * 6 + col) * scale + dx, y0 + row * scale + dy, 255, 255, 255);
    }
  }
};

}  // namespace

bool camera_write_test_picture(std::FILE* f, int quality, std::string& err, int width, int height) {
  if (quality < 1 || quality > 100) quality = 85;
  Canvas c{width, height, std::vector<uint8_t>(size_t(width * height * 3))};
  static const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // The upper two thirds are bars, rows 0 to 319 of 480. With width 640 a bar is 80 pixels
      // wide, and x = 639 gives index 7, the last.
      if (y < height * 2 / 3) {
        const uint8_t* b = bars[x * 8 / width];
        c.set(x, y, b[0], b[1], b[2]);
      } else {
        // Dividing by width - 1 makes the last column full white; a width of 1 would otherwise
        // divide by zero.
        uint8_t v = uint8_t(x * 255 / (width > 1 ? width - 1 : 1));
        c.set(x, y, v, v, v);
      }
    }
  // The time on a dark band, so a fetched picture shows when it was taken.
  int scale = width / 120 > 0 ? width / 120 : 1;
  // Eleven units high: seven for the digits and two above and below. At 640x480 the scale is 5, so
  // the band covers rows 265 to 319, and the 19 characters end before column 580.
  int band_y = height * 2 / 3 - 11 * scale;
  for (int y = band_y; y < band_y + 11 * scale; y++)
    for (int x = 0; x < width; x++) c.set(x, y, 20, 20, 20);
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  c.text(stamp, 2 * scale, band_y + 2 * scale, scale);

  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // Set before jpeg_create_compress, which already reports its errors through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set before; they would also
  // overwrite a quality chosen earlier.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the row: row 2
  // at width 640 starts at byte 3840.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &c.rgb[size_t(cinfo.next_scanline) * size_t(width) * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // Flushing brings out errors of data still buffered, such as a full disk. fclose runs in either
  // case and can itself turn success into failure.
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (std::fclose(f) != 0) ok = false;
  // If errno is zero, EIO keeps the message from reading as success.
  if (!ok) err = std::string("write error: ") + std::strerror(errno ? errno : EIO);
  return ok;
}

}  // namespace qlx
