#pragma once
// The byte language of a logger's data memory, shared by the decoder and the generators of
// recordings: escape, tokens, value tags and value slots.
#include <cstdint>

namespace qlx::readout {

// Symbol layer
constexpr uint8_t ESC = 0xFE;     // escape: a data byte 254/255 or a token follows
constexpr uint8_t ERASED = 0xFF;  // erased memory
constexpr uint8_t ESC_DATA_254 = 0x00;
constexpr uint8_t ESC_DATA_255 = 0x01;
constexpr int TOKEN_OFFSET = 254;  // token = 254 + the byte after ESC (0x02..0xFD)

// Tokens
constexpr int TOK_FILLER = 256;
constexpr int TOK_READOUT = 257;
constexpr int TOK_NEW_PAR = 258;
constexpr int TOK_MEMORY_CLEAR = 259;
constexpr int TOK_FIRMWARE_RESET = 260;
constexpr int TOK_SD_CARD_BLOCK = 261;
constexpr int TOK_PROFILE = 262;
constexpr int TOK_LIVE_FRAME = 382;
constexpr int TOK_LOGGER_HEADER = 383;
constexpr int TOK_TEXT_MESSAGE = 386;
constexpr uint8_t token_escape(int token) {
  return uint8_t(token - TOKEN_OFFSET);
}

// Symbol results besides data (0..255) and tokens (256..507)
constexpr int SYM_SKIPPED = -1;   // a data symbol in skip mode
constexpr int SYM_EOF = -6;       // end of file before the byte count
constexpr int SYM_ERASED = -7;    // 0xFF
constexpr int SYM_EOF_ESC = -8;   // end of file after a lone ESC
constexpr int SYM_ESC_FF = -9;    // ESC 0xFF
constexpr int SYM_ESC_ESC = -10;  // ESC ESC
constexpr int SYM_END = -11;      // all bytes decoded

// Value slots: 0..111 channels 1..112, 112..159 housekeeping values
constexpr int SLOT_COUNT = 160;
constexpr int CHANNEL_SLOTS = 112;
constexpr int HK_SLOT_BASE = 112;
constexpr int SLOT_HK_GPS_LAT = 112;
constexpr int SLOT_HK_GPS_LNG = 113;
constexpr int SLOT_HK_MAX_MEM = 128;
constexpr int SLOT_HK_READ_MEM = 129;
constexpr int SLOT_HK_SAPOS_MEM = 130;
constexpr int SLOT_HK_MEM_ADR = 131;
constexpr int SLOT_HKI32_7 = 135;
constexpr int SLOT_HK_AGE_ND = 136;
constexpr int SLOT_HK_RTC_DEVICE = 137;
constexpr int SLOT_HK_FRAMECNT = 138;
constexpr int SLOT_HK_DONGLESNO = 139;
constexpr int SLOT_HK_ENERGY_TICKS = 140;
constexpr int SLOT_HK_SNO = 141;
constexpr int SLOT_HK_COOKIE = 142;
constexpr int SLOT_HK_RTC = 143;
constexpr int SLOT_HK_TEMP = 144;
constexpr int SLOT_HK_RH = 145;
constexpr int SLOT_HK_PRES = 146;
constexpr int SLOT_HK_BATUSED = 147;
constexpr int SLOT_HK_EVENT = 148;
constexpr int SLOT_HK_NET = 149;
constexpr int SLOT_HK_HNF_AC = 151;
constexpr int SLOT_HK_AGE_DEV = 152;
constexpr int SLOT_HK_CODE = 153;
constexpr int SLOT_HK_PERIOD = 154;
constexpr int SLOT_HK_BAT = 155;
constexpr int SLOT_HK_TYP_SW = 156;
constexpr int SLOT_HK_WAKE = 157;
constexpr int SLOT_HK_NO = 158;
constexpr int SLOT_HK_SIGNAL = 159;

// Value tags: 0x00..0x7E float, 0x7F..0xBF 32-bit integer, 0xC0..0xFF 16-bit integer
// (offset binary: the stored number is value + 32768).
constexpr uint8_t TAG_I32_FIRST = 0x7F;
constexpr uint8_t TAG_I16_FIRST = 0xC0;
constexpr int slot_of_i32_tag(uint8_t b) {
  int s = b & 0x3F;
  return s >= 48 ? s + 80 : s;
}
constexpr int slot_of_i16_tag(uint8_t b) {
  int s = b & 0x3F;
  return s >= 48 ? s + 96 : s;
}
// Tags for a slot; -1 when the slot cannot be written that way.
constexpr int float_tag(int slot) {
  return slot >= 0 && slot <= 0x7E ? slot : -1;
}
constexpr int i32_tag(int slot) {
  return slot >= 0 && slot < 48       ? 0x80 | slot
         : slot >= 128 && slot <= 143 ? 0x80 | (slot - 80)
                                      : -1;
}
constexpr int i16_tag(int slot) {
  return slot >= 0 && slot < 48       ? 0xC0 | slot
         : slot >= 144 && slot <= 159 ? 0xC0 | (slot - 96)
                                      : -1;
}
// Slots from 152 on hold unsigned 16-bit values, 136..143 unsigned 32-bit values.
constexpr bool slot_i16_unsigned(int slot) {
  return slot >= 152;
}
constexpr bool slot_i32_unsigned(int slot) {
  return slot >= 136;
}

// A 16-bit channel value whose high byte is 0x7D (stored 0xFD00 + code) is an error code.
constexpr uint16_t I16_ERROR_BASE = 0xFD00;

// From this device type on, channel values are 16-bit numbers in hundredths.
constexpr uint32_t DEVICE_TYP_I16 = 221;

constexpr int FRAME_MAX = 512;

}  // namespace qlx::readout
