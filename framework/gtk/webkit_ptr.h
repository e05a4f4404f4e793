// Owners for WebKit's reference-counted boxed types, beside the GLib ones of base/glib. GObject
// types of WebKit (views, settings, managers, JSCValue) take GRef. Main thread, like every WebKit
// object.
#pragma once

#include <webkit2/webkit2.h>

#include "base/glib/gobject_ptr.h"

namespace orvel::framework {

using WebKitUserScriptPtr = GOwned<WebKitUserScript, webkit_user_script_unref>;
using WebKitScriptMessageReplyPtr =
    GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

}  // namespace orvel::framework
