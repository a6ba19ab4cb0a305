/*
 * A fake translation service. Sessions keep every request with its completion. The test answers a
 * request with a translation or an error, either by index or the most recent one, or autoReply
 * answers it as it arrives. The services object records every session and prepared configuration.
 * It answers language status from a pair table with a default, or holds the answers for
 * answerStatus.
 */
#include "fakes/FakeTranslation.h"

#include <stdexcept>

namespace ovara::fakes {

void FakeTranslationSession::translate(const std::string& text, std::function<void(TranslationOutcome)> completion) {
    requests_.push_back({text, std::move(completion)});
    // autoReply answers the request just added, before translate returns.
    if (autoReply) answer(autoReply(text), requests_.size() - 1);
}

void FakeTranslationSession::succeed(std::string translated, std::optional<std::size_t> index) {
    answer(std::move(translated), index);
}

void FakeTranslationSession::fail(Error error, std::optional<std::size_t> index) { answer(std::move(error), index); }

void FakeTranslationSession::answer(TranslationOutcome outcome, std::optional<std::size_t> index) {
    if (requests_.empty()) throw std::logic_error("no translation request to answer");
    // With no index given, the latest request is answered; an index out of range makes at throw
    // out_of_range.
    Request& request = requests_.at(index.value_or(requests_.size() - 1));
    if (request.answered) throw std::logic_error("translation request answered twice");
    // The flag is set before the completion runs, so a completion that answers the same request
    // again gets the "answered twice" error.
    request.answered = true;
    request.completion(std::move(outcome));
}

TranslationSessionPtr FakeTranslationServices::makeSession(const TranslationSessionConfiguration& configuration) {
    return makeFakeSession(configuration);
}

std::shared_ptr<FakeTranslationSession> FakeTranslationServices::makeFakeSession(
    const TranslationSessionConfiguration& configuration) {
    auto session = std::make_shared<FakeTranslationSession>(configuration);
    sessions.push_back(session);
    return session;
}

void FakeTranslationServices::prepareTranslation(const TranslationSessionConfiguration& configuration,
                                                 std::function<void(std::optional<Error>)> completion) {
    preparedConfigurations.push_back(configuration);
    // Preparation always succeeds, within the call.
    completion(std::nullopt);
}

void FakeTranslationServices::languageStatus(const std::string& source, const std::string& target,
                                             std::optional<TranslationStrategy> strategy,
                                             std::function<void(LanguageAvailabilityStatus)> completion) {
    if (holdStatusAnswers) {
        statusRequests.push_back({source, target, strategy, std::move(completion)});
        return;
    }
    // An immediate answer leaves a null completion, so answerStatus on that index throws as
    // already answered.
    statusRequests.push_back({source, target, strategy, nullptr});
    completion(statusFor(source, target));
}

void FakeTranslationServices::answerStatus(std::size_t index, LanguageAvailabilityStatus status) {
    auto& request = statusRequests.at(index);
    if (!request.completion) throw std::logic_error("status request already answered");
    // Clearing before the call makes a second answer for the same index throw.
    auto completion = std::exchange(request.completion, nullptr);
    completion(status);
}

LanguageAvailabilityStatus FakeTranslationServices::statusFor(const std::string& source, const std::string& target) const {
    auto it = statuses_.find({source, target});
    // Pairs missing from statuses_ get defaultStatus.
    return it == statuses_.end() ? defaultStatus : it->second;
}

}  // namespace ovara::fakes
