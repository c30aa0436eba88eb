/*
 * Describes each C++ type the engine handles as a constant Type: a Kind plus a pointer to a static
 * table of function pointers. The TypeOf specializations generate these tables, so the engine
 * works only with `void*` objects and never instantiates templates itself. A container's table
 * points at its element's type_v, which forms a constant graph at compile time that the engine
 * follows recursively. The public read functions value-initialise a T and pass its address along
 * with type_v<T>, while the write functions pass a const pointer.
 */
#pragma once
// How declared types reach the engine: every kind is described by a constant `Type` (kind plus a table of
// small accessors), generated here by short templates, so the reader and the writers themselves are plain
// functions compiled once (reader.cpp, binder.cpp, writer.cpp). Included by json.hpp only.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace tess::json::detail {

enum class Kind : std::uint8_t {
  String, Bool, U32, U64, I64, F32, F64, Uuid, Value, Unbound,
  Seq, FixedArray, Map, Optional, Record, UnitEnum, Tagged, Untagged, Custom
};

// `kind` decides which table struct `ops` is cast to. The binder casts without a check, so the two
// must always agree.
struct Type {
  Kind kind;
  const void* ops;  // the table of the kind below, or null for scalars
};

// `clear` and `push` fill a list while binding. `size` and `at` give read access to elements
// already present.
struct SeqOps {
  const Type* elem;
  void (*clear)(void*);
  void* (*push)(void*);  // appends a default element and gives it
  std::size_t (*size)(const void*);
  const void* (*at)(const void*, std::size_t);
};

struct FixedArrayOps {
  const Type* elem;
  std::size_t size;
  void* (*at)(void*, std::size_t);
};

enum class KeyKind : std::uint8_t { String, Uuid };

// `key` points to a std::string or a Uuid, according to `key`. `each` calls `fn` once per entry
// and passes `ctx` through unchanged.
struct MapOps {
  const Type* value;
  KeyKind key;
  void (*clear)(void*);
  void* (*slot)(void*, const void* key);  // a fresh default value under the key, replacing an earlier one
  void (*each)(const void*, void* ctx, void (*fn)(void* ctx, const void* key, const void* value));
};

// `emplace` engages the optional with a default-constructed value and returns its address.
struct OptionalOps {
  const Type* inner;
  void* (*emplace)(void*);
  void (*reset)(void*);
  const void* (*get)(const void*);  // null when none
};

// `key` is the member's name in the document. `member` turns a record pointer into a pointer to
// this field. `absent` decides what a missing field means.
struct FieldInfo {
  std::string_view key;
  const Type* type;
  void* (*member)(void*);
  Absent absent;
  WriteNone none;
};

// `fields` points at `count` entries in declaration order, and that order is also the positional
// order. `object_only` refuses the sequence form.
struct RecordOps {
  std::string_view name;
  const FieldInfo* fields;
  std::size_t count;
  bool object_only;
  void (*reset)(void*);
};

struct UnitEnumOps {
  const std::string_view* names;
  std::size_t count;
  void (*set)(void*, std::size_t);
  std::size_t (*get)(const void*);  // count when the value is none of the variants
};

// `names` runs parallel to `alternatives`. For untagged enums both `names` and `tag` stay empty.
// `emplace` replaces the active alternative with a default one at index i.
struct VariantOps {
  std::string_view name;
  std::string_view tag;  // empty for untagged enums
  const std::string_view* names;
  const Type* const* alternatives;
  std::size_t count;
  void* (*emplace)(void*, std::size_t);
  std::size_t (*index)(const void*);
  const void* (*get)(const void*);
};

struct CustomOps {
  bool (*from_value)(const Value&, void* out, JsonError& error);
  Value (*to_value)(const void*);
};

// The engine (reader.cpp, binder.cpp, writer.cpp).
std::optional<JsonError> read_document(std::string_view input, bool check_utf8, const Type& type, void* out);
std::optional<JsonError> bind_value(const Value& value, const Type& type, void* out);
std::optional<JsonError> bind_unbound(const Unbound& value, const Type& type, void* out);
std::string write_document(const Type& type, const void* in, bool pretty);
Value to_raw_value(const Type& type, const void* in);

// The primary template is never defined, so using an unsupported type fails to compile.
template <class T> struct TypeOf;
template <class T> inline constexpr Type type_v = TypeOf<T>::value;

