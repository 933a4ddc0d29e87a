/*
 * Runs image_load on files written to a fresh temporary directory and checks the returned byte
 * count, the fields of the ImageBuffer and the message boxes caught by the recording program side.
 * A case builds its bytes, may append the type and address trailer, stores them with write and
 * hands the resulting path to the loader. The recording side has to be in place before a load,
 * because refusals are read back from its boxes.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/core/program_side.h"
#include "driver/client/image_buffer.h"

using namespace qlx;

class ImageLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qlx_image_XXXXXX";
    // mkdtemp overwrites the six X in place, so the template must be a writable array and not a
    // string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The side in force before is kept for TearDown, since the one installed here is a member of
    // the fixture and dies with it.
    prev = set_program_side(&side);
    img = std::make_unique<ImageBuffer>();
  }
  void TearDown() override {
    set_program_side(prev);
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
  }
  // Reuses one file name, so a path returned earlier shows the bytes of the latest call.
  std::string write(const std::vector<uint8_t>& bytes) {
    std::string p = dir + "/img.bin";
    std::FILE* f = std::fopen(p.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return p;
  }
  static std::vector<uint8_t> with_trailer(std::vector<uint8_t> data, uint8_t type,
                                           uint32_t address) {
    // The trailer is the type followed by a 24-bit address, high byte first: 5120 is 0x1400 and
    // gives 00 14 00.
    data.push_back(type);
    data.push_back(uint8_t(address >> 16));
    data.push_back(uint8_t(address >> 8));
    data.push_back(uint8_t(address));
    return data;
  }

  std::string dir;
  RecordingSide side;
  ProgramSide* prev = nullptr;
  std::unique_ptr<ImageBuffer> img;
};

TEST_F(ImageLoadTest, PlainImageRoundedToEven) {
  std::vector<uint8_t> data = {2, 1, 2, 3, 4};
  // The file has 9 bytes; without the 4 of the trailer 5 remain, rounded up to 6.
  EXPECT_EQ(image_load(*img, write(with_trailer(data, 0, 5120))), 6);
  EXPECT_EQ(img->type, IMAGE_TYPE_PLAIN);
  EXPECT_EQ(img->address, 5120u);
  EXPECT_EQ(img->data[4], 4);
  EXPECT_EQ(img->data[5], 0xFF);  // padding, not the trailer
  EXPECT_TRUE(side.boxes.empty());
}

TEST_F(ImageLoadTest, ParameterImageWithCheckValue) {
  std::vector<uint8_t> data(768, 0);
  data.insert(data.end(), {0x12, 0x34, 0x56, 0x78});
  // The last four bytes before the trailer go to check, high byte first, and are not counted: 772
  // - 4 = 768.
  EXPECT_EQ(image_load(*img, write(with_trailer(data, 128, 2048))), 768);
  EXPECT_EQ(img->check, 0x12345678u);
  EXPECT_EQ(img->type, IMAGE_TYPE_PARAMS);
}

TEST_F(ImageLoadTest, RawImageAboveThirtyTwoKilobytes) {
  std::vector<uint8_t> data(32769, 0x5A);
  EXPECT_EQ(image_load(*img, write(data)), 32769);
  EXPECT_EQ(img->type, IMAGE_TYPE_RAW);
  EXPECT_EQ(img->address, 0u);
}

TEST_F(ImageLoadTest, Refusals) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* box_start;
  } cases[] = {
      {{1, 2, 3, 4}, "Illegal File size: 4 Bytes"},
      {std::vector<uint8_t>(IMAGE_MAX + 1, 0), "Illegal File size: 256005 Bytes"},
      {with_trailer({1, 2}, 7, 2048), "Illegal Image File"},
      {with_trailer({1, 2, 3, 4, 5, 6}, 128, 4096), "Illegal Image File"},  // wrong address
      {with_trailer({1, 2, 3, 4}, 128, 2048), "Illegal Image File"},        // no data
      {with_trailer(std::vector<uint8_t>(100, 0), 0, 255950), "Illegal Image File"},
  };
  for (const Case& c : cases) {
    side.boxes.clear();
    EXPECT_EQ(image_load(*img, write(c.bytes)), 0);
    EXPECT_EQ(img->length, 0);
    ASSERT_EQ(side.boxes.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(side.boxes[0].text.rfind(c.box_start, 0), 0u) << side.boxes[0].text;
  }
  side.boxes.clear();
  EXPECT_EQ(image_load(*img, dir + "/missing.bin"), 0);
  ASSERT_EQ(side.boxes.size(), 1u);
  EXPECT_EQ(side.boxes[0].text, "Can't open File '" + dir + "/missing.bin'");
}
