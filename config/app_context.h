// The shell's built-in configuration. Everything here is a constant of the program; the shell
// reads no configuration file.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/context/app_context.h"

namespace orvel::config {

// 32 x 32 straight RGBA: a three-bar chart on a dark indigo rounded square with transparent
// corners. The pixels are borrowed from the program's constant data.
extern const framework::IconImage DEFAULT_WINDOW_ICON;

// The pages built into the program: one entry, "/index.html", the Brotli-stored placeholder page.
extern const assets::EmbeddedAssets EMBEDDED_ASSETS;

// The framework's page-side API, injected into every page before the page's own scripts. The
// context names it (framework::kFrameworkPageApi); the framework's carrier holds the text.
extern const std::string_view PAGE_API_SCRIPT;

framework::AppIdentity app_identity();

// Builds the configuration once at start-up from the embedded content. A configuration that cannot
// be built (a version that does not parse, a pattern that does not compile) ends the process with
// a message before any window opens.
framework::AppContext build_app_context(const assets::EmbeddedAssets& assets);

}  // namespace orvel::config
