/*
 * Formats printf-style arguments into fixed stack buffers and passes the text to the host.
 */
#include "workflows/workflow_host.h"

#include <cstdarg>
#include <cstdio>

#include "common/core/log.h"

namespace qlx {

void history_printf(WorkflowHost& host, const char* fmt, ...) {
  char buf[204];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  host.history_add(buf);
}

void host_message(WorkflowHost& host, int level, const char* fmt, ...) {
  char buf[MESSAGE_MAX + 1];
  va_list ap;
  va_start(ap, fmt);
  // Text beyond MESSAGE_MAX characters is cut; the extra byte holds the terminating null.
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  host.message(level, buf);
}

}  // namespace qlx
