#include "share/views/DeviceStatusView.h"

using namespace platform::ui;

View DeviceStatusView::body() const {
    auto model = viewModel.get();
    const bool online = model->target.Node.Online.value_or(false);
    // The badge is made again whenever the row's model changes (a search marks its name); the
    // reader keeps its content while what it draws is the same.
    struct Badge {
        Color fill, dot;
        double fraction;
        Image icon;
        bool operator==(const Badge&) const = default;
    };
    const Badge inputs{fillColor, online ? onlineColor : offlineColor, indicatorSizeFraction, model->deviceIcon.get()};
    return GeometryReader(inputs, [](const Badge& badge, const GeometryProxy& geometry) {
        const auto& [fill, dot, fraction, icon] = badge;
        const double ring = geometry.size.width * fraction;
        const double ringHeight = geometry.size.height * fraction;
        return View(ZStack({.alignment = Alignment::bottomTrailing}, {
            Circle().fill(fill).overlay(
                icon.resizable().aspectRatio(ContentMode::fit).foregroundColor(Color::black)
                    .padding(8)),
            ZStack({.alignment = Alignment::center}, {
                Circle().fill(fill).frame(ring, ringHeight),
                Circle().fill(dot).frame(ring * 0.7, ringHeight * 0.7),
            }),
        }));
    });
}