// A type is detected by which trait specialization it provides. A type that satisfies two of these
// concepts makes the constrained TypeOf specializations below ambiguous.
template <class T> concept IsRecord = requires { Record<T>::fields; };
template <class T> concept IsUnitEnum = requires { UnitEnum<T>::variants; };
template <class T> concept IsTagged = requires { TaggedEnum<T>::tag; };
template <class T> concept IsUntagged = requires { UntaggedEnum<T>::name; };
template <class T> concept IsCustom = requires(const T& t) { Custom<T>::to_value(t); };

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

// Scalars need no table, so their ops stay null.
template <Kind K> struct Scalar { static constexpr Type value{K, nullptr}; };
template <> struct TypeOf<std::string> : Scalar<Kind::String> {};
template <> struct TypeOf<bool> : Scalar<Kind::Bool> {};
template <> struct TypeOf<std::uint32_t> : Scalar<Kind::U32> {};
template <> struct TypeOf<std::uint64_t> : Scalar<Kind::U64> {};
template <> struct TypeOf<std::int64_t> : Scalar<Kind::I64> {};
template <> struct TypeOf<float> : Scalar<Kind::F32> {};
template <> struct TypeOf<double> : Scalar<Kind::F64> {};
template <> struct TypeOf<Uuid> : Scalar<Kind::Uuid> {};
template <> struct TypeOf<Value> : Scalar<Kind::Value> {};
template <> struct TypeOf<Unbound> : Scalar<Kind::Unbound> {};

// Lists.
template <class V> struct SeqOf {
  using E = typename V::value_type;
  static void clear(void* p) { static_cast<V*>(p)->clear(); }
  // Relies on emplace_back returning a reference to the new element. E must be
  // default-constructible.
  static void* push(void* p) { return &static_cast<V*>(p)->emplace_back(); }
  static std::size_t size(const void* p) { return static_cast<const V*>(p)->size(); }
  static const void* at(const void* p, std::size_t i) { return &(*static_cast<const V*>(p))[i]; }
  static constexpr SeqOps ops{&type_v<E>, &clear, &push, &size, &at};
};
template <class E> struct TypeOf<std::vector<E>> {
  // The elements of std::vector<bool> are packed bits reached through proxies, so neither push nor
  // at could give a real element address.
  static_assert(!std::is_same_v<E, bool>, "std::vector<bool> is not a list kind");
  static constexpr Type value{Kind::Seq, &SeqOf<std::vector<E>>::ops};
};

template <class E, std::size_t N> struct TypeOf<std::array<E, N>> {
  static_assert(N > 0, "a fixed array needs at least one element");
  static void* at(void* p, std::size_t i) { return &(*static_cast<std::array<E, N>*>(p))[i]; }
  static constexpr FixedArrayOps ops{&type_v<E>, N, &at};
  static constexpr Type value{Kind::FixedArray, &ops};
};

// Maps keyed by text or by UUID.
template <class M, KeyKind K> struct MapOf {
  using Key = typename M::key_type;
  using V = typename M::mapped_type;
  static void clear(void* p) { static_cast<M*>(p)->clear(); }
  // insert_or_assign with V{} clears any earlier value under the same key. This is why a repeated
  // key keeps only its last member when binding.
  static void* slot(void* p, const void* key) {
    return &static_cast<M*>(p)->insert_or_assign(*static_cast<const Key*>(key), V{}).first->second;
  }
  static void each(const void* p, void* ctx, void (*fn)(void*, const void*, const void*)) {
    for (const auto& [k, v] : *static_cast<const M*>(p)) fn(ctx, &k, &v);
  }
  static constexpr MapOps ops{&type_v<V>, K, &clear, &slot, &each};
};
template <class V> struct TypeOf<std::map<std::string, V>> {
  static constexpr Type value{Kind::Map, &MapOf<std::map<std::string, V>, KeyKind::String>::ops};
};
template <class V> struct TypeOf<std::unordered_map<std::string, V>> {
  static constexpr Type value{Kind::Map, &MapOf<std::unordered_map<std::string, V>, KeyKind::String>::ops};
};
template <class V> struct TypeOf<std::unordered_map<Uuid, V, UuidHash>> {
  static constexpr Type value{Kind::Map, &MapOf<std::unordered_map<Uuid, V, UuidHash>, KeyKind::Uuid>::ops};
};

