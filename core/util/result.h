#pragma once
// Errors as values. A Result<T> holds either a T or an error: its text, for people,
// and its kind, for code. Nothing in the core throws across a module boundary.
//
//   Result<int> parse(...) { if (bad) return Err{"text", ErrorKind::kDamaged}; return 42; }
//   auto r = parse(...); if (!r) log(r.error()); else use(*r);
//   if (r.error_kind() == ErrorKind::kNotFound) ...   // never compare the text

#include <cassert>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <variant>

namespace lumo {

// What kind of failure an error is, for the callers that act differently on them.
// Passing an error on (take_error()) keeps its kind.
enum class ErrorKind {
  kOther,     // nothing a caller tells apart
  kNotFound,  // what was asked for does not exist (a file, ...)
  kDamaged,   // it exists, but its content cannot be used (a file that does not parse)
  kIo,        // the system failed to read, write or flush
};

struct Err {
  explicit Err(std::string text, ErrorKind kind = ErrorKind::kOther) : text(std::move(text)), kind(kind) {}
  std::string text;
  ErrorKind kind;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Err e) : v_(std::in_place_index<1>, std::move(e)) {}
  // Anything a T can be made from (so a bool or a string can answer a Result<Json>).
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             !std::is_same_v<std::remove_cvref_t<U>, Err> && !std::is_same_v<std::remove_cvref_t<U>, Result>)
  Result(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { assert(!ok()); return std::get<1>(v_).text; }
  ErrorKind error_kind() const { assert(!ok()); return std::get<1>(v_).kind; }
  Err take_error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, Err> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Err e) : e_(std::move(e)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { assert(!ok()); return e_->text; }
  ErrorKind error_kind() const { assert(!ok()); return e_->kind; }
  Err take_error() && { assert(!ok()); return std::move(*e_); }

 private:
  std::optional<Err> e_;
};

using Status = Result<void>;

inline Status Ok() { return {}; }

}  // namespace lumo
