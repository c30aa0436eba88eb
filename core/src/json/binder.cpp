// Binding of a tree that was already read: a raw value (from_value), or the content collected for a tagged
// or untagged enum. The rules are the reader's; only what the reader learns from the bytes differs: no
// positions, and how an array form that is too long is reported.

#include <fmt/format.h>

#include "json/detail/engine.hpp"

namespace tess::json::detail {

// Rebuilds a raw Value from collected content, recursing into every element and member. Sequences
// keep their order. Map members go through insert_or_assign, so a key that appears twice keeps
// only the value of its last occurrence.
Value to_value(const Content& c) {
  switch (c.tag) {
    case Content::Tag::Null: return Value();
    case Content::Tag::Bool: return Value(c.b);
    case Content::Tag::U64: return Value(c.u);
    case Content::Tag::I64: return Value(c.i);
    case Content::Tag::F64: return Value(c.f);
    case Content::Tag::String: return Value(c.s);
    case Content::Tag::Seq: {
      Value::Array items;
      items.reserve(c.seq.size());
      for (const Content& item : c.seq) items.push_back(to_value(item));
      return Value(std::move(items));
    }
    case Content::Tag::Map: {
      Value::Object members;
      for (const auto& [key, member] : c.map) members.insert_or_assign(key, to_value(member));
      return Value(std::move(members));
    }
  }
  return Value();
}

// Converts a Value into Content. Object members are appended in the object's iteration order. Null
// leaves `c` exactly as default construction made it.
Content to_content(const Value& v) {
  Content c;
  switch (v.type()) {
    case Value::Type::Null: break;
    case Value::Type::Bool: c.tag = Content::Tag::Bool; c.b = *v.if_bool(); break;
    case Value::Type::U64: c.tag = Content::Tag::U64; c.u = *v.if_u64(); break;
    case Value::Type::I64: c.tag = Content::Tag::I64; c.i = *v.if_i64(); break;
    case Value::Type::F64: c.tag = Content::Tag::F64; c.f = *v.if_f64(); break;
    case Value::Type::String: c.tag = Content::Tag::String; c.s = *v.if_string(); break;
    case Value::Type::Array:
      c.tag = Content::Tag::Seq;
      for (const Value& item : *v.if_array()) c.seq.push_back(to_content(item));
      break;
    case Value::Type::Object:
      c.tag = Content::Tag::Map;
      for (const auto& [key, member] : *v.if_object()) c.map.emplace_back(key, to_content(member));
      break;
  }
  return c;
}

// An Unbound that was never set reads as this function-local static Content. Returning it by
// reference stays valid because the static outlives every caller.
const Content& UnboundAccess::content(const Unbound& u) {
  static const Content null;
  return u.content_ ? *u.content_ : null;
}

// Replaces the pointer with fresh immutable content. Copies of the Unbound made earlier keep
// whatever content they already shared.
void UnboundAccess::set(Unbound& u, Content c) { u.content_ = std::make_shared<const Content>(std::move(c)); }

namespace {

using Tag = Content::Tag;

// These overloads let one Binder template walk either tree. Each Value type maps onto exactly one
// tag: Array becomes Seq and Object becomes Map.
Tag tag_of(const Content& c) { return c.tag; }
Tag tag_of(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: return Tag::Null;
    case Value::Type::Bool: return Tag::Bool;
    case Value::Type::U64: return Tag::U64;
    case Value::Type::I64: return Tag::I64;
    case Value::Type::F64: return Tag::F64;
    case Value::Type::String: return Tag::String;
    case Value::Type::Array: return Tag::Seq;
    case Value::Type::Object: return Tag::Map;
  }
  return Tag::Null;
}

// The Value overloads dereference the `if_` pointer without a check. They are called only after
// tag_of has matched the tag.
bool bool_of(const Content& c) { return c.b; }
bool bool_of(const Value& v) { return *v.if_bool(); }
std::uint64_t u64_of(const Content& c) { return c.u; }
std::uint64_t u64_of(const Value& v) { return *v.if_u64(); }
std::int64_t i64_of(const Content& c) { return c.i; }
std::int64_t i64_of(const Value& v) { return *v.if_i64(); }
double f64_of(const Content& c) { return c.f; }
double f64_of(const Value& v) { return *v.if_f64(); }
const std::string& string_of(const Content& c) { return c.s; }
const std::string& string_of(const Value& v) { return *v.if_string(); }
const std::vector<Content>& seq_of(const Content& c) { return c.seq; }
const Value::Array& seq_of(const Value& v) { return *v.if_array(); }
const std::vector<Content::Member>& map_of(const Content& c) { return c.map; }
const Value::Object& map_of(const Value& v) { return *v.if_object(); }
// A node is converted only when it is of the other tree kind. Converting a Value into Content
// walks its whole subtree.
Content content_of(const Content& c) { return c; }
Content content_of(const Value& v) { return to_content(v); }
Value value_of(const Content& c) { return to_value(c); }
Value value_of(const Value& v) { return v; }

// Gives the text an error uses for what was found. Sequences and maps are named only by kind,
// never by their contents.
template <class Node> std::string describe(const Node& n) {
  switch (tag_of(n)) {
    case Tag::Null: return "null";
    case Tag::Bool: return describe_bool(bool_of(n));
    case Tag::U64: return describe_u64(u64_of(n));
    case Tag::I64: return describe_i64(i64_of(n));
    case Tag::F64: return describe_f64(f64_of(n));
    case Tag::String: return describe_string(string_of(n));
    case Tag::Seq: return "sequence";
    case Tag::Map: return "map";
  }
  return {};
}

// How binding reports what only the origin of the tree decides: content collected for an enum, or a
// raw value (a Value, or an Unbound standing for one).
enum class Origin { Collected, RawValue };

// Writes node `n` into `out` as described by `type`. The first failure stores one error in
// `error_` and returns false, which stops the whole bind. Anything already written into `out`
// stays there.
template <class Node> class Binder {
 public:
  // By default a Value tree counts as a raw value and Content counts as collected. bind_unbound
  // passes RawValue explicitly because an Unbound holds Content that stands for a raw value.
  explicit Binder(JsonError& error, Origin origin = std::is_same_v<Node, Value> ? Origin::RawValue : Origin::Collected)
      : error_(error), collected_(origin == Origin::Collected) {}

  bool bind(const Node& n, const Type& type, void* out) {
    const Tag tag = tag_of(n);
    switch (type.kind) {
      case Kind::String:
        if (tag != Tag::String) return mismatch(n, type);
        *static_cast<std::string*>(out) = string_of(n);
        return true;
      case Kind::Bool:
        if (tag != Tag::Bool) return mismatch(n, type);
        *static_cast<bool*>(out) = bool_of(n);
        return true;
      case Kind::U32:
      case Kind::U64:
      case Kind::I64:
      case Kind::F32:
      case Kind::F64: return bind_number(n, type, out);
      case Kind::Uuid: {
        if (tag != Tag::String) return mismatch(n, type);
        auto u = Uuid::parse(string_of(n));
        if (!u) return fail(uuid_failure(u.error()));
        *static_cast<Uuid*>(out) = *u;
        return true;
      }
      case Kind::Value: *static_cast<Value*>(out) = value_of(n); return true;
      case Kind::Unbound: UnboundAccess::set(*static_cast<Unbound*>(out), content_of(n)); return true;
      case Kind::Seq: return bind_seq(n, type, out);
      case Kind::FixedArray: return bind_fixed_array(n, type, out);
      case Kind::Map: return bind_map(n, type, out);
      // Null resets the optional. Any other node first emplaces a default inner value and then
      // binds into it, so a failing inner bind leaves the optional engaged with whatever was
      // written.
      case Kind::Optional: {
        const auto& ops = *static_cast<const OptionalOps*>(type.ops);
        if (tag == Tag::Null) {
          ops.reset(out);
          return true;
        }
        return bind(n, *ops.inner, ops.emplace(out));
      }
      case Kind::Record: return bind_record(n, type, out);
      case Kind::UnitEnum: return bind_unit_enum(n, type, out);
      case Kind::Tagged: return bind_tagged(n, type, out);
      // The node is turned into Content once, and every alternative binds it as collected content.
      // Alternatives are tried in declaration order, each with a throwaway error, and the first
      // success wins. Every attempt emplaces its alternative, replacing the previous one. Only the
      // enum's name reaches the final error.
      case Kind::Untagged: {
        const auto& ops = *static_cast<const VariantOps*>(type.ops);
        const Content content = content_of(n);
        for (std::size_t i = 0; i < ops.count; ++i) {
          JsonError ignored;
          if (Binder<Content>(ignored).bind(content, *ops.alternatives[i], ops.emplace(out, i))) return true;
        }
        return fail(fmt::format("data did not match any variant of untagged enum {}", ops.name));
      }
      // The custom conversion always receives a Value, converting content if needed. When it
      // fails, its message is kept but the position is cleared, because a bound tree has no byte
      // offsets.
      case Kind::Custom: {
        const auto& ops = *static_cast<const CustomOps*>(type.ops);
        if (ops.from_value(value_of(n), out, error_)) return true;
        error_.position.reset();
        return false;
      }
    }
    return false;
  }

 private:
  JsonError& error_;
  // True when the node came from collected content. This changes only too_long's message and
  // whether an empty map counts as a unit.
  const bool collected_;

  // Overwrites the whole error, leaving no position.
  bool fail(std::string message) {
    error_ = JsonError{std::move(message), std::nullopt};
    return false;
  }
  bool mismatch(const Node& n, const Type& type) { return fail(invalid_type(describe(n), expecting(type))); }

  // An array form with elements left over.
  bool too_long(std::size_t len, std::size_t taken) {
    if (collected_) {
      return fail(invalid_length(len, fmt::format("{} element{} in sequence", taken, taken == 1 ? "" : "s")));
    }
    return fail(invalid_length(len, "fewer elements in array"));
  }

  // Only numeric tags reach the store helpers. They decide whether the number fits the target kind
  // and fill `message` when it does not.
  bool bind_number(const Node& n, const Type& type, void* out) {
    std::string message;
    bool ok = true;
    switch (tag_of(n)) {
      case Tag::U64: ok = store_unsigned(type.kind, u64_of(n), out, message); break;
      case Tag::I64: ok = store_signed(type.kind, i64_of(n), out, message); break;
      case Tag::F64: ok = store_float(type.kind, f64_of(n), out, message); break;
      default: return mismatch(n, type);
    }
    return ok || fail(std::move(message));
  }

  // Clearing first makes the result hold exactly the input's elements. On a failing element, the
  // earlier elements and the pushed default stay in the container.
  bool bind_seq(const Node& n, const Type& type, void* out) {
    if (tag_of(n) != Tag::Seq) return mismatch(n, type);
    const auto& ops = *static_cast<const SeqOps*>(type.ops);
    ops.clear(out);
    for (const auto& item : seq_of(n)) {
      if (!bind(item, *ops.elem, ops.push(out))) return false;
    }
    return true;
  }

  // Every slot must be filled. For an array of three bound from [1, 2], the loop reaches i == 2
  // and reports invalid_length(2, ...). Extra elements are reported only after all N slots were
  // bound.
  bool bind_fixed_array(const Node& n, const Type& type, void* out) {
    if (tag_of(n) != Tag::Seq) return mismatch(n, type);
    const auto& ops = *static_cast<const FixedArrayOps*>(type.ops);
    const auto& items = seq_of(n);
    for (std::size_t i = 0; i < ops.size; ++i) {
      if (i == items.size()) return fail(invalid_length(i, expecting(type)));
      if (!bind(items[i], *ops.elem, ops.at(out, i))) return false;
    }
    return items.size() == ops.size || too_long(items.size(), ops.size);
  }

  // With UUID keys, every key must parse as a UUID. The slot accessor replaces an earlier value
  // under the same key, so a repeated key keeps its last member.
  bool bind_map(const Node& n, const Type& type, void* out) {
    if (tag_of(n) != Tag::Map) return mismatch(n, type);
    const auto& ops = *static_cast<const MapOps*>(type.ops);
    ops.clear(out);
    for (const auto& [key, member] : map_of(n)) {
      void* slot = nullptr;
      if (ops.key == KeyKind::Uuid) {
        auto u = Uuid::parse(key);
        if (!u) return fail(uuid_failure(u.error()));
        slot = ops.slot(out, &*u);
      } else {
        const std::string& k = key;
        slot = ops.slot(out, &k);
      }
      if (!bind(member, *ops.value, slot)) return false;
    }
    return true;
  }

  // Only called for fields whose rule is Optional or OptionalDefaulted. The static_assert in
  // RecordOf guarantees such a member is a std::optional, which makes this cast match.
  static void set_none(const FieldInfo& f, void* out) {
    static_cast<const OptionalOps*>(f.type->ops)->reset(f.member(out));
  }

  // A record binds from a map, or positionally from a sequence unless it is object_only. The reset
  // to T{} comes first, so defaulted fields that are absent keep the value-initialised default.
  bool bind_record(const Node& n, const Type& type, void* out) {
    const auto& r = *static_cast<const RecordOps*>(type.ops);
    const Tag tag = tag_of(n);
    if (tag != Tag::Map && tag != Tag::Seq) return mismatch(n, type);
    if (tag == Tag::Seq && r.object_only) return fail(invalid_type("sequence", expecting(type)));
    r.reset(out);
    // Fields are taken by position. A short sequence fails only when it reaches a Required or
    // Optional field. For example, [1] bound to fields a (Required) and b (Defaulted) binds a and
    // leaves b at its default.
    if (tag == Tag::Seq) {
      const auto& items = seq_of(n);
      for (std::size_t i = 0; i < r.count; ++i) {
        const FieldInfo& f = r.fields[i];
        if (i < items.size()) {
          if (!bind(items[i], *f.type, f.member(out))) return false;
        } else if (f.absent == Absent::Required || f.absent == Absent::Optional) {
          return fail(invalid_length(items.size(), record_length_expected(r)));
        } else if (f.absent == Absent::OptionalDefaulted) {
          set_none(f, out);
        }
      }
      return items.size() <= r.count || too_long(items.size(), r.count);
    }
    // Keys that match no field are ignored. Each key is found by a linear scan, and a field seen
    // twice fails with duplicate_field.
    std::vector<bool> seen(r.count);
    for (const auto& [key, member] : map_of(n)) {
      std::size_t i = 0;
      while (i < r.count && r.fields[i].key != key) ++i;
      if (i == r.count) continue;
      if (seen[i]) return fail(duplicate_field(r.fields[i].key));
      seen[i] = true;
      if (!bind(member, *r.fields[i].type, r.fields[i].member(out))) return false;
    }
    // After the members are read, every field that was not seen is settled. A Required field
    // fails, a Defaulted field keeps its reset value, and the two optional rules are set to none.
    for (std::size_t i = 0; i < r.count; ++i) {
      if (seen[i]) continue;
      const FieldInfo& f = r.fields[i];
      if (f.absent == Absent::Required) return fail(missing_field(f.key));
      if (f.absent != Absent::Defaulted) set_none(f, out);
    }
    return true;
  }

  // The variant's identifier must be a string. Any other node is reported as a mismatch against
  // "variant identifier".
  bool variant_index(const Node& name, const std::string_view* names, std::size_t count, std::size_t& index) {
    if (tag_of(name) != Tag::String) return fail(invalid_type(describe(name), "variant identifier"));
    return find_variant(string_of(name), names, count, index);
  }

  // This is an exact, case-sensitive match. When no name matches, `index` is left equal to
  // `count`.
  bool find_variant(const std::string& name, const std::string_view* names, std::size_t count,
                    std::size_t& index) {
    for (index = 0; index < count; ++index) {
      if (names[index] == name) return true;
    }
    return fail(unknown_variant(name, names, count));
  }

  // Accepts "A" or {"A": null}. Collected content also accepts {"A": {}}. A map with zero keys or
  // with two keys fails before any name is looked up.
  bool bind_unit_enum(const Node& n, const Type& type, void* out) {
    const auto& ops = *static_cast<const UnitEnumOps*>(type.ops);
    std::size_t index = 0;
    if (tag_of(n) == Tag::String) {
      if (!find_variant(string_of(n), ops.names, ops.count, index)) return false;
    } else if (tag_of(n) == Tag::Map) {
      const auto& members = map_of(n);
      if (members.size() != 1) return fail(invalid_value("map", "map with a single key"));
      const auto& [key, member] = *members.begin();
      if (!find_variant(key, ops.names, ops.count, index)) return false;
      const bool empty_map = collected_ && tag_of(member) == Tag::Map && map_of(member).empty();
      if (tag_of(member) != Tag::Null && !empty_map) return fail(invalid_type(describe(member), "unit"));
    } else {
      return mismatch(n, type);
    }
    ops.set(out, index);
    return true;
  }

  // In map form, the tag member can appear anywhere: it picks the variant, and every other member
  // is gathered into `rest`. In sequence form, the first item names the variant and the remaining
  // items become a positional `rest`. For example, with tag "type", {"type":"b","x":1} selects "b"
  // and binds {"x":1}.
  bool bind_tagged(const Node& n, const Type& type, void* out) {
    const auto& ops = *static_cast<const VariantOps*>(type.ops);
    std::size_t index = 0;
    Content rest;
    if (tag_of(n) == Tag::Map) {
      bool tagged = false;
      rest.tag = Tag::Map;
      for (const auto& [key, member] : map_of(n)) {
        if (key == ops.tag) {
          if (tagged) return fail(duplicate_field(ops.tag));
          tagged = true;
          if (!variant_index(member, ops.names, ops.count, index)) return false;
        } else {
          rest.map.emplace_back(key, content_of(member));
        }
      }
      if (!tagged) return fail(missing_field(ops.tag));
    } else if (tag_of(n) == Tag::Seq) {
      const auto& items = seq_of(n);
      if (items.empty()) return fail(missing_field(ops.tag));
      if (!variant_index(items.front(), ops.names, ops.count, index)) return false;
      rest.tag = Tag::Seq;
      for (std::size_t i = 1; i < items.size(); ++i) rest.seq.push_back(content_of(items[i]));
    } else {
      return mismatch(n, type);
    }
    // Binds the leftovers as collected content while sharing this binder's error, so the
    // alternative's own failure is what the caller sees.
    return Binder<Content>(error_).bind(rest, *ops.alternatives[index], ops.emplace(out, index));
  }
};

}  // namespace

// Entry point for content that was collected, such as an enum's buffered members.
bool bind_content(const Content& c, const Type& type, void* out, JsonError& error) {
  return Binder<Content>(error).bind(c, type, out);
}

std::optional<JsonError> bind_value(const Value& value, const Type& type, void* out) {
  JsonError error;
  if (Binder<Value>(error).bind(value, type, out)) return std::nullopt;
  return error;
}

// The Unbound's content stands for a raw value, so too_long reports in the raw-value way.
std::optional<JsonError> bind_unbound(const Unbound& value, const Type& type, void* out) {
  JsonError error;
  if (Binder<Content>(error, Origin::RawValue).bind(UnboundAccess::content(value), type, out)) return std::nullopt;
  return error;
}

}  // namespace tess::json::detail
