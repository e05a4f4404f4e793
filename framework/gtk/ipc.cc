// The carrier: script messages in a private script world (see ipc_bridge.cc).
//
// Why this carrier: a handler registered in the page's own world is reachable from every frame
// and tells the native side nothing about the sender, and the webview's address is no substitute
// (it switches before the next document commits). In a world of its own, the bridge is the only
// script that can post to the handler, and it adds the origin of the document it runs in, which
// no page script can change. Each webview has its own user-content manager, so the handler knows
// the calling view, and from it the window and its label. A custom-scheme carrier that reads the
// Origin header of fetch requests gives the same guarantee, but each call costs a network-stack
// request, about twice the cost of a script message.
#include "framework/gtk/ipc.h"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "framework/acl/access_check.h"
#include "framework/acl/call_routing.h"
#include "framework/gtk/app.h"
#include "framework/gtk/command_groups.h"
#include "framework/gtk/ipc_bridge.h"
#include "framework/gtk/main_loop.h"
#include "framework/gtk/schemes.h"
#include "framework/gtk/webkit_ptr.h"
#include "framework/gtk/window.h"
#include "framework/ipc/answer_sink.h"
#include "framework/ipc/message.h"

namespace orvel::framework::ipc {

namespace {

// A pending script-message reply. Created, answered and released on the main thread only.
struct ReplyTarget {
  ReplyTarget(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(GRef<JSCContext>::retain(c)) {}
  WebKitScriptMessageReplyPtr reply;
  GRef<JSCContext> context;
};

// The text the bridge runs to hand one event to the pages of a view.
std::string event_script(const std::string& event, std::string_view payload_json) {
  return std::string(kDeliverFunction) + "(" + dump_json(encode_event_text(event, payload_json)) +
         ")";
}

bool is_local_origin(std::string_view origin) {
  std::string_view scheme = kAppScheme;
  return origin.size() > scheme.size() + 3 && origin.substr(0, scheme.size()) == scheme &&
         origin.substr(scheme.size(), 3) == "://";
}

}  // namespace

struct ViewRecord {
  WebKitWebView* view = nullptr;
  std::weak_ptr<Window> window;
  std::weak_ptr<App> app;
};

// The answers to the calls of one message on their way back to the page. A message's reply
// carries the answers that are ready once all its calls have run; when some are still to come,
// the bridge asks for them with a follow-up message, whose reply is held until at least one is
// ready. So a call answered at once costs no message of its own, and a late answer is never
// held back by a slower one, nor sent to a frame other than its caller's. Main thread only.
struct Batch {
  WebKitWebView* view = nullptr;
  std::string origin;                  // the caller's; only it may ask for the rest
  std::unique_ptr<ReplyTarget> reply;  // the reply that will carry answers, while one is open
  std::string ready;                   // answers not yet sent, ID "\n" ANSWER, joined by U+0001
  std::size_t unanswered = 0;          // calls whose answer has not come yet
  bool running = true;                 // the message's calls are still being run
};

struct Carrier::State : std::enable_shared_from_this<Carrier::State> {
  const AppContext* context = nullptr;
  CommandHandler handler;
  std::string key;
  std::vector<std::string> page_api_scripts;   // with the key filled in
  std::map<WebKitWebView*, ViewRecord> views;  // main thread
  // Batches with answers still to send, by number. A batch whose document went away before it
  // asked for its late answers stays until its view is gone.
  std::unordered_map<std::uint64_t, Batch> batches;  // main thread
  std::uint64_t next_batch = 1;

