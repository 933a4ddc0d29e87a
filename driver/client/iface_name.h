#pragma once
// The interface names of the main window's selection and the file-name prefix of a link.
#include <string>

namespace qlx {

constexpr const char* LOCAL_INTERFACE = "(PC local)";

struct InterfaceName {
  enum Kind { None, Local, Tcp } kind = None;
  std::string name;  // the name part of "NAME (TCP:PORT:HOST)", empty for "PORT:HOST"
  int port = 0;
  std::string host;
};

// "(PC local)", "NAME (TCP:PORT:HOST)", "PORT:HOST" (port 1..65535); anything else: None.
InterfaceName parse_interface_name(const std::string& text);
// "NAME_PORT_HOST_" for the NAME (TCP:...) form; otherwise the whole text with every
// character that is neither a digit nor in 'A'..'z' replaced by '_'.
std::string interface_prefix(const std::string& text);

}  // namespace qlx
