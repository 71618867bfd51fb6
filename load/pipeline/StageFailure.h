#pragma once
// The one way a stage ends a load: an exception that carries only the fixed text the user sees.
#include <exception>
#include <string>

namespace quillon {

class StageFailure : public std::exception {
 public:
  explicit StageFailure(std::wstring text) : text_(std::move(text)) {}
  const std::wstring& Text() const noexcept { return text_; }
  const char* what() const noexcept override { return "load stage failed"; }

 private:
  std::wstring text_;
};

}  // namespace quillon
