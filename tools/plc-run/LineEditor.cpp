#include "LineEditor.h"

#include <iostream>
#include <system_error>
#include <utility>

#include "Environment.h"
#include "TerminalStreams.h"
#include "Translation.h"

#ifdef QUILLON_HAVE_LIBEDIT
#include <histedit.h>
#include <pthread.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#endif

namespace quillon::tools {

std::filesystem::path LineEditor::HistoryFile() {
  std::filesystem::path state = EnvironmentPath("XDG_STATE_HOME").value_or(std::filesystem::path());
  if (!state.is_absolute()) {
    const std::filesystem::path home = EnvironmentPath("HOME").value_or(std::filesystem::path());
    if (home.empty()) return {};
    state = home / ".local" / "state";
  }
  return state / "Quillon" / "plc-run_history";
}

#ifdef QUILLON_HAVE_LIBEDIT

namespace {

// Set by Ctrl-C while a line is typed.
volatile std::sig_atomic_t interrupted = 0;
void OnInterrupt(int) { interrupted = 1; }

// The signal mask of the wait for a key: SIGINT stays blocked everywhere else in the editor, so
// that a Ctrl-C that comes while the editor draws is taken at the wait, not lost in a read that
// goes on waiting. One line is typed at a time, in one thread.
sigset_t keyWaitMask;

// A key for libedit, as its own reading gives it (a character of the locale's encoding), but
// waiting with SIGINT let through only in the wait itself: a Ctrl-C is -1 with EINTR, which
// ends el_gets with the line abandoned.
int ReadKey(EditLine*, wchar_t* key) {
  char bytes[MB_LEN_MAX];
  std::size_t count = 0;
  for (;;) {
    if (interrupted != 0) {
      errno = EINTR;
      return -1;
    }
    fd_set keys;
    FD_ZERO(&keys);
    FD_SET(STDIN_FILENO, &keys);
    if (::pselect(STDIN_FILENO + 1, &keys, nullptr, nullptr, nullptr, &keyWaitMask) < 0) {
      if (errno == EINTR) continue;  // another signal; a Ctrl-C ends the line above
      return -1;
    }
    char byte = 0;
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return -1;
    }
    bytes[count++] = byte;
    std::mbstate_t state{};
    const std::size_t size = std::mbrtowc(key, bytes, count, &state);
    if (size == static_cast<std::size_t>(-2) && count < sizeof bytes) continue;  // more of the character
    if (size == static_cast<std::size_t>(-1) || size == static_cast<std::size_t>(-2)) {
      count = 0;  // no character of the encoding: left out, as libedit leaves it out
      continue;
    }
    if (size == 0) *key = L'\0';
    return 1;
  }
}

// The prompt is the editor's client data.
char* Prompt(EditLine* editor) {
  void* prompt = nullptr;
  el_get(editor, EL_CLIENTDATA, &prompt);
  return static_cast<char*>(prompt);
}

}  // namespace

struct LineEditor::State {
  std::string prompt;
  std::ostream* prompts = nullptr;
  std::ostream* notes = nullptr;
  std::filesystem::path historyFile;
  bool historyNoted = false;
  EditLine* editor = nullptr;
  History* typed = nullptr;

  ~State() {
    if (editor != nullptr) el_end(editor);
    if (typed != nullptr) history_end(typed);
  }

  void Note(const std::string& text) {
    if (historyNoted) return;
    historyNoted = true;
    *notes << "plc-run: " << text << '\n' << std::flush;
  }

  // Keeps the line for the arrows and for the next session, the whole history at every line:
  // a session ended by a second Ctrl-C or a closed terminal keeps what was typed before.
  void Remember(const std::string& line) {
    if (line.find_first_not_of(" \t") == std::string::npos) return;
    HistEvent event;
    history(typed, &event, H_ENTER, line.c_str());
    if (historyFile.empty()) {
      Note(Tr("the lines typed are not kept: neither XDG_STATE_HOME nor HOME names a folder"));
      return;
    }
    std::error_code error;
    std::filesystem::create_directories(historyFile.parent_path(), error);
    if (history(typed, &event, H_SAVE, historyFile.c_str()) < 0) {
      const std::string why = error ? error.message() : std::strerror(errno);
      Note(Fill(Tr("the lines typed are not kept: cannot write %1: %2"), {historyFile.string(), why}));
    }
  }
};