  void on_message(WebKitWebView* view, JSCValue* value, WebKitScriptMessageReply* reply);
  void run_calls(const ViewRecord& record, const Envelope& envelope, std::uint64_t number);
  void resume(WebKitWebView* view, const Envelope& envelope, WebKitScriptMessageReply* reply,
              JSCContext* js);
  void dispatch(const ViewRecord& record, const acl::CallerContext& caller, InboundCall call,
                Answer answer);
  Answer answer_for(std::uint64_t number, std::string_view id, std::string command);
  void add_answer(std::uint64_t number, const std::string& answer);
  void send_ready(std::uint64_t number);
  Result<void> emit_on_main(const std::string& script, const std::optional<std::string>& label);
};

// One per attached view, owned by the signal connections that carry it.
struct ViewLink {
  std::weak_ptr<Carrier::State> state;
  WebKitWebView* view;
};

void Carrier::State::on_message(WebKitWebView* view, JSCValue* value,
                                WebKitScriptMessageReply* reply) {
  // Only the bridge posts here, always a text; anything else is dropped unanswered.
  if (!jsc_value_is_string(value)) return;
  auto it = views.find(view);
  if (it == views.end()) return;
  GCharPtr raw(jsc_value_to_string(value));
  if (!raw) return;
  auto envelope = read_envelope(raw.get());
  if (!envelope) return;
  if (envelope->mode == Envelope::Mode::kMoreAnswers) {
    resume(view, *envelope, reply, jsc_value_get_context(value));
    return;
  }
  std::uint64_t number = next_batch++;
  Batch& batch = batches[number];
  batch.view = view;
  batch.origin = std::string(envelope->origin);
  batch.reply = std::make_unique<ReplyTarget>(reply, jsc_value_get_context(value));
  // The record is copied: a handler may close windows and so change `views`.
  ViewRecord record = it->second;
  run_calls(record, *envelope, number);
  auto done = batches.find(number);
  if (done == batches.end()) return;  // the view went away meanwhile
  done->second.running = false;
  send_ready(number);
}

void Carrier::State::run_calls(const ViewRecord& record, const Envelope& envelope,
                               std::uint64_t number) {
  // The caller is the document that posted the message, never the view's current address.
  const acl::CallerContext caller =
      is_local_origin(envelope.origin)
          ? acl::CallerContext(acl::LocalCaller{})
          : acl::CallerContext(acl::RemoteCaller{std::string(envelope.origin)});
  for (const CallPart& part : split_calls(envelope.body)) {
    // A handler that closed the calling view ends the batch: its page can take no answer.
    if (!batches.count(number)) return;
    auto parsed = parse_inbound(part.text);
    if (auto* error = std::get_if<InboundError>(&parsed)) {
      if (error->key && !keys_equal(*error->key, key)) {
        std::fprintf(stderr, "IPC call dropped: invalid invoke key \"%s\"\n",
                     loggable_key(*error->key).c_str());
        continue;
      }
      answer_for(number, part.id, "(malformed call)").reject(std::move(error->text));
      continue;
    }
    InboundCall& call = std::get<InboundCall>(parsed);
    if (!keys_equal(call.key, key)) {
      std::fprintf(stderr, "IPC call dropped: invalid invoke key \"%s\"\n",
                   loggable_key(call.key).c_str());
      continue;
    }
    Answer answer = answer_for(number, part.id, call.command);
    dispatch(record, caller, std::move(call), std::move(answer));
  }
}

void Carrier::State::resume(WebKitWebView* view, const Envelope& envelope,
                            WebKitScriptMessageReply* reply, JSCContext* js) {
  std::uint64_t number = 0;
  const char* end = envelope.body.data() + envelope.body.size();
  auto [at, failure] = std::from_chars(envelope.body.data(), end, number);
  if (failure != std::errc() || at != end) return;
  auto it = batches.find(number);
  // Another frame's batch, or one already asked for, is not this caller's to take.
  if (it == batches.end() || it->second.view != view || it->second.origin != envelope.origin ||
      it->second.reply) {
    return;
  }
  it->second.reply = std::make_unique<ReplyTarget>(reply, js);
  send_ready(number);
}

Answer Carrier::State::answer_for(std::uint64_t number, std::string_view id, std::string command) {
  ++batches[number].unanswered;
  std::weak_ptr<State> weak = weak_from_this();
  // The batch is the main thread's: an answer from another thread is encoded where it is made and
  // carried over.
  auto deliver = [weak, number, id = std::string(id)](Reply r) {
    std::string text = id;
    text += '\n';
    text +=
        r.ok ? encode_resolve(r.value)
             : encode_reject(r.value.is_string() ? r.value.get<std::string>() : dump_json(r.value));
    auto run = [weak, number, text = std::move(text)] {
      if (auto state = weak.lock()) state->add_answer(number, text);
    };
    if (on_main_thread()) {
      run();
    } else {
      main_loop::post(std::move(run));
    }
  };
  return Answer(std::make_shared<Answer::Sink>(std::move(command), std::move(deliver)));
}

void Carrier::State::add_answer(std::uint64_t number, const std::string& answer) {
  auto it = batches.find(number);
  if (it == batches.end()) return;  // its view is gone
  Batch& batch = it->second;
  if (!batch.ready.empty()) batch.ready += '\x01';
  batch.ready += answer;
  --batch.unanswered;
  send_ready(number);
}

void Carrier::State::send_ready(std::uint64_t number) {
  auto it = batches.find(number);
  if (it == batches.end()) return;
  Batch& batch = it->second;
  if (batch.running || !batch.reply) return;
  if (batch.ready.empty()) {
    // A batch of dropped calls ends with its reply released unanswered, which the bridge ignores;
    // otherwise the open reply waits for the next answer.
    if (batch.unanswered == 0) batches.erase(it);
    return;
  }
  std::string text = batch.unanswered > 0 ? std::to_string(number) : std::string();
  text += '\n';
  text += batch.ready;
  // The value is made in the context the message came in, as WebKit's own examples do; a
  // context of the carrier's own would cost a second VM for nothing.
  auto value =
      GRef<JSCValue>::adopt(jsc_value_new_string(batch.reply->context.get(), text.c_str()));
  webkit_script_message_reply_return_value(batch.reply->reply.get(), value.get());
  if (batch.unanswered == 0) {
    batches.erase(it);
    return;
  }
  batch.ready.clear();
  batch.reply.reset();
}

void Carrier::State::dispatch(const ViewRecord& record, const acl::CallerContext& caller,
                              InboundCall call, Answer answer) {
  WindowHandle window = record.window.lock();
  std::shared_ptr<App> app = record.app.lock();
  if (!window) {
    answer.reject("the calling webview belongs to no window");
    return;
  }

  const std::string& label = window->label();
  acl::CallRoute route = acl::route_call(context->access_list, call.command, label, label, caller);
  switch (route.route) {
    case acl::Route::kRefused:
      answer.reject(std::move(route.refusal));
      return;
    case acl::Route::kChannelFetch:
      // This program opens no channels, so there is never data to fetch.
      answer.reject("channel data not found");
      return;
    case acl::Route::kFrameworkGroup: {
      std::weak_ptr<State> weak = weak_from_this();
      EventEmitter emit = [weak](const std::string& event, const nlohmann::json& payload,
                                 const std::optional<std::string>& target) -> Result<void> {
        auto state = weak.lock();
        if (!state) return make_error(main_loop::kLoopEndedText);
        return state->emit_on_main(event_script(event, dump_json(payload)), target);
      };
      FrameworkCall framework_call{
          route.plugin.group, route.plugin.command, call.payload, window, app, *context, emit};
      switch (run_framework_command(framework_call, answer)) {
        case GroupOutcome::kAnswered:
          break;
        case GroupOutcome::kNoSuchGroup:
          answer.reject(acl::plugin_not_found_text(route.plugin.group));
          break;
        case GroupOutcome::kNotHandled:
          answer.reject(acl::command_not_found_text(route.plugin.command));
          break;
      }
      return;
    }
    case acl::Route::kAppHandler:
      break;
  }

  PageCommand command{call.command, std::move(call.payload),  window,
                      app,          std::move(route.entries), std::move(answer)};
  bool taken = false;
  try {
    taken = handler && handler(command);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bug: command %s threw: %s\n", command.name.c_str(), e.what());
    if (!command.answer.answered()) command.answer.reject("command " + command.name + " failed");
    return;
  } catch (...) {
    std::fprintf(stderr, "bug: command %s threw\n", command.name.c_str());
    if (!command.answer.answered()) command.answer.reject("command " + command.name + " failed");
    return;
  }
  if (!taken) command.answer.reject(acl::command_not_found_text(command.name));
}

Result<void> Carrier::State::emit_on_main(const std::string& script,
                                          const std::optional<std::string>& label) {
  auto send = [weak = weak_from_this(), script, label]() {
    auto state = weak.lock();
    if (!state) return;
    for (auto& [view, record] : state->views) {
      if (label) {
        auto window = record.window.lock();
        if (!window || window->label() != *label) continue;
      }
      webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                          kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
    }
  };
  if (on_main_thread()) {
    send();
  } else if (!main_loop::post(std::move(send))) {
    return make_error(main_loop::kLoopEndedText);
  }
  return {};
}

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) noexcept {
  auto* link = static_cast<ViewLink*>(data);
  try {
    if (auto state = link->state.lock()) state->on_message(link->view, value, reply);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bug: IPC message handling threw: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "bug: IPC message handling threw\n");
  }
  // Handled here whether or not it was answered: no other handler may see the message. A reply
  // left unanswered is answered with undefined by WebKit, which the bridge ignores.
  return TRUE;
}

