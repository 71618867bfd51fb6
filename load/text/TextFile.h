#pragma once
// A text file of a load: text stored as Windows-1251 with CR LF line ends.
// Written line by line, rewound and read back in pieces of at most 255 characters. The stages
// carry their text as the file holds it, a byte a character (Windows-1251, "\n" line ends);
// wide text (the messages) is encoded on its way in and decoded on its way out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class TextFile {
 public:
  enum class Mode {
    Create,  // read and write, emptied when opened ("w+")
    Read,    // read only, must exist ("r")
    // read and write like Create, but written under a temporary name beside `name` until
    // Publish puts it in place whole: a reader sees the old file or the new one, never part of
    // one. Name() is `name` all along.
    CreateWhole,
  };

  // The longest piece ReadLine hands out, in characters.
  static constexpr std::size_t kMaxPiece = 255;

  // Returns null when the file cannot be opened. Creating refuses, leaving every file as it was,
  // a symbolic link at `name` (the write would land wherever the link points), anything but a
  // regular file, and `name` when it is `spared` under another name (a hard or symbolic link to
  // it): emptying it would empty `spared`.
  // CreateWhole refuses the same, but a symbolic link at `name`, which Publish replaces.
  static std::unique_ptr<TextFile> Open(const std::filesystem::path& name, Mode mode,
                                        const std::filesystem::path& spared = {});

  // How a created file's descriptor becomes its stream. Tests put a stream in its place whose
  // writes fail as on a full disk; null gives the C library's own again.
  using StreamMaker = std::FILE* (*)(int descriptor, const std::filesystem::path& name);
  static void SetStreamMakerForTesting(StreamMaker maker);

  // Text already in memory, read like a file of that content (and never written): a reader that
  // took a file's bytes in one read parses them by the same rules as a file.
  static std::unique_ptr<TextFile> FromBytes(std::string bytes, std::filesystem::path name);

  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  const std::filesystem::path& Name() const { return name_; }

  // Writes the text; every '\n' becomes CR LF, a character outside the code page becomes '?'.
  // Returns false when the write failed (a failure of bytes still held back shows at the next
  // write or at Flush).
  bool Write(std::wstring_view text);
  // The same for text already in the code page: a byte a character, the unassigned byte 0x98
  // written as '?' as its wide reading (U+FFFD) would be.
  bool Write(std::string_view text);

  // Room for at least `size` bytes at the end of what is to be written, valid until the next
  // call on the file; Commit takes the bytes written there up to `end` exactly as they are. A
  // stage builds its own lines this way, without a copy of its own: code-page text whose line
  // ends are CR LF already and which holds no unassigned byte, so nothing is converted.
  char* Room(std::size_t size) {
    if (ahead_.empty() && pending_.size() - pendingSize_ >= size) return pending_.data() + pendingSize_;
    return Reserve(size);
  }
  void Commit(const char* end) { pendingSize_ = static_cast<std::size_t>(end - pending_.data()); }

  // Reads the next piece of a line: characters up to and including the next '\n' (a CR right
  // before it is dropped), or kMaxPiece characters, or up to the end of the file. Returns false
  // when nothing was left to read.
  bool ReadLine(std::string& piece);
  // The same piece as a view, valid until the next call on the file: into the file's block
  // where the piece lies there whole, else into `room`.
  bool ReadLine(std::string_view& piece, std::string& room);
  // The same piece decoded to wide text.
  bool ReadLine(std::wstring& piece);

  // The file's size in bytes after a Flush (or Rewind): what a reader may make room for at
  // once. 0 when the system cannot tell.
  std::uintmax_t Size() const;

  // Flushes what was written and goes back to the start, so that the file can be read.
  void Rewind();
  // Flushes what was written and moves to byte `offset`, so that the file is read from there.
  // A load notes where its log's parts begin (Position) and reads one back from its start.
  void SeekTo(std::uintmax_t offset);
  // The offset of the next byte read, or written when nothing is being read: what was written
  // and is still held back counts.
  std::uintmax_t Position() const;

  // Flushes what was written and moves to the end, so that what is written next is appended.
  void SeekToEnd();

  // Flushes what was written. True only when everything written since the file was opened has
  // reached the system: a write or flush that failed once (a full disk) is remembered, since
  // the stream forgets it when it is rewound.
  bool Flush();

  // The system's error number of the first write that failed, 0 while none has.
  int WriteError() const { return writeError_; }

  // A file created whole: flushes it and, when everything written reached the system, renames
  // it from its temporary name to its own, replacing what stood there. False, with the file left
  // where it was (and removed when closed), after a failed write or rename; WriteError() then
  // tells why. A file of another mode, or one published already, has nothing to do.
  bool Publish();

 private:
  TextFile(std::FILE* file, std::filesystem::path name);

  void NoteFailedWrite();
  // The file is read and written in blocks: a load writes and reads every line of its files,
  // and a call into the C library per character or per line would cost more than the work.
  static constexpr std::size_t kBlock = 1 << 15;
  // What is written goes out in larger blocks: a load writes tens of megabytes, and every call
  // into the system costs it time of its own beyond the copy. A file's block is a quarter of
  // what it has written, from kFirstWriteBlock up to kWriteBlock, so that the files of a small
  // program take little memory and a large one's few calls.
  static constexpr std::size_t kFirstWriteBlock = 1 << 13;
  static constexpr std::size_t kWriteBlock = 1 << 18;
  bool WriteOut();
  // ReadLine for a piece that does not lie in the block whole: byte by byte, into `room`.
  bool ReadPieceSlowly(std::string_view& piece, std::string& room);
  // Room for `bytes` more bytes in the pending block (made larger when one block is too small).
  char* Reserve(std::size_t bytes);
  void GiveBackReadAhead();
  bool Fill();

  std::FILE* file_;
  std::filesystem::path name_;
  std::filesystem::path temporary_;  // where a file created whole lies until it is published
  std::string memory_;  // the content of text in memory (FromBytes), null `file_`
  std::vector<char> pending_;  // encoded bytes not yet handed to the C library
  std::size_t pendingSize_ = 0;
  std::size_t writtenOut_ = 0;  // bytes handed to the C library so far
  std::string ahead_;    // bytes read from the file and not yet consumed
  std::size_t aheadAt_ = 0;
  int writeError_ = 0;
};

}  // namespace quillon
