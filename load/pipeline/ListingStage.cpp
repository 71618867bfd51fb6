/*
 * Starts a load from a MELSEC listing without a DVP program. SkipDvpStage writes the skipped
 * stage's part of the log. TakeHandListing then reads the listing, creates the VMAsm output and
 * hands the translator the text and the log, so the MELSEC stage runs as after a DVP stage.
 */
#include "ListingStage.h"

#include "HandListing.h"
#include "StageFailure.h"
#include "WideText.h"

namespace quillon {
namespace {

constexpr const wchar_t* kReadFailure = L"Возникли ошибки при чтении mls-файла";

// The log's line for a listing that could not be read, as the DVP stage says it of a program.
std::wstring ReadFailureLine(ListingRead read, const std::filesystem::path& listing) {
  switch (read) {
    case ListingRead::Missing:
      return L"\tФайл не существует.\n";
    case ListingRead::Folder:
      return L"\tЭто папка, а не mls-файл.\n";
    // A size that cannot be read is reported as 0 bytes.
    case ListingRead::TooLarge: {
      std::error_code error;
      const std::uintmax_t size = std::filesystem::file_size(listing, error);
      return Format(L"\tФайл слишком велик для mls-файла (%lld байт, не более %lld): "
                    L"программа не поместится в память контроллера.\n",
                    static_cast<long long>(error ? 0 : size), static_cast<long long>(kMaxListingFileSize));
    }
    // These cases fall through to the shared no-read-permission line. TakeHandListing never passes
    // Done here.
    case ListingRead::NotAFile:
    case ListingRead::Unreadable:
    case ListingRead::Done:
      break;
  }
  return L"\tНе удается открыть файл: нет прав на чтение.\n";
}

}  // namespace

std::wstring DvpStageSkippedText(const std::filesystem::path& listing) {
  return L"пропущена: " + PathText(listing) + L" - MELSEC-листинг";
}

void SkipDvpStage(TextFile* log, const std::filesystem::path& listing) {
  if (log == nullptr) throw StageFailure(kReadFailure);
  log->Write(L"Трансляция DVP " + DvpStageSkippedText(listing) + L".\n");
  log->Write(L"___________________________\nОшибок - 0\tСтрок - 0\n\n");
}

void TakeHandListing(MelsecTranslator& melsec, const std::filesystem::path& listing, TextFile* log,
                     std::unique_ptr<TextFile>& text) {
  std::string bytes;
  const ListingRead read = ReadListingFile(listing, bytes);
  if (read != ListingRead::Done) {
    if (log != nullptr) log->Write(ReadFailureLine(read, listing));
    // Only a missing file is named in the text the user sees.
    if (read == ListingRead::Missing) {
      throw StageFailure(std::wstring(kReadFailure) + L": файл " + PathText(listing) + L" не существует.");
    }
    throw StageFailure(kReadFailure);
  }
  text = HandListingText(bytes, listing);
  // The listing's path serves as both listing and dropped name, so the output gets its own ".vma"
  // name and never replaces the listing.
  if (!melsec.CreateOutput(listing, listing)) throw StageFailure(L"Не удается создать vma-файл");
  // No tokens are passed, so ReadListing reads them from `text`, which the caller owns and must
  // keep alive.
  melsec.TakeInput(text.get(), log);
}

}  // namespace quillon
