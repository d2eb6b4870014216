#pragma once

#include <string>

/// A sponsor of the competition; runners point to theirs.
class CSponsor {
 public:
  CSponsor() = default;
  explicit CSponsor(std::string name) : m_strName(std::move(name)) {}
  virtual ~CSponsor() = default;

  std::string m_strName;
};
