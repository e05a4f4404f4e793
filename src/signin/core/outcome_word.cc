/*
 * Turns failures into words in two steps: a library error becomes an enum value, and the enum
 * value becomes text. Start outcomes take their text from the same table as the job words, so a
 * failure that both can report reads the same in either place. The returned views point at string
 * literals and stay valid for the whole process.
 */
#include "src/signin/core/outcome_word.h"

namespace orvel::shell {

std::string_view outcome_word_text(OutcomeWord word) {
  switch (word) {
    case OutcomeWord::Busy:
      return "busy";
    case OutcomeWord::Refused:
      return "refused";
    case OutcomeWord::Offline:
      return "offline";
    case OutcomeWord::NoVault:
      return "no-vault";
    case OutcomeWord::NoRecord:
      return "no-record";
    case OutcomeWord::Unavailable:
      return "unavailable";
    case OutcomeWord::BadReply:
      return "bad-reply";
    case OutcomeWord::BadToken:
      return "bad-token";
    case OutcomeWord::BadTicket:
      return "bad-ticket";
    case OutcomeWord::Worker:
      return "worker";
    case OutcomeWord::No:
      return "no";
  }
  // Reached only by a value outside the enumerators; the caller still gets a word from the known
  // set.
  return "worker";
}

std::string_view start_outcome_word(StartOutcome outcome) {
  switch (outcome) {
    case StartOutcome::NoRecord:
      return outcome_word_text(OutcomeWord::NoRecord);
    case StartOutcome::Refused:
      return outcome_word_text(OutcomeWord::Refused);
    case StartOutcome::Offline:
      return outcome_word_text(OutcomeWord::Offline);
    case StartOutcome::Busy:
      return outcome_word_text(OutcomeWord::Busy);
    case StartOutcome::NoVault:
      return outcome_word_text(OutcomeWord::NoVault);
  }
  return outcome_word_text(OutcomeWord::Offline);
}

// Coarser than job_word_of: a BadReply error reads as "offline" at the start, but as "bad-reply"
// in a job.
StartOutcome start_outcome_of(signin::NetError error) {
  return error == signin::NetError::Rejected ? StartOutcome::Refused : StartOutcome::Offline;
}

OutcomeWord job_word_of(signin::NetError error) {
  switch (error) {
    case signin::NetError::Rejected:
      return OutcomeWord::Refused;
    case signin::NetError::Unavailable:
      return OutcomeWord::Unavailable;
    case signin::NetError::BadReply:
      return OutcomeWord::BadReply;
  }
  return OutcomeWord::Unavailable;
}

// The test is for Busy alone, so a value added to SigninError later would read as "no-vault"
// without a compiler warning.
OutcomeWord job_word_of(signin::SigninError error) {
  return error == signin::SigninError::Busy ? OutcomeWord::Busy : OutcomeWord::NoVault;
}

}  // namespace orvel::shell
