#pragma once

#include <string>

#include "script/quib.h"
#include "script/quib_state.h"

// A fresh interpreter state whose output and error channels are kept for the test to read.
class QuibCapture {
 public:
  QuibCapture() {
    QuibResetState();
    Output().clear();
    Errors().clear();
    QuibSetOutputCallback(&KeepOutput);
    QuibSetErrorCallback(&KeepError);
  }
  ~QuibCapture() { QuibResetState(); }
  QuibCapture(const QuibCapture&) = delete;
  QuibCapture& operator=(const QuibCapture&) = delete;

  static std::string& Output() {
    static std::string text;
    return text;
  }
  static std::string& Errors() {
    static std::string text;
    return text;
  }
  /// What the channels got so far, then forgets it.
  static std::string TakeOutput() { return Take(Output()); }
  static std::string TakeErrors() { return Take(Errors()); }

 private:
  static std::string Take(std::string& text) {
    std::string taken;
    taken.swap(text);
    return taken;
  }
  static int KeepOutput(const std::string& text) {
    Output() += text;
    return 0;
  }
  static int KeepError(const std::string& text) {
    Errors() += text;
    return 0;
  }
};
