// Temporary bodies; the carrier is being written.
#include "framework/gtk/ipc.h"

namespace orvel::framework::ipc {

struct Carrier::State {
  const AppContext* context = nullptr;
  CommandHandler handler;
};

Carrier::Carrier(const AppContext& context, CommandHandler handler)
    : state_(std::make_shared<State>()) {
  state_->context = &context;
  state_->handler = std::move(handler);
}

Carrier::~Carrier() = default;

void Carrier::attach(WebKitWebView*, WebKitUserContentManager*, std::weak_ptr<Window>,
                     std::weak_ptr<App>) {}

Result<void> Carrier::emit(const std::string&, const nlohmann::json&) { return {}; }

}  // namespace orvel::framework::ipc
