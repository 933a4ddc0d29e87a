/*
 * Turns a broker URL into host, port, TLS flag and credentials, and settles which password
 * applies. parse_mqtt_url() takes the scheme off, then one trailing slash, then the credentials up
 * to the '@', and splits what is left into host and port. Its errors are fixed texts, so nothing
 * of the URL, password included, is echoed. resolve_password() comes after it, because
 * has_password tells whether the URL already brought one.
 */
#include "tools/qlx_ctl/mqtt_url.h"

#include <cstdlib>
#include <fstream>

namespace qlx::ctl {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes, so a password may hold ':' or '@'.
bool percent_decode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must be there: "%4" at the end fails, while "%40" becomes '@'.
    if (i + 2 >= in.size()) return false;
    int a = hex_digit(in[i + 1]), b = hex_digit(in[i + 2]);
    if (a < 0 || b < 0) return false;
    out += char(a * 16 + b);
    i += 2;
  }
  return true;
}

}  // namespace

std::string MqttTarget::where() const {
  // A colon in the host means an IPv6 address, bracketed to keep its colons apart from the port's:
  // ::1 gives [::1]:1883.
  bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::optional<MqttTarget> parse_mqtt_url(const std::string& url, std::string& error) {
  MqttTarget t;
  std::string rest;
  if (url.rfind("mqtt://", 0) == 0) {
    rest = url.substr(7);
  } else if (url.rfind("mqtts://", 0) == 0) {
    rest = url.substr(8);
    t.tls = true;
    t.port = 8883;
  } else {
    error = "--mqtt wants mqtt://[user[:password]@]host[:port] or mqtts://...";
    return std::nullopt;
  }
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  // Split at the last '@', so an unescaped one in the password stays there: u:a@b@h gives user u,
  // password a@b, host h.
  size_t at = rest.rfind('@');
  if (at != std::string::npos) {
    std::string cred = rest.substr(0, at);
    rest = rest.substr(at + 1);
    // The first colon ends the user name, so later ones belong to the password. "u:" counts as an
    // empty password given, "u" as none.
    size_t colon = cred.find(':');
    std::string user = cred.substr(0, colon);
    if (!percent_decode(user, t.user) || t.user.empty()) {
      error = "--mqtt: the user name in the URL is malformed";
      return std::nullopt;
    }
    if (colon != std::string::npos) {
      if (!percent_decode(cred.substr(colon + 1), t.password)) {
        error = "--mqtt: the password in the URL is malformed";
        return std::nullopt;
      }
      t.has_password = true;
    }
  }
  std::string port;
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) {
      error = "--mqtt: unclosed '[' in the host";
      return std::nullopt;
    }
    t.host = rest.substr(1, close - 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        error = "--mqtt: text after the host";
        return std::nullopt;
      }
      port = after.substr(1);
    }
  } else {
    size_t colon = rest.find(':');
    t.host = rest.substr(0, colon);
    if (colon != std::string::npos) port = rest.substr(colon + 1);
  }
  if (t.host.empty() || t.host.find_first_of("/?# ") != std::string::npos) {
    error = "--mqtt: no host, or a path after it";
    return std::nullopt;
  }
  if (!port.empty() || (rest.find(':') != std::string::npos && rest[0] != '[')) {
    char* end = nullptr;
    // With an empty port, as in "h:", end stays null, so the check below must test port.empty()
    // before *end.
    long p = port.empty() ? 0 : std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end || p < 1 || p > 65535) {
      error = "--mqtt: the port must be 1 to 65535";
      return std::nullopt;
    }
    t.port = int(p);
  }
  return t;
}

bool resolve_password(MqttTarget& t, const std::string& password_file, std::string& error) {
  // The file outranks the URL's password, which outranks the environment.
  if (!password_file.empty()) {
    std::ifstream f(password_file);
    if (!f) {
      error = "cannot read the password file '" + password_file + "'";
      return false;
    }
    std::string line;
    std::getline(f, line);
    // getline leaves the '\r' of a CRLF file, which would otherwise become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    t.password = line;
    t.has_password = true;
    return true;
  }
  if (t.has_password) return true;
  if (const char* env = std::getenv("QLX_MQTT_PASSWORD")) {
    t.password = env;
    t.has_password = true;
  }
  return true;
}

}  // namespace qlx::ctl
