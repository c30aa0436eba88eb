// The writers: one walk over a declared type feeding either text (pretty or compact) or a raw value.

#include <algorithm>

#include "json/detail/engine.hpp"

namespace tess::json::detail {

namespace {

// Receives one walk's events in document order: a value event, a begin/end pair around each
// container's contents, and within objects a key event right before each member's value. Each
// implementation below turns these into text or into a Value.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void u64(std::uint64_t u) = 0;
  virtual void i64(std::int64_t i) = 0;
  virtual void f64(double f) = 0;
  virtual void f32(float f) = 0;
  virtual void string(std::string_view s) = 0;
  virtual void begin_array() = 0;
  virtual void end_array() = 0;
  virtual void begin_object() = 0;
  virtual void key(std::string_view k) = 0;
  virtual void end_object() = 0;
};

// Writes s between double quotes. Bytes from 0x20 up pass through unchanged, except the quote and
// the backslash, so multi-byte UTF-8 is copied byte for byte. Runs of such bytes are appended in
// one piece when an escaped byte or the end is reached.
void append_escaped(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s, start, s.size() - start);
  out += '"';
}

// Text output. In pretty mode each element and key goes on its own line, indented two spaces per
// open container, so {"a":1} comes out as "{", then "  \"a\": 1", then "}". Compact mode writes no
// spaces or line breaks.
class TextSink final : public Sink {
 public:
  explicit TextSink(bool pretty) : pretty_(pretty) {}
  std::string take() { return std::move(out_); }

  void null() override { scalar("null"); }
  void boolean(bool b) override { scalar(b ? "true" : "false"); }
  void u64(std::uint64_t u) override { scalar(std::to_string(u)); }
  void i64(std::int64_t i) override { scalar(std::to_string(i)); }
  void f64(double f) override {
    before_value();
    append_f64(out_, f);
  }
  void f32(float f) override {
    before_value();
    append_f32(out_, f);
  }
  void string(std::string_view s) override {
    before_value();
    append_escaped(out_, s);
  }
  void begin_array() override { open('['); }
  void end_array() override { close(']'); }
  void begin_object() override { open('{'); }
  void key(std::string_view k) override {
    separate();
    append_escaped(out_, k);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
  }
  void end_object() override { close('}'); }

 private:
  bool pretty_;
  std::string out_;
  // One flag per open container, innermost last. Its size is the current depth, used as the indent
  // level.
  std::vector<bool> empty_;  // per open container: nothing written in it yet
  // Set by key() so that the value right after it is not preceded by a comma or line break of its
  // own.
  bool after_key_ = false;

  void newline_and_indent() {
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
  // The comma and line break before an element or a key.
  void separate() {
    // A top-level value has no container and so no separator.
    if (empty_.empty()) return;
    // The comma is written before every element but the first, which keeps a trailing comma from
    // ever appearing.
    if (!empty_.back()) out_ += ',';
    empty_.back() = false;
    if (pretty_) newline_and_indent();
  }
  void before_value() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    separate();
  }
  void scalar(std::string_view text) {
    before_value();
    out_ += text;
  }
  void open(char bracket) {
    before_value();
    out_ += bracket;
    empty_.push_back(true);
  }
  void close(char bracket) {
    // The flag is popped before the line break, so the closing bracket is indented one level less
    // than the contents. An empty container gets no line break and is written as [] or {}.
    const bool was_empty = empty_.back();
    empty_.pop_back();
    if (pretty_ && !was_empty) newline_and_indent();
    out_ += bracket;
  }
};

// Builds a Value tree instead of text. open_ holds a pointer to each open container, innermost
// last. The pointers stay valid because only the innermost container grows while its ancestors'
// storage is left alone.
class ValueSink final : public Sink {
 public:
  Value take() { return std::move(root_); }

