// Key derivation costs for tests: one pass over 8 KiB, so that a test
// derives in microseconds and nothing ever calibrates.
#pragma once

#include "vault/vault_file.h"

namespace qf::test {

constexpr SealedKdfParams cheap_costs{1, 8};
constexpr SealedKdfLimits cheap_limits{1, 4, 8, 1024};
constexpr VaultSealing cheap_sealing{cheap_limits, cheap_costs};

}  // namespace qf::test
