#pragma once
// The names under which the programs keep what they keep per user: the organisation of their
// settings, which is also the name of their folder in the user's configuration and state
// folders (ports.conf, the emulator's program), and each window's application and group.
namespace quillon {

inline constexpr char kOrganisation[] = "Quillon";
inline constexpr char kUploaderApplication[] = "uploader";
inline constexpr char kUploaderControlsGroup[] = "Controls";
inline constexpr char kCheckApplication[] = "Check";
inline constexpr char kCheckControlsGroup[] = "Controls";

}  // namespace quillon
