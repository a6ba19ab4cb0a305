#pragma once

// Any thread (pure values). The pill's size and styling by state: one table
// for the pill view and for the panel controller's click zone.

#include "values/AudioSource.h"

namespace ovara::ui {

struct PillSize {
    double width = 0.0;
    double height = 0.0;
    bool operator==(const PillSize&) const = default;
};

struct PillStyle {
    PillSize size;
    double topRadius = 0.0;
    double bottomRadius = 0.0;
    double shadowOpacity = 0.0;  // black at this opacity
    double shadowRadius = 0.0;
    double shadowY = 0.0;
    double scale = 1.0;
    bool operator==(const PillStyle&) const = default;
};

constexpr PillSize pillSize(PillState state) {
    switch (state) {
        case PillState::collapsed: return {204, 32};
        case PillState::listening: return {380, 70};
        case PillState::translating: return {500, 96};
    }
    return {204, 32};
}

// What the open pill may cover at the top centre of its screen, with a gap
// below it: Ovara's other windows keep out of it.
constexpr PillSize openPillBand() {
    constexpr double kGap = 8;
    return {pillSize(PillState::translating).width, pillSize(PillState::translating).height + kGap};
}

// Hovering changes only the collapsed pill.
constexpr PillStyle pillStyle(PillState state, bool hovered) {
    if (state == PillState::collapsed) {
        return hovered ? PillStyle{pillSize(state), 6, 14, 0.5, 16, 4, 1.12} : PillStyle{pillSize(state), 6, 14, 0.0, 0, 4, 1.0};
    }
    return {pillSize(state), 12, 22, 0.5, 24, 8, 1.0};
}

}  // namespace ovara::ui
