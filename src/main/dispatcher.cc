#include "src/main/dispatcher.h"

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "config/app_commands.h"
#include "framework/ipc/args.h"
#include "framework/runtime/runtime.h"
#include "src/main/open_window.h"
#include "src/main/own_page.h"
#include "src/main/speech.h"
#include "src/main/update_commands.h"
#include "src/main/update_key.h"
#include "src/main/window_ctl.h"
#include "src/signin/signin_commands.h"

namespace orvel::shell {
namespace {

using framework::PageCommand;
using nlohmann::json;

enum class Runs { Synchronous, Asynchronous };

// A command's arguments are read in table order inside `run`, then its body runs. An argument
// that cannot be read answers before the body.
using Runner = Result<json> (*)(PageCommand& command);

struct CommandRow {
  std::string_view name;
  Runs runs;
  Runner run;  // null while the command's body is not part of this build
};

ipc::ArgReader args_of(const PageCommand& command) {
  return ipc::ArgReader(command.name, std::get_if<json>(&command.payload));
}

Result<json> run_tts_stop(PageCommand& /*command*/) {
  tts_stop();
  return json(nullptr);
}

Result<json> run_tts_speak(PageCommand& command) {
  ipc::ArgReader args = args_of(command);
  Result<std::string> text = args.text("text");
  if (!text) return Error{text.error()};
  Result<std::optional<std::string>> lang = args.optional_text("lang");
  if (!lang) return Error{lang.error()};
  Result<std::optional<float>> rate = args.optional_f32("rate");
  if (!rate) return Error{rate.error()};
  Result<void> spoken = tts_speak(*text, *lang, rate->value_or(1.0f));
  if (!spoken) return Error{spoken.error()};
  return json(nullptr);
}

Result<json> run_tts_available(PageCommand& /*command*/) { return json(tts_available()); }

Result<json> run_gate(PageCommand& command) { return orvel_gate_open(*command.window); }
Result<json> run_app_ready(PageCommand& command) { return orvel_app_ready(*command.window); }

Result<json> run_signin_mint(PageCommand& command) {
  Result<std::string> access = args_of(command).text("access");
  if (!access) return Error{access.error()};
  return orvel_signin_mint(*command.window, *access);
}
Result<json> run_signin_share(PageCommand& command) {
  Result<std::string> ticket = args_of(command).text("ticket");
  if (!ticket) return Error{ticket.error()};
  return orvel_signin_share(*command.window, *ticket);
}
Result<json> run_signin_state(PageCommand& command) { return orvel_signin_state(*command.window); }
Result<json> run_signin_forget(PageCommand&) { return orvel_signin_forget(); }
Result<json> run_signin_forget_here(PageCommand& command) {
  return orvel_signin_forget_here(*command.window);
}

Result<json> run_window_ctl(PageCommand& command) {
  ipc::ArgReader args = args_of(command);
  auto op = args.text("op");
  if (!op) return make_error(op.error());
  auto width = args.optional_f64("width");
  if (!width) return make_error(width.error());
  auto height = args.optional_f64("height");
  if (!height) return make_error(height.error());
  return orvel_window_ctl(*command.window, *op, *width, *height);
}

Result<json> run_open_window(PageCommand& command) {
  ipc::ArgReader args = args_of(command);
  auto url = args.text("url");
  if (!url) return make_error(url.error());
  auto width = args.optional_f64("width");
  if (!width) return make_error(width.error());
  auto height = args.optional_f64("height");
  if (!height) return make_error(height.error());
  auto label = args.optional_text("label");
  if (!label) return make_error(label.error());
  auto title = args.optional_text("title");
  if (!title) return make_error(title.error());
  return orvel_open_window(*command.app, *url, *width, *height, *label, *title);
}

Result<json> run_open_app_window(PageCommand& command) {
  auto url = args_of(command).text("url");
  if (!url) return make_error(url.error());
  return orvel_open_app_window(*url);
}

// The injected update slot: registered by the setup hook before any page exists.
Result<std::shared_ptr<UpdateSlot>> update_slot_of(const PageCommand& command) {
  std::shared_ptr<UpdateSlot> slot = command.app ? command.app->state<UpdateSlot>() : nullptr;
  if (!slot) return Error{"state not managed for command " + command.name};
  return slot;
}

Result<json> run_update_begin(PageCommand& command) {
  Result<std::shared_ptr<UpdateSlot>> slot = update_slot_of(command);
  if (!slot) return Error{slot.error()};
  ipc::ArgReader args = args_of(command);
  Result<std::string> filename = args.text("filename");
  if (!filename) return Error{filename.error()};
  Result<std::optional<std::uint64_t>> total = args.optional_u64("total");
  if (!total) return Error{total.error()};
  // The installer's detached signature, read after the keys the page always sends.
  Result<std::optional<std::string>> signature = args.optional_text("signature");
  if (!signature) return Error{signature.error()};
  return orvel_update_begin(**slot, *filename, *total, std::move(*signature));
}

Result<json> run_update_chunk(PageCommand& command) {
  Result<std::shared_ptr<UpdateSlot>> slot = update_slot_of(command);
  if (!slot) return Error{slot.error()};
  Result<std::string> data = args_of(command).text("data");
  if (!data) return Error{data.error()};
  return orvel_update_chunk(*command.app, **slot, *data);
}

Result<json> run_update_install(PageCommand& command) {
  Result<std::shared_ptr<UpdateSlot>> slot = update_slot_of(command);
  if (!slot) return Error{slot.error()};
  return orvel_update_install(command.app, **slot, update_public_key());
}

constexpr std::array<CommandRow, 17> kCommands{{
    {"tts_stop", Runs::Synchronous, run_tts_stop},
    {"tts_speak", Runs::Synchronous, run_tts_speak},
    {"tts_available", Runs::Synchronous, run_tts_available},
    {"orvel_gate_open", Runs::Synchronous, run_gate},
    {"orvel_gate_show", Runs::Synchronous, run_gate},
    {"orvel_app_ready", Runs::Synchronous, run_app_ready},
    {"orvel_window_ctl", Runs::Asynchronous, run_window_ctl},
    {"orvel_open_window", Runs::Asynchronous, run_open_window},
    {"orvel_open_app_window", Runs::Synchronous, run_open_app_window},
    {"orvel_update_begin", Runs::Synchronous, run_update_begin},
    {"orvel_update_chunk", Runs::Synchronous, run_update_chunk},
    {"orvel_update_install", Runs::Synchronous, run_update_install},
    {"orvel_signin_mint", Runs::Asynchronous, run_signin_mint},
    {"orvel_signin_share", Runs::Asynchronous, run_signin_share},
    {"orvel_signin_state", Runs::Synchronous, run_signin_state},
    {"orvel_signin_forget", Runs::Asynchronous, run_signin_forget},
    {"orvel_signin_forget_here", Runs::Asynchronous, run_signin_forget_here},
}};

// Every row is a dispatched command of the shell's command list, and that list's every dispatched
// command has one row: the catalogue and the access list are built from the list, so a row it
// lacks would be refused by the access list, and a command without a row would go unanswered.
consteval bool rows_match_command_list() {
  std::size_t dispatched = 0;
  for (const config::AppCommand& command : config::kAppCommands) {
    if (!command.dispatched) continue;
    ++dispatched;
    std::size_t rows = 0;
    for (const CommandRow& row : kCommands) rows += row.name == command.name ? 1 : 0;
    if (rows != 1) return false;
  }
  return dispatched == kCommands.size();
}
static_assert(rows_match_command_list(),
              "the dispatcher's rows and the dispatched commands of config/app_commands.h differ");

const CommandRow* find_command(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Runs the command and answers it; a body that throws is answered with its failure rather than
// leaving the page waiting.
void run_and_answer(const CommandRow& row, PageCommand& command) {
  try {
    Result<json> result = row.run(command);
    if (result) {
      command.answer.resolve(std::move(result).value());
    } else {
      command.answer.reject(result.error());
    }
  } catch (const std::exception& e) {
    command.answer.reject(std::string("command ") + std::string(row.name) + " failed: " + e.what());
  }
}

}  // namespace

bool is_shell_command(std::string_view name) { return find_command(name) != nullptr; }

bool dispatch_command(PageCommand& command) {
  const CommandRow* row = find_command(command.name);
  if (row == nullptr || row->run == nullptr) return false;
  if (row->runs == Runs::Asynchronous) {
    auto owned = std::make_shared<PageCommand>(std::move(command));
    runtime::spawn([row, owned] { run_and_answer(*row, *owned); });
    return true;
  }
  run_and_answer(*row, command);
  return true;
}

}  // namespace orvel::shell
