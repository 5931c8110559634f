// The product's embedded data as a product defines it: these definitions replace the
// library's empty defaults in this test program.
#include <cstdint>
#include <string>

#include "kernel/ResourcePackSupport.h"

namespace {
const std::string kPack = glarvex_test::OneResourcePack("greeting", "hello");
const unsigned char kTranslation[3] = {'t', 'r', 0};
}  // namespace

const unsigned char* MModuleResourceBuffer = reinterpret_cast<const unsigned char*>(kPack.data());
int32_t MModuleResourceBufferSize = static_cast<int32_t>(kPack.size());
const unsigned char* MModuleTranslationBuffer = kTranslation;
int32_t MModuleTranslationBufferSize = 2;