  void null() override { put(Value()); }
  void boolean(bool b) override { put(Value(b)); }
  void u64(std::uint64_t u) override { put(Value(u)); }
  void i64(std::int64_t i) override { put(Value(i)); }
  // NaN fails f == f, and an infinity gives NaN for f - f, so only finite doubles are kept; both
  // non-finite cases become null.
  void f64(double f) override { put(f == f && f - f == 0 ? Value(f) : Value()); }
  void f32(float f) override { f64(static_cast<double>(f)); }
  void string(std::string_view s) override { put(Value(s)); }
  void begin_array() override { open(Value(Value::Array{})); }
  void end_array() override { open_.pop_back(); }
  void begin_object() override { open(Value(Value::Object{})); }
  // The key is kept until the next value or container is placed; put uses it when the innermost
  // container is an object.
  void key(std::string_view k) override { key_ = k; }
  void end_object() override { open_.pop_back(); }

 private:
  Value root_;
  std::vector<Value*> open_;
  std::string key_;

  // Places v and returns where it now lives: as the root when nothing is open, appended when the
  // innermost container is an array, otherwise under the pending key of an object, replacing any
  // earlier member with that key.
  Value* put(Value v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Value& parent = *open_.back();
    if (auto* items = parent.if_array()) {
      items->push_back(std::move(v));
      return &items->back();
    }
    Value& slot = (*parent.if_object())[key_];
    slot = std::move(v);
    return &slot;
  }
  // The container is placed first and then becomes the target for the values that follow, until
  // the matching end call pops it.
  void open(Value container) { open_.push_back(put(std::move(container))); }
};

void emit(Sink& sink, const Type& type, const void* in);

// Object members come out in the Object map's own key order, and numbers keep the unsigned, signed
// or double form they are held in.
void emit_value(Sink& sink, const Value& v) {
  switch (v.type()) {
    case Value::Type::Null: sink.null(); break;
    case Value::Type::Bool: sink.boolean(*v.if_bool()); break;
    case Value::Type::U64: sink.u64(*v.if_u64()); break;
    case Value::Type::I64: sink.i64(*v.if_i64()); break;
    case Value::Type::F64: sink.f64(*v.if_f64()); break;
    case Value::Type::String: sink.string(*v.if_string()); break;
    case Value::Type::Array:
      sink.begin_array();
      for (const Value& item : *v.if_array()) emit_value(sink, item);
      sink.end_array();
      break;
    case Value::Type::Object:
      sink.begin_object();
      for (const auto& [key, member] : *v.if_object()) {
        sink.key(key);
        emit_value(sink, member);
      }
      sink.end_object();
      break;
  }
}

// Fields are written in the order RecordOps lists them. An empty optional marked Omit leaves out
// both key and value. Any other empty optional writes the key with null.
void emit_fields(Sink& sink, const RecordOps& r, const void* in) {
  for (std::size_t i = 0; i < r.count; ++i) {
    const FieldInfo& f = r.fields[i];
    const void* member = f.member(const_cast<void*>(in));
    if (f.none == WriteNone::Omit && f.type->kind == Kind::Optional &&
        static_cast<const OptionalOps*>(f.type->ops)->get(member) == nullptr) {
      continue;
    }
    sink.key(f.key);
    emit(sink, *f.type, member);
  }
}

// Map members in ascending key order, whatever the map's own order (a UUID's bytes sort as its text).
void emit_map(Sink& sink, const MapOps& ops, const void* in) {
  using Member = std::pair<const void*, const void*>;
  std::vector<Member> members;
  // Collects pointers to each key and value without copying, so the sort below can reorder them.
  ops.each(in, &members, [](void* ctx, const void* key, const void* value) {
    static_cast<std::vector<Member>*>(ctx)->emplace_back(key, value);
  });
  const bool uuid_keys = ops.key == KeyKind::Uuid;
  std::sort(members.begin(), members.end(), [uuid_keys](const Member& a, const Member& b) {
    if (uuid_keys) return *static_cast<const Uuid*>(a.first) < *static_cast<const Uuid*>(b.first);
    return *static_cast<const std::string*>(a.first) < *static_cast<const std::string*>(b.first);
  });
  sink.begin_object();
  for (const auto& [key, value] : members) {
    if (uuid_keys) {
      sink.key(static_cast<const Uuid*>(key)->to_string());
    } else {
      sink.key(*static_cast<const std::string*>(key));
    }
    emit(sink, *ops.value, value);
  }
  sink.end_object();
}

