/*
 * Sends one small file to a web script over a plain TCP socket and turns the script's marked
 * answer into a result code. The file is read first, since the request head must state its length;
 * then the connection is opened, and head, part header, file bytes and closing line go out in that
 * order. The answer is collected up to its end marker and parsed even when it was cut short. A
 * failure found on the way keeps its negative code, whatever code the script sent.
 */
#include "driver/client/script_upload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/core/clock.h"
#include "common/core/log.h"
#include "common/core/program_side.h"
#include "driver/client/tcp_func.h"

namespace qlx {

namespace {

// The head declares the boundary as "-QaX"; multipart puts two more hyphens before it, hence the
// three here. This text is 106 bytes long and CLOSING 12, together the 118 that script_upload adds
// to the file size, so a change to either text must change that number too.
constexpr const char* PART_HEADER =
    "---QaX\r\nContent-Disposition: form-data; name=\"X\"; filename=\"x\"\r\n"
    "Content-Type: application/octet-stream\r\n\r\n";
constexpr const char* CLOSING = "\r\n---QaX--\r\n";
constexpr int ANSWER_MAX = 1023;
constexpr int REPLY_MAX = 195;
constexpr int ANSWER_WAIT_MS = 10000;
constexpr uint8_t MARK_CODE = 0xCA;
constexpr uint8_t MARK_END = 0xCB;

// Bytes that would end or split the request line travel percent-encoded: in a value (the
// key) everything but the unreserved characters, in the script path only blanks, control
// characters and bytes above 126, so a path with its own query still works.
std::string url_part(const std::string& s, bool whole_value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, because a byte above 127 held in a signed char would give a negative index into hex.
  for (unsigned char c : s) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.' || c == '~';
    bool plain = whole_value ? unreserved : c > 0x20 && c < 0x7F;
    if (plain) {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void history(const char* fmt, const std::string& a, int port, const std::string& b = "") {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, a.c_str(), port, b.c_str());
  program_side().history_line(buf);
}

}  // namespace

std::string mask_secret(const std::string& secret) {
  return secret.empty() ? "" : "***";
}

// The host goes through the path's rule as well, so a line break in it is sent as "%0D%0A" and
// does not start a new header line.
std::string upload_header(const std::string& host, const std::string& script,
                          const std::string& api_key, unsigned content_length) {
  char buf[1200];
  std::snprintf(buf, sizeof buf,
                "POST /%s?k=%s HTTP/1.0\r\nHost: %s\r\nContent-Type: multipart/form-data; "
                "boundary=-QaX\r\nContent-Length: %u\r\n\r\n",
                url_part(script, false).c_str(), url_part(api_key, true).c_str(),
                url_part(host, false).c_str(), content_length);
  return buf;
}

int script_upload(const std::string& host, int port, const std::string& script,
                  const std::string& file_path, const std::string& api_key, std::string* reply) {
  if (reply) reply->clear();
  uint8_t file[UPLOAD_FILE_MAX];
  std::FILE* f = std::fopen(file_path.c_str(), "rb");
  if (!f) {
    message_box(3, "Error: Open File: '%s'", file_path.c_str());
    program_side().history_line("Error: Open File: '" + file_path + "'");
    return -20;
  }
  size_t n = std::fread(file, 1, sizeof file, f);
  std::fclose(f);
  if (n == 0) {
    message_box(3, "Error: File empty: '%s'", file_path.c_str());
    program_side().history_line("Error: File empty: '" + file_path + "'");
    return -21;
  }

  tcp_start();
  history("Connect to Server/Script: '%s:%d/%s'", host, port, script);
  int s = tcp_connect(host, std::to_string(port));
  if (s == TCP_NONE) {
    message_box(3, "Error: Can't open TCP: '%s:%d'", host.c_str(), port);
    history("Error: Can't open TCP: '%s:%d'", host, port);
    return -1;
  }
  std::string head = upload_header(host, script, api_key, unsigned(n) + 118);
  int rc = 0;
  if (tcp_send(s, head.data(), int(head.size())) < 0)
    rc = -1;
  else if (tcp_send(s, PART_HEADER, int(std::strlen(PART_HEADER))) < 0)
    rc = -2;
  else if (tcp_send(s, file, int(n)) < 0)
    rc = -3;
  else if (tcp_send(s, CLOSING, int(std::strlen(CLOSING))) < 0)
    rc = -4;
  if (rc != 0) {
    tcp_close(s);
    return rc;
  }

  uint8_t answer[ANSWER_MAX + 1];
  int got = 0;
  bool ended = false;
  // ANSWER_WAIT_MS limits each wait, not the whole answer. Only the bytes just received are
  // searched for the end marker, and one byte of the buffer stays free for the zero written after
  // the loop.
  while (!ended && got < ANSWER_MAX) {
    int r = tcp_readable(s, ANSWER_WAIT_MS);
    if (r <= 0) {
      rc = -5;
      break;
    }
    int k = tcp_recv(s, answer + got, ANSWER_MAX - got);
    if (k <= 0) {
      rc = -6;
      break;
    }
    for (int i = got; i < got + k; i++)
      if (answer[i] == MARK_END) {
        ended = true;
        got = i;  // the text ends at the marker
        break;
      }
    if (!ended) got += k;
  }
  if (!ended && rc == 0) rc = -7;
  tcp_close(s);
  answer[got] = 0;

  // The code and the text after 0xCA, also from an answer cut short.
  std::string text;
  // From 0xCA, "1000 Stored", 0xCB the code is 1000 and the text "Stored"; HTTP header lines
  // before the mark are skipped. After a time-out rc stays -5, but the text that did arrive is
  // still shown and stored.
  const uint8_t* mark = static_cast<const uint8_t*>(std::memchr(answer, MARK_CODE, size_t(got)));
  if (mark) {
    const char* p = reinterpret_cast<const char*>(mark + 1);
    char* e;
    long code = std::strtol(p, &e, 10);
    if (*e == ' ') e++;
    text.assign(e, strnlen(e, REPLY_MAX));
    if (rc == 0) rc = int(code);
  } else if (rc == 0) {
    rc = -8;
  }
  if (!text.empty()) message_box(1, "Server replies:\n'%s'", text.c_str());
  if (reply) *reply = text;
  return rc;
}

}  // namespace qlx
