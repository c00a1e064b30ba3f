/*
 * Agrees a channel key with the back end in a single request. It makes a fresh X25519 pair, posts
 * the public half as a JSON key record, and combines the private half with the server's public key
 * from the reply. The platform id must be set before the call, and the first step that fails ends
 * it with a text of its own.
 */
#include "channel/perform_key_exchange.hpp"

#include <sodium.h>

#include <cstdio>

#include "channel/api_urls.hpp"
#include "channel/channel_records.hpp"
#include "channel/platform_id.hpp"
#include "channel/x25519_exchange.hpp"
#include "channel/http/header_value.hpp"
#include "channel/http/http_client.hpp"
#include "base/errors/co_try.hpp"
#include "base/text/base64.hpp"

namespace vx {

// The language runs this initialisation once, even when several threads call first.
GuardedText& networkkey_cell() {
  static GuardedText cell;
  return cell;
}

Task<AppResult<std::string>> perform_key_exchange() {
  const std::string platform_id = PLATFORMID.read();
  if (platform_id == kUnknownText) co_return err(AppError::internal("Platform id is not set"));
  if (!is_valid_header_value(platform_id)) co_return err(AppError::header_parse());

  ExchangeKeyPair pair = generate_exchange_key_pair();

  KeyExchangeRequest body;
  body.clientpublickey.kty = "EC";
  body.clientpublickey.crv = "X25519";
  // Public keys travel in standard Base64 both ways, unlike the URL-safe channel key returned at
  // the end; the two alphabets differ in two characters.
  body.clientpublickey.x = base64_standard_encode(pair.public_key);
  body.clientpublickey.y = "";
  body.clientpublickey.ext = true;
  body.platformtype = kPlatformType;
  body.platformid = platform_id;

  HttpRequest request;
  request.url = API_URLS->keyxchangedrust;
  request.body = key_exchange_request_to_json(body);
  request.headers = {{"Content-Type", "application/json"},
                     {"platformid", platform_id},
                     {"platformtype", kPlatformType}};

  VX_CO_TRY_MAP(HttpResponse sent, co_await http_send(std::move(request)), [](const AppError& e) {
    return AppError::internal("Failed to send request: " + e.detail());
  });
  if (!sent.is_success()) {
    co_return err(AppError::internal("Server responded with status: " + sent.status_text()));
  }
  // A 2xx answer can still have broken off, so this comes before the parse, which would otherwise
  // work on a partial body.
  if (sent.body_error) {
    co_return err(AppError::internal("Failed to parse JSON response: " + *sent.body_error));
  }
  VX_CO_TRY_MAP(
      ServerKeyResponse reply, read_server_key_response(sent.body), [](const std::string& e) {
        return AppError::internal("Failed to parse JSON response: error decoding response body: " +
                                  e);
      });
  VX_CO_TRY_MAP(Bytes server_key, base64_standard_decode(reply.serverkey.x),
                [](const std::string& e) {
                  return AppError::internal("Failed to decode the server key: " + e);
                });
  // Checked by hand: the secret is wiped where it lies, never copied out of the result.
  auto shared = agree_shared_secret(std::move(pair.private_key), server_key);
  if (!shared) {
    const std::string text = "failed to generate secret key," + shared.error().debug_pretty();
    std::fputs(text.c_str(), stderr);
    co_return err(AppError::internal(text));
  }
  std::string key_text = base64url_encode(*shared);
  // Wiped only after encoding, since the other order would encode 32 zero bytes.
  sodium_memzero(shared->data(), shared->size());
  co_return key_text;
}

}  // namespace vx
