// The texts of the skin's own controls (the VELORA_SKIN_TEXT entries of resources/interface_texts.inc), each a wide
// constant of its name.
#pragma once

#define VELORA_TEXT(name, text)  // setup/interface_texts.h
#define VELORA_SKIN_TEXT(name, text) inline constexpr wchar_t name[] = text;
#include "resources/interface_texts.inc"
#undef VELORA_SKIN_TEXT
#undef VELORA_TEXT