std::unique_ptr<LineEditor> LineEditor::Open(std::istream& in, std::ostream& prompts, std::string prompt,
                                             std::ostream& notes) {
  if (!IsTerminal(in) || !IsTerminal(prompts)) return nullptr;
  // libedit reads and draws characters of the locale's encoding; a program that left the C
  // locale in place would see a typed "ф" as no character at all.
  if (const char* type = std::setlocale(LC_CTYPE, nullptr); type != nullptr && std::strcmp(type, "C") == 0) {
    std::setlocale(LC_CTYPE, "");
  }
  auto state = std::make_unique<State>();
  state->prompt = std::move(prompt);
  state->prompts = &prompts;
  state->notes = &notes;
  state->historyFile = HistoryFile();
  std::FILE* const out = &prompts == &std::cout ? stdout : stderr;
  state->editor = el_init("plc-run", stdin, out, stderr);
  state->typed = history_init();
  if (state->editor == nullptr || state->typed == nullptr) return nullptr;

  HistEvent event;
  history(state->typed, &event, H_SETSIZE, 1000);
  history(state->typed, &event, H_SETUNIQUE, 1);
  // No file yet is the first session.
  if (!state->historyFile.empty()) history(state->typed, &event, H_LOAD, state->historyFile.c_str());

  EditLine* const editor = state->editor;
  el_set(editor, EL_CLIENTDATA, state->prompt.data());
  el_set(editor, EL_EDITOR, "emacs");
  el_set(editor, EL_PROMPT, &Prompt);
  el_set(editor, EL_HIST, history, state->typed);
  el_set(editor, EL_GETCFN, &ReadKey);
  el_set(editor, EL_BIND, "^R", "em-inc-search-prev", nullptr);
  el_source(editor, nullptr);  // the user's ~/.editrc, as every program with libedit reads it
  return std::unique_ptr<LineEditor>(new LineEditor(std::move(state)));
}

bool LineEditor::Next(std::string& line) {
  // Ctrl-C is the editor's while the line is typed; SIGINT blocked outside the wait for a key
  // (ReadKey), with the program's handler back before it is unblocked again, so that a Ctrl-C
  // after the line is the program's.
  sigset_t interrupt, before;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &before);
  keyWaitMask = before;
  sigdelset(&keyWaitMask, SIGINT);
  struct sigaction ours {}, previous {};
  ours.sa_handler = OnInterrupt;
  sigemptyset(&ours.sa_mask);
  sigaction(SIGINT, &ours, &previous);

  bool got = false;
  for (;;) {
    interrupted = 0;
    // The terminal in the editor's mode before the prompt is drawn, not at the first key: a key
    // typed as soon as the prompt shows would otherwise meet the line discipline's editing
    // (Ctrl-D there is an end of line that the editor never sees).
    el_set(state_->editor, EL_PREP_TERM, 1);
    int count = 0;
    const char* const text = el_gets(state_->editor, &count);
    if (text == nullptr && interrupted != 0) {
      // The line abandoned stays on the screen, marked as a shell marks it.
      *state_->prompts << "^C\n" << std::flush;
      continue;
    }
    if (text == nullptr || count <= 0) break;  // Ctrl-D on an empty line, or the terminal gone
    line.assign(text, static_cast<std::size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    got = true;
    break;
  }

  sigaction(SIGINT, &previous, nullptr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (got) state_->Remember(line);
  return got;
}

#else

struct LineEditor::State {};

std::unique_ptr<LineEditor> LineEditor::Open(std::istream&, std::ostream&, std::string, std::ostream&) {
  return nullptr;
}

bool LineEditor::Next(std::string&) { return false; }

#endif

LineEditor::LineEditor(std::unique_ptr<State> state) : state_(std::move(state)) {}
LineEditor::~LineEditor() = default;

}  // namespace quillon::tools
