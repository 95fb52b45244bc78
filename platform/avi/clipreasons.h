#pragma once
// The reasons the clip layer gives for a clip it cannot read, as English
// formats whose %1 is the clip's name. The editor shows them in its
// language by matching a reason against these (LocalizeClipReason), so
// every reason of the layer is made from one of them.

namespace clipreason {

inline constexpr char16_t kCannotRead[] = u"%1 cannot be read";
inline constexpr char16_t kCannotOpen[] = u"%1 cannot be opened: %2";
inline constexpr char16_t kNotAvi[] = u"%1 is not an AVI file";
inline constexpr char16_t kNoVideo[] = u"%1 has no video stream";
inline constexpr char16_t kFrameSize[] = u"%1: frames of %2 x %3 pixels are not shown";
inline constexpr char16_t kNoDecoder[] = u"%1: no decoder for its video";
inline constexpr char16_t kUndecodable[] = u"%1: its video cannot be decoded";
inline constexpr char16_t kBadFrame[] = u"%1: a frame cannot be decoded";
inline constexpr char16_t kOtherSize[] = u"%1: a frame of another size";
inline constexpr char16_t kOtherDepth[] = u"%1: a frame of another colour depth";
inline constexpr char16_t kUnconvertible[] = u"%1: its frames cannot be converted";

}  // namespace clipreason
