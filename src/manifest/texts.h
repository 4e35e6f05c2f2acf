#pragma once

#include <string_view>

// Texts of the manifest that people read.
namespace orvanto::manifest {

inline constexpr std::string_view PACKAGE_DESCRIPTION = "Orvanto Studio — живой 3D-офис AI-агентов";

}  // namespace orvanto::manifest
