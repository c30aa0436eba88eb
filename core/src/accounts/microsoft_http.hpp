#pragma once
// What the sign-in chain, the token renewal and the network account link share about talking to their
// services: the status line that their messages quote, the success range, and reading a reply into its
// record. Replies that carry tokens or codes are never quoted in an error: their decoding failures have a
// fixed text that names only the record.

#include <cstdint>
#include <string>
#include <string_view>

#include "error/core_error.hpp"
#include "json/json.hpp"
#include "net/get_json.hpp"

namespace tess::accounts {

// "400 Bad Request": the number, a space and the standard reason phrase ("<unknown status code>" when
// the number has none).
std::string status_line(std::uint16_t status);

inline bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// The decoding failure of a reply that holds secrets, naming the record, never the content: its text and
// the `Network` error that carries it.
std::string secret_decode_description(std::string_view record);
CoreError secret_decode_error(std::string_view record);

// A 2xx body read as a reply that carries secrets.
template <class T> Result<T> read_secret_reply(std::string_view body) {
  auto record = json::read_bytes<T>(body);
  if (!record) return fail(secret_decode_error(json::Record<T>::name));
  return std::move(*record);
}

// A 2xx body read as a reply without secrets: a failure keeps the reader's message.
template <class T> Result<T> read_reply(std::string_view body) {
  auto record = json::read_bytes<T>(body);
  if (!record) return fail(net::detail::decode_error(record.error()));
  return std::move(*record);
}

}  // namespace tess::accounts
