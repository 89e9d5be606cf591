#pragma once

#include <cstdint>

namespace pinwell::net {

inline constexpr int kBlowfishPWords = 18;
inline constexpr int kBlowfishSBoxes = 4;
inline constexpr int kBlowfishSBoxWords = 256;

// The standard initial P-array and S-boxes. Held once here and copied into
// every cipher object before its key schedule runs.
extern const std::uint32_t kBlowfishInitialP[kBlowfishPWords];
extern const std::uint32_t kBlowfishInitialS[kBlowfishSBoxes][kBlowfishSBoxWords];

} // namespace pinwell::net
