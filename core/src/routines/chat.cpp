#include "routines/chat.hpp"

namespace tess::routines {

void flatten_chat_component(const json::Value& component, std::string& out) {
  if (const std::string* s = component.if_string()) {
    out += *s;
  } else if (const json::Value::Array* items = component.if_array()) {
    for (const json::Value& item : *items) flatten_chat_component(item, out);
  } else if (component.if_object() != nullptr) {
    if (const json::Value* text = component.find("text")) {
      flatten_chat_component(*text, out);
    } else if (const json::Value* key = component.find("translate")) {
      flatten_chat_component(*key, out);
    }
    if (const json::Value* extra = component.find("extra")) flatten_chat_component(*extra, out);
  }
}

}  // namespace tess::routines