// Dispatches on the declared kind, reading the object at `in` as the C++ type that kind names. U32
// widens to u64, and a Uuid is written as its hyphenated lower-case text.
void emit(Sink& sink, const Type& type, const void* in) {
  switch (type.kind) {
    case Kind::String: sink.string(*static_cast<const std::string*>(in)); return;
    case Kind::Bool: sink.boolean(*static_cast<const bool*>(in)); return;
    case Kind::U32: sink.u64(*static_cast<const std::uint32_t*>(in)); return;
    case Kind::U64: sink.u64(*static_cast<const std::uint64_t*>(in)); return;
    case Kind::I64: sink.i64(*static_cast<const std::int64_t*>(in)); return;
    case Kind::F32: sink.f32(*static_cast<const float*>(in)); return;
    case Kind::F64: sink.f64(*static_cast<const double*>(in)); return;
    case Kind::Uuid: sink.string(static_cast<const Uuid*>(in)->to_string()); return;
    case Kind::Value: emit_value(sink, *static_cast<const Value*>(in)); return;
    // The content is turned into a Value and written like any raw value.
    case Kind::Unbound: emit_value(sink, to_value(UnboundAccess::content(*static_cast<const Unbound*>(in)))); return;
    case Kind::Seq: {
      const auto& ops = *static_cast<const SeqOps*>(type.ops);
      sink.begin_array();
      const std::size_t n = ops.size(in);
      for (std::size_t i = 0; i < n; ++i) emit(sink, *ops.elem, ops.at(in, i));
      sink.end_array();
      return;
    }
    case Kind::FixedArray: {
      const auto& ops = *static_cast<const FixedArrayOps*>(type.ops);
      sink.begin_array();
      for (std::size_t i = 0; i < ops.size; ++i) emit(sink, *ops.elem, ops.at(const_cast<void*>(in), i));
      sink.end_array();
      return;
    }
    case Kind::Map: emit_map(sink, *static_cast<const MapOps*>(type.ops), in); return;
    case Kind::Optional: {
      const auto& ops = *static_cast<const OptionalOps*>(type.ops);
      if (const void* inner = ops.get(in)) {
        emit(sink, *ops.inner, inner);
      } else {
        sink.null();
      }
      return;
    }
    case Kind::Record:
      sink.begin_object();
      emit_fields(sink, *static_cast<const RecordOps*>(type.ops), in);
      sink.end_object();
      return;
    case Kind::UnitEnum: {
      const auto& ops = *static_cast<const UnitEnumOps*>(type.ops);
      const std::size_t i = ops.get(in);
      // An index beyond the listed names has no name to write and is written as null.
      if (i < ops.count) {
        sink.string(ops.names[i]);
      } else {
        sink.null();
      }
      return;
    }
    // A tagged alternative becomes one object: the tag key with the alternative's name first, then
    // that alternative's record fields inline at the same level. The alternative is read as a
    // record.
    case Kind::Tagged: {
      const auto& ops = *static_cast<const VariantOps*>(type.ops);
      const std::size_t i = ops.index(in);
      sink.begin_object();
      sink.key(ops.tag);
      sink.string(ops.names[i]);
      emit_fields(sink, *static_cast<const RecordOps*>(ops.alternatives[i]->ops), ops.get(in));
      sink.end_object();
      return;
    }
    case Kind::Untagged: {
      const auto& ops = *static_cast<const VariantOps*>(type.ops);
      // No wrapper or tag. The active alternative is written as if it were the value itself.
      emit(sink, *ops.alternatives[ops.index(in)], ops.get(in));
      return;
    }
    case Kind::Custom:
      emit_value(sink, static_cast<const CustomOps*>(type.ops)->to_value(in));
      return;
  }
}

}  // namespace

// Both entry points run the same emit walk, so text and raw values have the same shape. They
// differ only in the sink and therefore in how floats are written.
std::string write_document(const Type& type, const void* in, bool pretty) {
  TextSink sink(pretty);
  emit(sink, type, in);
  return sink.take();
}

Value to_raw_value(const Type& type, const void* in) {
  ValueSink sink;
  emit(sink, type, in);
  return sink.take();
}

}  // namespace tess::json::detail
