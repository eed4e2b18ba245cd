#include "unit_constants.h"

#include "utils/make_shared_no_throw.h"

namespace AudioEngine {
namespace Speech {
namespace Utils {

constexpr int32_t H_PER_MIN = 60;
constexpr int32_t MIN_PER_S = 60;
constexpr int32_t S_PER_MS = 1000;
constexpr int32_t MS_PER_US = 1000;
constexpr int32_t US_PER_NS = 1000;
constexpr int32_t MB_PER_KB = 1024;
constexpr int32_t KB_PER_B = 1024;

}  // namespace Utils
}  // namespace Speech
}  // namespace AudioEngine

// Declared with the shared-object factories; defined here so it is a constant expression of the
// unit factors and therefore constant-initialised.
constexpr int32_t MAX_SHARED_ARRAY_SIZE =
    500 * AudioEngine::Speech::Utils::MB_PER_KB * AudioEngine::Speech::Utils::KB_PER_B;
