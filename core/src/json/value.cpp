/*
 * Builds raw JSON values: whole objects from a list, member lookup without changes, and in-place
 * building that first turns a value of any other type into an empty object or array.
 */
#include "json/value.hpp"

namespace tess::json {

Value Value::object(std::initializer_list<std::pair<std::string_view, Value>> members) {
  Object o;
  // insert_or_assign instead of insert, so for {{"a", 1}, {"a", 2}} the object ends with "a"
  // holding 2.
  for (const auto& [key, value] : members) o.insert_or_assign(std::string(key), value);
  return Value(std::move(o));
}

const Value* Value::find(std::string_view key) const {
  const Object* o = if_object();
  if (o == nullptr) return nullptr;
  auto it = o->find(key);
  return it == o->end() ? nullptr : &it->second;
}

Value& Value::operator[](std::string_view key) {
  if (!std::holds_alternative<Object>(v_)) v_ = Object{};
  auto& o = std::get<Object>(v_);
  auto it = o.find(key);
  // Only a missing key gets a new null member; an existing member comes back as it is, so v["k"]
  // never resets a value already there.
  if (it == o.end()) it = o.emplace(std::string(key), Value{}).first;
  return it->second;
}

void Value::push_back(Value item) {
  if (!std::holds_alternative<Array>(v_)) v_ = Array{};
  std::get<Array>(v_).push_back(std::move(item));
}

}  // namespace tess::json
