#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/TranslationServices.h"

namespace ovara::fakes {

// A session that keeps every request until the test answers it, or answers
// at once through `autoReply`.
class FakeTranslationSession final : public TranslationSession {
public:
    struct Request {
        std::string text;
        std::function<void(TranslationOutcome)> completion;
        bool answered = false;
    };

    explicit FakeTranslationSession(TranslationSessionConfiguration configuration)
        : configuration_(std::move(configuration)) {}

    const TranslationSessionConfiguration& configuration() const override { return configuration_; }
    void translate(const std::string& text, std::function<void(TranslationOutcome)> completion) override;

    std::size_t requestCount() const { return requests_.size(); }
    const std::string& requestText(std::size_t index) const { return requests_.at(index).text; }
    // Answers request `index` (the latest when omitted).
    void succeed(std::string translated, std::optional<std::size_t> index = std::nullopt);
    void fail(Error error = {"FakeTranslation", 1, "failed"}, std::optional<std::size_t> index = std::nullopt);

    // When set, answers each request as it arrives.
    std::function<TranslationOutcome(const std::string&)> autoReply;

private:
    void answer(TranslationOutcome outcome, std::optional<std::size_t> index);

    TranslationSessionConfiguration configuration_;
    std::vector<Request> requests_;
};

// Scripted platform translation: statuses per pair (answered at once unless
// held), sessions made on request and kept for inspection.
class FakeTranslationServices final : public TranslationServices {
public:
    struct StatusRequest {
        std::string source;
        std::string target;
        std::optional<TranslationStrategy> strategy;
        std::function<void(LanguageAvailabilityStatus)> completion;
    };

    TranslationSessionPtr makeSession(const TranslationSessionConfiguration& configuration) override;
    void prepareTranslation(const TranslationSessionConfiguration& configuration,
                            std::function<void(std::optional<Error>)> completion) override;
    void languageStatus(const std::string& source, const std::string& target,
                        std::optional<TranslationStrategy> strategy,
                        std::function<void(LanguageAvailabilityStatus)> completion) override;

    void clearStatuses() {
        statuses_.clear();
        defaultStatus = LanguageAvailabilityStatus::installed;
    }
    void setStatus(const std::string& source, const std::string& target, LanguageAvailabilityStatus status) {
        statuses_[{source, target}] = status;
    }
    LanguageAvailabilityStatus defaultStatus = LanguageAvailabilityStatus::installed;

    // While held, status questions wait for answerStatus().
    bool holdStatusAnswers = false;
    std::vector<StatusRequest> statusRequests;
    void answerStatus(std::size_t index, LanguageAvailabilityStatus status);

    std::vector<std::shared_ptr<FakeTranslationSession>> sessions;
    std::vector<TranslationSessionConfiguration> preparedConfigurations;

    // A session for the configuration, kept in `sessions`.
    std::shared_ptr<FakeTranslationSession> makeFakeSession(const TranslationSessionConfiguration& configuration);

private:
    LanguageAvailabilityStatus statusFor(const std::string& source, const std::string& target) const;

    std::map<std::pair<std::string, std::string>, LanguageAvailabilityStatus> statuses_;
};

}  // namespace ovara::fakes
