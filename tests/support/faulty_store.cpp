#include "tests/support/faulty_store.h"

#include <algorithm>
#include <unistd.h>

namespace fixture {

Bytes replay(Bytes image, std::span<const StoreEvent> events)
{
    for (const StoreEvent& e : events) {
        if (e.kind != StoreEvent::Kind::Write || e.offset >= image.size()) continue;
        const std::size_t n = std::min<std::size_t>(e.reached, image.size() - static_cast<std::size_t>(e.offset));
        std::copy_n(e.bytes.begin(), n, image.begin() + static_cast<std::ptrdiff_t>(e.offset));
    }
    return image;
}

bool FaultyStore::write_at(std::uint64_t offset, std::span<const std::uint8_t> src)
{
    const std::uint64_t n = ++log_.writes;
    StoreEvent event{StoreEvent::Kind::Write, offset, Bytes(src.begin(), src.end()), 0, true};
    const bool chosen = n == fault_.at;
    if (chosen && fault_.kind == Fault::Kind::StopAtWrite) ::_exit(STOPPED_AT_WRITE);
    const bool fails = (chosen && (fault_.kind == Fault::Kind::FailWrite || fault_.kind == Fault::Kind::CutWrite)) ||
                       (fault_.kind == Fault::Kind::FailFrom && n >= fault_.at && fault_.at != 0);
    if (!fails) {
        event.ok = inner_->write_at(offset, src);
        event.reached = event.ok ? src.size() : 0;
    } else {
        log_.fault_struck = true;
        event.ok = false;
        if (chosen && fault_.kind == Fault::Kind::CutWrite) {
            const std::size_t cut = std::min(fault_.bytes, src.size());
            if (cut > 0 && inner_->write_at(offset, src.first(cut))) event.reached = cut;
        }
    }
    log_.events.push_back(std::move(event));
    return log_.events.back().ok;
}

bool FaultyStore::sync()
{
    const std::uint64_t n = ++log_.syncs;
    StoreEvent event{StoreEvent::Kind::Sync, 0, {}, 0, true};
    if (fault_.kind == Fault::Kind::FailSync && n == fault_.at) {
        log_.fault_struck = true;
        event.ok = false;
    } else {
        event.ok = inner_->sync();
    }
    log_.events.push_back(event);
    return event.ok;
}

OpenedStore FaultyOpener::open_image(const char* path, Access access)
{
    OpenedStore opened = StoreOpener::open_image(path, access);
    if (opened.store) opened.store = std::make_unique<FaultyStore>(std::move(opened.store), fault, log);
    return opened;
}

}  // namespace fixture
