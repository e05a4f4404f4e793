// Serves the shell's own content (AppContext::assets) under the custom scheme of schemes.h.
#pragma once

#include "framework/context/app_context.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvel::framework {

// Registers the scheme on `web_context`, marked secure (its pages are a secure context) and
// display-isolated (pages of other schemes cannot load or embed it). `app_context` must outlive the
// web context. Main thread; once per web context, before its first load.
void register_app_scheme(WebKitWebContext* web_context, const AppContext& app_context);

}  // namespace orvel::framework
