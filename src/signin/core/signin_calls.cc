/*
 * Fills the operation table with lambdas that forward their arguments to the sign-in library and
 * hand its results back unchanged.
 */
#include "src/signin/core/signin_calls.h"

#include "shared-signin/src/forget_everywhere.h"

namespace orvel::shell {

const SigninCalls& library_calls() {
  // Built on the first call, which the language makes safe when several threads arrive together.
  // The entries are matched by position, so they must keep the order of the members of
  // SigninCalls.
  static const SigninCalls calls{
      [](const signin::SharedSignin& context) { return signin::read_record(context); },
      [](const signin::SharedSignin& context, const std::string& text) {
        return signin::store_record(context, text);
      },
      [](const signin::SharedSignin& context) { return signin::delete_record(context); },
      [](signin::HttpClient& client, std::string_view token) {
        return signin::refresh_session(client, token);
      },
      [](signin::HttpClient& client, std::string_view token) {
        return signin::mint_ticket(client, token);
      },
      [](signin::HttpClient& client, std::string_view ticket) {
        return signin::open_client_session(client, ticket);
      },
      [](signin::SharedSignin& context) { return signin::forget_everywhere(context); },
  };
  return calls;
}

}  // namespace orvel::shell
