/*
 * Chains sealing, posting, the verdict on the envelope and opening, each step consuming the
 * previous one's output. The first failure ends the call: it is logged and returned as an internal
 * ApiError whose text begins with the step that failed. The log takes the error's display text,
 * while the returned error carries its debug form.
 */
#include "channel/allinonehandling.hpp"

#include "base/errors/co_try.hpp"
#include "channel/channel_log.hpp"
#include "channel/network_encrypt.hpp"
#include "channel/performnetworkoperation.hpp"

namespace vx {

Task<Result<std::string, ApiError>> allinonehandling_text(std::string url, std::string request,
                                                          std::optional<std::string> token) {
  VX_CO_TRY_MAP(std::string sealed, co_await network_encrypt(std::move(request)),
                [](const AppError& e) {
                  log_record("allinonehandling: encrypted_payload_result error", LogLevel::Error,
                             error_object(e.display()), kChannelLogFile);
                  return ApiError::internal("encrypted_payload_result error: " + e.debug_pretty());
                });

  VX_CO_TRY_MAP(
      CommonApiResponse envelope,
      co_await performnetworkoperation(std::move(url), std::move(sealed), std::move(token)),
      [](const AppError& e) {
        log_record("allinonehandling: performnetworkoperation error", LogLevel::Error,
                   error_object(e.display()), kChannelLogFile);
        return ApiError::internal("performnetworkoperation error: " + e.debug_pretty());
      });

  // Both envelope failures below quote this text, so a reply without a message still gives a
  // readable error.
  const std::string message = envelope.message.value_or("no message");
  // Judged before the payload, so an error reply that has none is reported with the server's
  // status and not as an empty payload. Only the exact word "error" stops here; other statuses go
  // on to the payload check.
  if (envelope.status == "error") {
    log_record("allinonehandling: server status error", LogLevel::Error, error_object(message),
               kChannelLogFile);
    co_return err(ApiError::internal("server status error: " + message));
  }
  if (!envelope.payload) {
    log_record("allinonehandling: server payload is empty", LogLevel::Error, error_object(message),
               kChannelLogFile);
    co_return err(ApiError::internal("server payload is empty: " + message));
  }

  VX_CO_TRY_MAP(
      std::string opened, co_await network_decrypt(std::move(*envelope.payload)),
      [](const AppError& e) {
        log_record("allinonehandling: decrypted_result error", LogLevel::Error,
                   error_object(e.display()), kChannelLogFile);
        return ApiError::internal("allinonehandling decrypted_result error: " + e.debug_pretty());
      });
  co_return std::move(opened);
}

}  // namespace vx