void free_link(gpointer data, GClosure*) { delete static_cast<ViewLink*>(data); }

void on_view_gone(gpointer data, GObject* where_the_view_was) {
  auto* link = static_cast<ViewLink*>(data);
  if (auto state = link->state.lock()) {
    auto* view = reinterpret_cast<WebKitWebView*>(where_the_view_was);
    state->views.erase(view);
    std::erase_if(state->batches, [view](const auto& entry) { return entry.second.view == view; });
  }
  delete link;
}

}  // namespace

Carrier::Carrier(const AppContext& context, CommandHandler handler)
    : state_(std::make_shared<State>()) {
  state_->context = &context;
  state_->handler = std::move(handler);
  state_->key = make_invoke_key();
  if (context.global_page_api) {
    for (std::string_view script : context.page_api_scripts) {
      std::string text(script == kFrameworkPageApi ? kPageApiScript : script);
      for (auto at = text.find(kKeyPlaceholder); at != std::string::npos;
           at = text.find(kKeyPlaceholder, at + state_->key.size())) {
        text.replace(at, kKeyPlaceholder.size(), state_->key);
      }
      state_->page_api_scripts.push_back(std::move(text));
    }
  }
}

Carrier::~Carrier() = default;

void Carrier::attach(WebKitWebView* view, WebKitUserContentManager* manager,
                     std::weak_ptr<Window> window, std::weak_ptr<App> app) {
  // A second attach of the same view would connect the handler twice and answer every call twice.
  if (!view || !manager || state_->views.count(view)) return;
  auto add = [manager](const std::string& source, const char* world) {
    WebKitUserScriptPtr script(
        world ? webkit_user_script_new_for_world(
                    source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  };
  // The bridge first, so that it listens before the page API can send anything.
  add(std::string(kBridgeScript), kBridgeWorld);
  for (const std::string& script : state_->page_api_scripts) add(script, nullptr);

  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kHandlerName,
                                                                         kBridgeWorld);
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(on_script_message),
                        new ViewLink{state_, view}, free_link, GConnectFlags(0));
  g_object_weak_ref(G_OBJECT(view), on_view_gone, new ViewLink{state_, view});
  state_->views[view] = ViewRecord{view, std::move(window), std::move(app)};
}

Result<void> Carrier::emit(const std::string& event, const nlohmann::json& payload) {
  return emit_json_text(event, dump_json(payload));
}

Result<void> Carrier::emit_json_text(const std::string& event, std::string_view payload_json) {
  if (!is_valid_event_name(event)) return make_error(kInvalidEventNameText);
  return state_->emit_on_main(event_script(event, payload_json), std::nullopt);
}

}  // namespace orvel::framework::ipc
