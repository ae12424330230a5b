// The programs' texts (resources/interface_texts.inc), each a wide constant of its name, with the edition's product
// name in place.
#pragma once

#include "setup/edition.h"

#define VELORA_PRODUCT VELORA_WIDE(kEditionProductName)
#define VELORA_TEXT(name, text) inline constexpr wchar_t name[] = text;
#define VELORA_SKIN_TEXT(name, text)  // skin/skin_texts.h
#include "resources/interface_texts.inc"
#undef VELORA_SKIN_TEXT
#undef VELORA_TEXT
#undef VELORA_PRODUCT
