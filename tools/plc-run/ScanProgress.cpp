#include "ScanProgress.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Translation.h"

namespace quillon::tools {
namespace {

// The columns `text` takes, one for each character: the line's texts are of letters and
// digits, which take one column each.
std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (const char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return columns;
}

}  // namespace

ScanProgress::ScanProgress(std::ostream& out, bool terminal, Clock clock)
    : out_(out), terminal_(terminal), clock_(std::move(clock)) {}

void ScanProgress::Start(unsigned cycles) {
  cycles_ = cycles;
  shownColumns_ = 0;
  if (terminal_) started_ = clock_();
}

void ScanProgress::Update(unsigned done) {
  if (!terminal_) return;
  const auto now = clock_();
  if (shownColumns_ == 0 ? now - started_ < kFirstShown : now - drawn_ < kRedrawn) return;
  drawn_ = now;
  const std::string text = Fill(Tr("scan: %1 of %2 cycles"), {std::to_string(done), std::to_string(cycles_)});
  const std::size_t columns = Columns(text);
  // A shorter text than the last one drawn leaves none of that one's characters behind.
  // One write each, so that a terminal's echo of a key typed meanwhile (^C) cannot land inside.
  out_ << ('\r' + text + std::string(shownColumns_ > columns ? shownColumns_ - columns : 0, ' ')) << std::flush;
  shownColumns_ = std::max(columns, shownColumns_);
}

void ScanProgress::Finish() {
  if (shownColumns_ == 0) return;
  out_ << ('\r' + std::string(shownColumns_, ' ') + '\r') << std::flush;
  shownColumns_ = 0;
}

}  // namespace quillon::tools
