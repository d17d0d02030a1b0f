#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/graph/Node.h"
#include "platform/ui/paint/Painter.h"

namespace platform::ui::testing {

// The texts a display list draws, in drawing order, each with the y at which it is drawn (all
// translations applied).
inline std::vector<std::pair<std::string, double>> drawnTexts(const paint::DisplayList& list) {
    std::vector<std::pair<std::string, double>> out;
    double y = 0;
    std::vector<double> saved;
    for (const auto& item : list.items) {
        if (item.op == paint::DisplayItem::Op::save) saved.push_back(y);
        if (item.op == paint::DisplayItem::Op::restore) {
            y = saved.back();
            saved.pop_back();
        }
        if (item.op == paint::DisplayItem::Op::translate) y += item.rect.origin.y;
        if (item.op == paint::DisplayItem::Op::text && item.node && item.node->desc)
            out.emplace_back(static_cast<const detail::TextDesc&>(*item.node->desc).text.string(), y + item.rect.origin.y);
    }
    return out;
}

}  // namespace platform::ui::testing
