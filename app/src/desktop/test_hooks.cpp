#include "desktop/test_hooks.hpp"

#include <fstream>

#include "desktop/window_commands.hpp"
#include "json/json.hpp"

namespace tess::desktop {

namespace {

// The page's arguments: an object, or nothing usable.
class Args {
 public:
  explicit Args(const std::string& json) : value_(json::read_bytes<json::Value>(json).value_or(json::Value())) {}

  std::string text(const char* key) const {
    const json::Value* v = value_.find(key);
    return v != nullptr && v->if_string() != nullptr ? *v->if_string() : std::string();
  }
  std::string json(const char* key) const {
    const json::Value* v = value_.find(key);
    return v != nullptr ? json::write_compact(*v) : "null";
  }

 private:
  json::Value value_;
};

void answer(const Reply& reply, const std::expected<void, CommandError>& outcome) {
  if (outcome) reply.value("null");
  else reply.error(outcome.error());
}

}  // namespace

TestHooks take_test_hooks(std::vector<std::string>& args) {
  TestHooks hooks;
  constexpr std::string_view kEndpoints = "--test-endpoints=";
  std::erase_if(args, [&](const std::string& a) {
    if (a == "--automation") return hooks.automation = true;
    if (a.starts_with(kEndpoints)) {
      hooks.endpoints_file = a.substr(kEndpoints.size());
      return true;
    }
    return false;
  });
  if (hooks.endpoints_file) {
    std::ifstream in(*hooks.endpoints_file);
    for (std::string line; std::getline(in, line);) {
      const auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      const std::string key = line.substr(0, eq);
      const std::string value = line.substr(eq + 1);
      if (key == "web_origin") hooks.web_origins.push_back(value);
      if (key == "opener") hooks.opener.push_back(value);
    }
  }
  return hooks;
}

void serve_test_art(std::string, SchemeReply reply) {
  static constexpr unsigned char kPixel[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00,
      0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x00, 0x02, 0x00, 0x00, 0x05, 0x00,
      0x01, 0x7a, 0x5e, 0xab, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  reply.respond(SchemeResponse{.status = 200,
                               .content_type = "image/png",
                               .body = std::string(reinterpret_cast<const char*>(kPixel), sizeof kPixel),
                               .cache_control = {}});
}

void TestCommands::handle(CommandCall call, Reply reply) {
  const Args args(call.args_json);
  if (call.name == "test_echo") {
    reply.value(R"({"args":)" + call.args_json + R"(,"window":)" + json_string(call.window_label) +
                R"(,"origin":)" + json_string(call.origin) + "}");
  } else if (call.name == "test_fail") {
    reply.error(CommandError{args.text("code"), args.text("message")});
  } else if (call.name == "test_emit") {
    const std::string target = args.text("target");
    windows_.emit(args.text("event"), args.json("payload"),
                  target.empty() ? std::nullopt : std::optional<std::string>(target));
    reply.value("null");
  } else if (call.name == "test_open_web") {
    auto spec = WindowSpec{.label = "web-" + args.text("label"), .page = args.text("url"), .title = args.text("title"),
                           .width = 800, .height = 600, .min_width = 400, .min_height = 300, .decorated = true,
                           .centred = true, .maximized = false, .visible = true, .background = std::nullopt};
    if (auto made = windows_.open_web_window(spec); !made) reply.error(CommandError{"window", made.error()});
    else reply.value("null");
  } else if (call.name == "open_console") {
    answer(reply, open_console(windows_));
  } else if (call.name == "open_web") {
    answer(reply, open_web(windows_, hosts_, args.text("label"), args.text("url"), args.text("title")));
  } else if (call.name == "open_external") {
    answer(reply, open_external(opener_, hosts_, args.text("url")));
  } else {
    reply.text("Command " + call.name + " not found");
  }
}

}  // namespace tess::desktop
