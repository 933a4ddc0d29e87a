#pragma once
// Hands a parameter file to the server script of a GSM logger: one HTTP/1.0 POST in
// multipart form; the script answers with 0xCA, a result code and a text, ended by 0xCB.
#include <string>

namespace qlx {

constexpr int SCRIPT_ACCEPTED = 1000;
constexpr int UPLOAD_FILE_MAX = 3080;

// The script's result code, or -20 file not opened, -21 file empty, -1 no connection or
// header not sent, -2..-4 a part not sent, -5 no answer within 10 s, -6 closed before the
// end marker, -7 buffer full without end marker, -8 no 0xCA marker. The reply text, when one
// came, is shown and stored in *reply. The API key goes into the request only.
int script_upload(const std::string& host, int port, const std::string& script,
                  const std::string& file_path, const std::string& api_key,
                  std::string* reply = nullptr);

// The request's first bytes (header) as they are sent; for tests and for display use
// mask_secret on the key first.
std::string upload_header(const std::string& host, const std::string& script,
                          const std::string& api_key, unsigned content_length);
// "***" for any non-empty secret: what a line shows in place of the API key.
std::string mask_secret(const std::string& secret);

}  // namespace qlx
