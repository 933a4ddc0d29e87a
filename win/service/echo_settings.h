#pragma once
// The echo test's frame count and frame size, changed in the terminal and used by the echo
// test of the setup dialog.
namespace qlx {

struct EchoSettings {
  int frames = 500;
  int bytes = 132;
};

EchoSettings& echo_settings();

}  // namespace qlx