template <class E> struct TypeOf<std::optional<E>> {
  using O = std::optional<E>;
  static void* emplace(void* p) { return &static_cast<O*>(p)->emplace(); }
  static void reset(void* p) { static_cast<O*>(p)->reset(); }
  static const void* get(const void* p) {
    const O& o = *static_cast<const O*>(p);
    return o ? &*o : nullptr;
  }
  static constexpr OptionalOps ops{&type_v<E>, &emplace, &reset, &get};
  static constexpr Type value{Kind::Optional, &ops};
};

// Records.
template <class T> struct RecordOf {
  static constexpr auto& declared = Record<T>::fields;
  static constexpr std::size_t count = std::tuple_size_v<std::remove_cvref_t<decltype(declared)>>;

  template <std::size_t I> static void* member(void* p) {
    return &(static_cast<T*>(p)->*(std::get<I>(declared).member));
  }
  // Ties the absent rule to std::optional at compile time. For example, an Optional field whose
  // member is a plain int will not compile, and that keeps set_none's cast valid.
  template <std::size_t I> static constexpr FieldInfo info() {
    constexpr auto f = std::get<I>(declared);
    using M = std::remove_cvref_t<decltype(static_cast<T*>(nullptr)->*(f.member))>;
    constexpr bool optional_rule = f.absent == Absent::Optional || f.absent == Absent::OptionalDefaulted;
    static_assert(optional_rule == IsOptional<M>::value,
                  "a field is optional (or optional and defaulted) exactly when its member is a std::optional");
    return FieldInfo{f.key, &type_v<M>, &member<I>, f.absent, f.none};
  }
  template <std::size_t... I> static constexpr auto make(std::index_sequence<I...>) {
    return std::array<FieldInfo, sizeof...(I)>{info<I>()...};
  }
  // The table is a static constexpr array, so `ops.fields` can point into it for the program's
  // whole lifetime.
  static constexpr auto fields = make(std::make_index_sequence<count>{});
  // Requires T to be default-constructible and assignable. The binder resets the record before
  // reading any field.
  static void reset(void* p) { *static_cast<T*>(p) = T{}; }
  // `object_only` is an optional member of Record<T>; when absent it is false.
  static constexpr bool object_only = [] {
    if constexpr (requires { Record<T>::object_only; }) return Record<T>::object_only;
    return false;
  }();
  static constexpr RecordOps ops{Record<T>::name, fields.data(), count, object_only, &reset};
};
template <IsRecord T> struct TypeOf<T> { static constexpr Type value{Kind::Record, &RecordOf<T>::ops}; };

// Enums of unit variants.
template <class E> struct UnitEnumOf {
  static constexpr auto& variants = UnitEnum<E>::variants;
  static constexpr std::size_t count = variants.size();
  // `variants` pairs each enumerator with its name. The names are copied out into an array so the
  // table can hold a plain pointer.
  static constexpr auto names = [] {
    std::array<std::string_view, count> n{};
    for (std::size_t i = 0; i < count; ++i) n[i] = variants[i].second;
    return n;
  }();
  static void set(void* p, std::size_t i) { *static_cast<E*>(p) = variants[i].first; }
  // A linear scan. A value that matches no listed enumerator, such as one cast from an integer,
  // returns `count`.
  static std::size_t get(const void* p) {
    for (std::size_t i = 0; i < count; ++i) {
      if (variants[i].first == *static_cast<const E*>(p)) return i;
    }
    return count;
  }
  static constexpr UnitEnumOps ops{names.data(), count, &set, &get};
};
template <IsUnitEnum E> struct TypeOf<E> { static constexpr Type value{Kind::UnitEnum, &UnitEnumOf<E>::ops}; };

// Internally tagged and untagged enums: a struct holding `Variant value;`.
template <class T> struct VariantOf {
  using V = typename T::Variant;
  static constexpr std::size_t count = std::variant_size_v<V>;
  template <std::size_t I> static void* emplace_at(V& v) { return &v.template emplace<I>(); }
  template <std::size_t... I> static constexpr auto emplacers(std::index_sequence<I...>) {
    return std::array<void* (*)(V&), count>{&emplace_at<I>...};
  }
  template <std::size_t... I> static constexpr auto types(std::index_sequence<I...>) {
    return std::array<const Type*, count>{&type_v<std::variant_alternative_t<I, V>>...};
  }
  static constexpr auto alternatives = types(std::make_index_sequence<count>{});
  static void* emplace(void* p, std::size_t i) {
    // A table of one emplacer per index, built once. It turns the runtime index `i` into a
    // compile-time alternative.
    static constexpr auto table = emplacers(std::make_index_sequence<count>{});
    return table[i](static_cast<T*>(p)->value);
  }
  static std::size_t index(const void* p) { return static_cast<const T*>(p)->value.index(); }
  static const void* get(const void* p) {
    // Returns the address of whichever alternative is currently held.
    return std::visit([](const auto& a) -> const void* { return &a; }, static_cast<const T*>(p)->value);
  }
};

