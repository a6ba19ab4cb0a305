#pragma once

// Main thread. A choice among options shown as a menu button that takes the
// whole width it is offered. The chosen option lives with the caller, read
// and written through `selection`; refresh() brings the menu in line with it.

#include <QComboBox>
#include <QFontDatabase>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace ovara::ui {

template <class Option>
class FullWidthPicker final : public QComboBox {
public:
    struct Selection {
        std::function<Option()> get;
        std::function<void(const Option&)> set;
    };

    FullWidthPicker(Selection selection, std::vector<Option> options, std::function<QString(const Option&)> label,
                    QWidget* parent = nullptr)
        : QComboBox(parent), selection_(std::move(selection)), options_(std::move(options)), label_(std::move(label)) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPixelSize(13);
        setFont(font);
        // Widens to whatever width the layout offers.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Only the user's choices write back, never the menu's own updates.
        connect(this, &QComboBox::activated, this, [this](int index) { selectionChanged(index); });
        refresh();
    }

    // New options (the menu follows on the next refresh()).
    void setOptions(std::vector<Option> options) { options_ = std::move(options); }

    // Rebuilds the items only when their titles changed; selects the chosen
    // option's item, and leaves the selection alone when it is not among them.
    void refresh() {
        QStringList titles;
        for (const Option& option : options_) titles << label_(option);
        if (titles != currentTitles()) {
            clear();
            addItems(titles);
        }
        const Option chosen = selection_.get();
        const auto found = std::find(options_.begin(), options_.end(), chosen);
        if (found == options_.end()) return;
        const int index = static_cast<int>(found - options_.begin());
        if (index != currentIndex()) setCurrentIndex(index);
    }

private:
    QStringList currentTitles() const {
        QStringList titles;
        for (int i = 0; i < count(); ++i) titles << itemText(i);
        return titles;
    }

    void selectionChanged(int index) {
        if (index < 0 || index >= static_cast<int>(options_.size())) return;
        selection_.set(options_[static_cast<std::size_t>(index)]);
    }

    Selection selection_;
    std::vector<Option> options_;
    std::function<QString(const Option&)> label_;
};

}  // namespace ovara::ui
