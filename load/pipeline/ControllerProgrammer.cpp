#include "ControllerProgrammer.h"

#include "CodeImage.h"
#include "LoadFiles.h"
#include "VmcCodeFile.h"
#include "WideText.h"

namespace quillon {

ControllerProgrammer::ControllerProgrammer(ControllerRecord& record) : record_(record), library_(ownLibrary_) {}

ControllerProgrammer::ControllerProgrammer(ControllerRecord& record, ControllerLibrary& library)
    : record_(record), library_(library) {}

void ControllerProgrammer::TakeInput(TextFile* codeFile, TextFile* log) {
  codeFile_ = codeFile;
  log_ = log;
}

void ControllerProgrammer::SetTarget(int port, int rate) {
  port_ = port;
  rate_ = rate;
}

void ControllerProgrammer::ExpectCodeBytes(int bytes) { expectedBytes_ = bytes; }

void ControllerProgrammer::TakeCodeImage(std::vector<std::uint8_t> image) {
  image_ = std::move(image);
  imageHanded_ = true;
}

bool ControllerProgrammer::ReadCode() {
  if (!imageHanded_ && !ReadCodeImage(codeFile_, image_)) return false;
  // The code read back must be the code this load assembled: anything else was changed under
  // the load (a code file emptied by another writer reads as a program without instructions),
  // and a controller must never run it.
  const auto read = static_cast<long long>(image_.size()) - 1;  // without the closing return
  if (expectedBytes_ >= 0 && read != expectedBytes_) {
    LogLine(Format(L"В файле %ls %lld байт кода, а ассемблер записал %d: файл изменён во время загрузки.\n",
                   PathText(codeFile_->Name()).c_str(), read, expectedBytes_));
    image_.clear();
    return false;
  }
  return true;
}

void ControllerProgrammer::LogLine(const std::wstring& text) {
  if (log_ != nullptr) log_->Write(text);
}

std::wstring ControllerProgrammer::ErrorText() { return library_.LastErrorText(record_); }

bool ControllerProgrammer::Program() {
  if (port_ == 0 && rate_ == 0) {
    record_.inputs = kEmulatorInputs;
    record_.outputs = kEmulatorOutputs;
    record_.timers = kEmulatorTimers;
    record_.code_size = kEmulatorCodeSize;
  }
  if (library_.Connect(record_, 1, port_, rate_) == 0) {
    LogLine(Format(L"Не удается подключиться к контроллеру: %ls\n", ErrorText().c_str()));
    return false;
  }

  LogLine(L"Контроллер остановлен.\n\n");
  LogLine(L"Параметры контроллера:\n");
  LogLine(Format(L"Дата сборки программы:\t%.2d.%.2d.%.2d\n", record_.date[0], record_.date[1], record_.date[2]));
  LogLine(Format(L"Размер кода, байт:\t%d\n", record_.code_size));
  LogLine(Format(L"Колличество входов:\t%d\nКолличество выходов:\t%d\n", record_.inputs, record_.outputs));
  LogLine(Format(L"Колличество таймеров:\t%d\n\n", record_.timers));
  const int codeSize = record_.code_size;
  // A log that can no longer be written is found before the program reaches the target.
  if (!CheckWritten(log_, log_)) {
    library_.Release(record_);
    return false;
  }

  if (!FitCodeImage(image_, codeSize)) {
    LogLine(Format(L"Размер программы (%d байт) больше памяти контроллера (%d байт).\n",
                   static_cast<int>(ProgramBytes(image_)), codeSize));
    library_.Release(record_);
    return false;
  }
  record_.code = image_.data();

  if (library_.Program(record_) == 0) {
    LogLine(Format(L"Не удается запрограммировать контроллер: %ls\n", ErrorText().c_str()));
    library_.Release(record_);
    return false;
  }
  if (library_.Close(record_) == 0) {
    LogLine(Format(L"Не удается запустить контроллер:%ls\n", ErrorText().c_str()));
    library_.Release(record_);
    return false;
  }
  LogLine(L"Контроллер запущен.\n\n");
  // The program runs by now; a log cut short here still fails the load, so that a load whose
  // record is incomplete never reads as a success.
  return CheckWritten(log_, log_);
}

}  // namespace quillon
