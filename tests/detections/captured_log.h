#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "services/logging.h"

// The log window's lines, as a test reads them.
class CapturedLog : public ILogWindowOutput {
 public:
  void EnsureCreated() override {}
  void PostLine(uint16_t, std::string line) override {
    std::scoped_lock lock(m_lock);
    m_text += line;
  }
  std::string Text() {
    std::scoped_lock lock(m_lock);
    return m_text;
  }

 private:
  std::mutex m_lock;
  std::string m_text;
};
