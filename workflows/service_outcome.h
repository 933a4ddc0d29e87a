#pragma once
// What a service action of the setup dialog tells the dialog when it is over.
namespace qlx {

struct ServiceOutcome {
  bool ran = false;        // false: the question was answered with Cancel (or nothing began)
  int result = 0;          // the batch's result code (1 success)
  bool enable_ok = false;  // the dialog's OK button becomes available
};

}  // namespace qlx
