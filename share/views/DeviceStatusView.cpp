#include "share/views/DeviceStatusView.h"

using namespace platform::ui;

View DeviceStatusView::body() const {
    auto model = viewModel.get();
    const bool online = model->target.Node.Online.value_or(false);
    const Color fill = fillColor;
    const Color dot = online ? onlineColor : offlineColor;
    const double fraction = indicatorSizeFraction;
    const Image icon = model->deviceIcon.get();
    return GeometryReader([fill, dot, fraction, icon](const GeometryProxy& geometry) {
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
