#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/picture.h"

// PNG pictures (template pictures and logos) decoded by libpng. Paths are Windows-1252 text.

/// True when the bytes begin with the 8-byte PNG signature.
bool IsPngBytes(std::string_view bytes);
/// True when the file begins with the PNG signature.
[[nodiscard]] bool IsPngFile(const std::string& path);

/// Decodes PNG bytes into an opaque picture: transparent and half-transparent parts are laid
/// on white, the colour of the paper they are printed on. Nothing for bytes that are no PNG,
/// a damaged one, or a picture too large to hold.
std::optional<ui::Picture> DecodePng(std::string_view bytes);
/// The same from a file; nothing when it cannot be read.
std::optional<ui::Picture> LoadPngFile(const std::string& path);