template <class T> struct TaggedOf : VariantOf<T> {
  using Base = VariantOf<T>;
  // Exactly one name must exist per alternative. Each alternative must be a record, because
  // bind_tagged hands it the leftover content as either a map or a sequence.
  static_assert(TaggedEnum<T>::names.size() == Base::count, "one name per alternative");
  template <std::size_t... I> static constexpr bool all_records(std::index_sequence<I...>) {
    return (IsRecord<std::variant_alternative_t<I, typename Base::V>> && ...);
  }
  static_assert(all_records(std::make_index_sequence<Base::count>{}),
                "the alternatives of an internally tagged enum are records");
  static constexpr VariantOps ops{TaggedEnum<T>::name, TaggedEnum<T>::tag, TaggedEnum<T>::names.data(),
                                  Base::alternatives.data(), Base::count, &Base::emplace, &Base::index,
                                  &Base::get};
};
template <IsTagged T> struct TypeOf<T> { static constexpr Type value{Kind::Tagged, &TaggedOf<T>::ops}; };

template <class T> struct UntaggedOf : VariantOf<T> {
  using Base = VariantOf<T>;
  // Untagged enums carry no tag and no names; binding tries each alternative in turn.
  static constexpr VariantOps ops{UntaggedEnum<T>::name, {}, nullptr, Base::alternatives.data(), Base::count,
                                  &Base::emplace, &Base::index, &Base::get};
};
template <IsUntagged T> struct TypeOf<T> { static constexpr Type value{Kind::Untagged, &UntaggedOf<T>::ops}; };

// Kinds with their own conversion from and to a raw value.
template <class T> struct CustomOf {
  // Moves the custom conversion's error into the caller's error. `out` is written only on success.
  static bool from_value(const Value& v, void* out, JsonError& error) {
    auto r = Custom<T>::from_value(v);
    if (!r) {
      error = std::move(r.error());
      return false;
    }
    *static_cast<T*>(out) = std::move(*r);
    return true;
  }
  static Value to_value(const void* p) { return Custom<T>::to_value(*static_cast<const T*>(p)); }
  static constexpr CustomOps ops{&from_value, &to_value};
};
template <IsCustom T> struct TypeOf<T> { static constexpr Type value{Kind::Custom, &CustomOf<T>::ops}; };

}  // namespace tess::json::detail

namespace tess::json {

// read_bytes asks the reader to check UTF-8 and read_text does not. Otherwise the two are the
// same, and the value-initialised T is returned only when reading succeeds.
template <class T> std::expected<T, JsonError> read_bytes(std::string_view bytes) {
  T out{};
  if (auto e = detail::read_document(bytes, true, detail::type_v<T>, &out)) return std::unexpected(std::move(*e));
  return out;
}

template <class T> std::expected<T, JsonError> read_text(std::string_view text) {
  T out{};
  if (auto e = detail::read_document(text, false, detail::type_v<T>, &out)) return std::unexpected(std::move(*e));
  return out;
}

template <class T> std::expected<T, JsonError> from_value(const Value& value) {
  T out{};
  if (auto e = detail::bind_value(value, detail::type_v<T>, &out)) return std::unexpected(std::move(*e));
  return out;
}

// Binds the stored content as a raw value through bind_unbound. It does not reread any bytes.
template <class T> std::expected<T, JsonError> Unbound::bind() const {
  T out{};
  if (auto e = detail::bind_unbound(*this, detail::type_v<T>, &out)) return std::unexpected(std::move(*e));
  return out;
}

// Builds a raw Value through the same Type table that writing uses.
template <class T> Value to_value(const T& record) { return detail::to_raw_value(detail::type_v<T>, &record); }

template <class T> std::string write_pretty(const T& record) {
  return detail::write_document(detail::type_v<T>, &record, true);
}

template <class T> std::string write_compact(const T& record) {
  return detail::write_document(detail::type_v<T>, &record, false);
}

}  // namespace tess::json
