/*
 * Gives every caller the same settings object, created on first use.
 */
#include "win/service/echo_settings.h"

namespace qlx {

EchoSettings& echo_settings() {
  static EchoSettings s;
  return s;
}

}  // namespace qlx
