// The credential-store and platform operations that the app side of shared sign-in is built on,
// gathered in one table so that the order and the failure paths of the start, the jobs and the
// command-line actions can be checked without a Secret Service or a network. Production uses
// library_calls(), which forwards to the sign-in library; the device lock is always the real one.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shared-signin/src/net/platform_calls.h"
#include "shared-signin/src/record_store.h"
#include "shared-signin/src/shared_record.h"
#include "shared-signin/src/shared_signin.h"
#include "shared-signin/src/signin_error.h"

namespace orvel::shell {

struct SigninCalls {
  std::function<signin::StoreResult<std::optional<signin::SharedRecord>>(
      const signin::SharedSignin&)>
      read_record;
  std::function<signin::StoreResult<void>(const signin::SharedSignin&, const std::string&)>
      store_record;
  std::function<signin::StoreResult<void>(const signin::SharedSignin&)> delete_record;
  std::function<signin::NetResult<signin::TokenPair>(signin::HttpClient&, std::string_view)>
      refresh_session;
  std::function<signin::NetResult<std::string>(signin::HttpClient&, std::string_view)> mint_ticket;
  std::function<signin::NetResult<signin::ClientSession>(signin::HttpClient&, std::string_view)>
      open_client_session;
  std::function<signin::SigninResult<bool>(signin::SharedSignin&)> forget_everywhere;
};

// The sign-in library's own operations. Lives for the whole process; any thread.
const SigninCalls& library_calls();

}  // namespace orvel::shell
