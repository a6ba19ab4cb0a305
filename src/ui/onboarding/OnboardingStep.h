#pragma once

// Any thread (plain values). The onboarding's pages in the order they are shown.

#include <array>
#include <optional>

namespace ovara::ui {

enum class OnboardingStep { welcome = 0, permissions = 1, language = 2 };

inline constexpr std::array<OnboardingStep, 3> kOnboardingSteps{OnboardingStep::welcome, OnboardingStep::permissions,
                                                                 OnboardingStep::language};

// The step with that position, none outside the range.
inline std::optional<OnboardingStep> onboardingStep(int rawValue) {
    if (rawValue < 0 || rawValue >= static_cast<int>(kOnboardingSteps.size())) return std::nullopt;
    return kOnboardingSteps[static_cast<std::size_t>(rawValue)];
}

inline int rawValue(OnboardingStep step) { return static_cast<int>(step); }

}  // namespace ovara::ui
